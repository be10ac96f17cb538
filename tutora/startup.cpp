#include "startup.h"

#include "commandlinemanager.h"
#include "networktimes/cnetwork.h"
#include "platform/endsignals.h"
#include "utils/fileutil.h"
#include "utils/globalvalues.h"
#include "utils/httpengine.h"
#include "utils/logentry.h"

#include <QApplication>
#include <QDateTime>
#include <QDialog>
#include <QDir>
#include <QMessageBox>
#include <QScreen>

namespace {

constexpr qint64 kMaxClockSkewSeconds = 1800;

} // namespace

void answerHelpOrVersion(int &argc, char **argv)
{
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << QString::fromLocal8Bit(argv[i]);
    if (!CommandLineManager::asksForHelpOrVersion(arguments))
        return;
    // The core application suffices for the texts; the GUI one ends the process without a display.
    QCoreApplication app(argc, argv);
    initGlobalValues();
    QCoreApplication::setApplicationName(g_appName);
    QCoreApplication::setApplicationVersion(g_appVersion);
    CommandLineManager::initial(app);
}

double screenScaleFactor()
{
    const QList<QScreen *> screens = QGuiApplication::screens();
    if (screens.isEmpty())
        return 1.0;
    return scaleStep(screens.first()->logicalDotsPerInch() / 96.0);
}

double scaleStep(double a)
{
    if (a < 1.1)
        return 1.0;
    if (a < 1.4)
        return 1.25;
    if (a < 1.6)
        return 1.5;
    if (a < 1.8)
        return 1.75;
    return 2.0;
}

void initGlobalValues()
{
    g_userType = 0;
    g_appName = QStringLiteral("Tutora");
    g_appVersion = QStringLiteral("2.1.0");
    g_logFilePath = QStringLiteral("./log/")
                    + QDateTime::currentDateTime().toString(QStringLiteral("'log_'yyyy_MM_dd_hh_mm_ss"))
                    + QStringLiteral(".txt");
}

void registerMetaTypes()
{
    qRegisterMetaType<unsigned char *>("unsigned char *");
    // Socket descriptors travel as their real type, which is wider than int on 64-bit systems.
    qRegisterMetaType<qintptr>("qintptr");
    // Result enumerations of the engines, under their qualified names.
    qRegisterMetaType<HttpEngine::RequestStatus>("HttpEngine::RequestStatus");
}

bool verifyNetworkTime(const CNetwork &network)
{
    // The query blocks for seconds per silent server, before anything is open that an end would
    // have to close: a request to end during it ends the process at once.
    EndSignals::setEndsAtOnce(true);
    const QDateTime net = network.verifyTime();
    EndSignals::setEndsAtOnce(false);
    const QDateTime local = QDateTime::currentDateTime();
    if (local.addSecs(kMaxClockSkewSeconds) < net || net < local.addSecs(-kMaxClockSkewSeconds)) {
        qDebug() << "时间超出";
        g_timeOutOfSync = true;
        QMessageBox::about(nullptr, QStringLiteral("警告"),
                           QStringLiteral("当前电脑时间与实际时间相差过大，请修改本地电脑时间！"));
        return true;
    }
    return false;
}

int startupFailed()
{
    LOG_ENTRY(Debug);
    qCritical() << "the application initial fail!";
    QMessageBox::critical(nullptr, QStringLiteral("提示"),
                          QStringLiteral("客户端初始化失败，请重新启动"), QMessageBox::Ok);
    return 1;
}

bool enterDataFolder(const QString &folder)
{
    // Any path relative to the folder the client was started from would land elsewhere.
    if (!folder.isEmpty() && FileUtil::dirMakePath(folder) && QDir::setCurrent(folder))
        return true;
    qCritical() << "the data folder cannot be made or entered! path:" << folder;
    return false;
}

int dataFolderFailed(const QString &folder)
{
    QMessageBox::critical(nullptr, QStringLiteral("提示"),
                          QStringLiteral("无法创建数据文件夹，客户端无法启动：\n%1").arg(folder), QMessageBox::Ok);
    return 1;
}

void closeStartBox()
{
    LOG_ENTRY(Debug);
    if (auto *box = qobject_cast<QDialog *>(QApplication::activeModalWidget()))
        box->reject();
}
