#include "logfilemanager.h"

#include "utils/fileutil.h"
#include "utils/globalvalues.h"

#include <QDateTime>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QRegularExpression>
#include <QTextCodec>
#include <QTextStream>
#include <QThread>
#include <QtDebug>

#include <cstdio>

QFile *g_logFile = nullptr;
QTextStream *g_logStream = nullptr;

namespace {

// Characters echoed to standard output in this run stop at this count.
constexpr qint64 kEchoLimit = 0x6400000;

// Held by the handler for each line and by the teardown, so a thread still logging never
// meets a deleted stream.
QMutex logLock;

const char *levelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "DEBUG:";
    case QtWarningMsg:
        return "WARNING:";
    case QtCriticalMsg:
        return "CRITICAL:";
    case QtFatalMsg:
        return "FATAL:";
    case QtInfoMsg:
        return "INFO:";
    }
    return "UNKNOWN:";
}

void logHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    static QTextStream echo(stdout);
    static const bool echoReady = [] {
        echo.setCodec("UTF-8");
        return true;
    }();
    Q_UNUSED(echoReady)
    static qint64 logEchoed = 0;

    QMutexLocker locker(&logLock);
    const QString line = LogFileManager::formatLine(type, context, message);
    if (g_logStream) {
        *g_logStream << line << "\r\n";
        g_logStream->flush();
    }
    if (logEchoed + line.size() < kEchoLimit) {
        echo << line << Qt::endl;
        logEchoed += line.size();
    }
}

} // namespace

LogFileManager::LogFileManager()
{
    install();
}

LogFileManager::~LogFileManager()
{
    QMutexLocker locker(&logLock);
    qInstallMessageHandler(nullptr);
    delete g_logStream;
    g_logStream = nullptr;
    delete g_logFile;
    g_logFile = nullptr;
}

void LogFileManager::install()
{
    FileUtil::dirMakePath(QStringLiteral("./log"));
    auto *file = new QFile(g_logFilePath);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        qWarning() << "Warning: globalLogFile open fail! dir:" << g_logFilePath;
        delete file;
        return;
    }
    g_logFile = file;
    g_logStream = new QTextStream(g_logFile);
    // Chinese texts must survive whatever locale the process was started with.
    g_logStream->setCodec("UTF-8");
    qInstallMessageHandler(logHandler);
}

QString LogFileManager::formatLine(QtMsgType type, const QMessageLogContext &context,
                                   const QString &message)
{
    static const QRegularExpression parameterList(QStringLiteral("\\((.*)\\)"));
    QString function = QString::fromUtf8(context.function ? context.function : "");
    function.remove(parameterList);
    const QString threadName = QThread::currentThread()->objectName();
    return QStringLiteral("%1 [%2] %3 - %4 %5")
        .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss:zzz")),
             threadName, QLatin1String(levelWord(type)), function, message);
}
