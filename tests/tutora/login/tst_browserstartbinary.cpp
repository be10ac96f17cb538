// The real Tutora under Xvfb with openbox opens the login banner's page in the user's browser
// when the banner is clicked. The browser (a stand-in xdg-open first in PATH, which writes down
// its address and environment) gets the environment the user started the client with: nothing
// of the client's own choice of GL integration, and the user's own choice as it was.
#include "classserverpeer.h"
#include "clientsession.h"
#include "desktopinput.h"
#include "httppeer.h"
#include "testenv.h"
#include "windowmanager.h"

#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTest>

#include <memory>

using namespace DesktopInput;

namespace {

const QString kHomepage = QStringLiteral("http://school.example/welcome");
const QByteArray kGlVariable = "QT_XCB_GL_INTEGRATION";

} // namespace

class TestBrowserStartBinary : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void browserGetsTheUsersEnvironment_data();
    void browserGetsTheUsersEnvironment();

private:
    WindowManager windowManager;
    QString standIn;
    std::unique_ptr<ClassServerPeer> peer;
    std::unique_ptr<HttpPeer> web;
    std::unique_ptr<HttpPeer> banners;
    std::unique_ptr<QProcess> tutora;
};

void TestBrowserStartBinary::initTestCase()
{
    QVERIFY(!TestEnv::programPath("TUTORA_BIN").isEmpty());
    standIn = TestEnv::sourceDir() + QStringLiteral("/tests/tutora/login/browserstandin");
    QVERIFY(QFileInfo(standIn + QStringLiteral("/xdg-open")).isExecutable());
    // Each row starts the client with the variable only when it sets it.
    qunsetenv(kGlVariable.constData());
    QVERIFY2(windowManager.start(), "openbox did not take charge of the screen");
}

void TestBrowserStartBinary::cleanup()
{
    if (tutora)
        TestEnv::stopProcess(*tutora);
    tutora.reset();
    banners.reset();
    web.reset();
    peer.reset();
}

void TestBrowserStartBinary::browserGetsTheUsersEnvironment_data()
{
    QTest::addColumn<QString>("usersChoice");
    QTest::newRow("no integration named by the user") << QString();
    QTest::newRow("the user names the GLX integration") << QStringLiteral("xcb_glx");
}

void TestBrowserStartBinary::browserGetsTheUsersEnvironment()
{
    QFETCH(QString, usersChoice);
    const QString home = TestEnv::freshHome();
    peer = std::make_unique<ClassServerPeer>();
    peer->installDemoScript();
    QVERIFY(peer->listen());
    web = std::make_unique<HttpPeer>();
    // A banner server with no banner: the banner shows its own picture and links the homepage.
    banners = std::make_unique<HttpPeer>();
    const QString report = home + QStringLiteral("/browser.txt");
    QMap<QString, QString> environment{
        {QStringLiteral("PATH"), standIn + QLatin1Char(':') + qEnvironmentVariable("PATH")},
        {QStringLiteral("TUTORA_TEST_BROWSER_REPORT"), report}};
    if (!usersChoice.isEmpty())
        environment.insert(QString::fromLatin1(kGlVariable), usersChoice);
    tutora = ClientSession::start(home, peer->port(), web->port(),
                                  {{QStringLiteral("banner/host"), QStringLiteral("127.0.0.1")},
                                   {QStringLiteral("banner/port"), QString::number(banners->port())},
                                   {QStringLiteral("banner/homepage"), kHomepage}},
                                  {}, environment);
    QVERIFY(tutora);

    const QString login = findWindow(QStringLiteral("用户登录"));
    QVERIFY2(!login.isEmpty(), "no login window");
    QVERIFY(clickAt(geometryOf(login).topLeft() + QPoint(265, 254)));
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(report), 20000);

    QFile file(report);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = file.readAll().split('\n');
    QCOMPARE(lines.value(0), QByteArray("address: ") + kHomepage.toLatin1());
    QByteArray glLine;
    for (const QByteArray &line : lines)
        if (line.startsWith(kGlVariable + '='))
            glLine = line;
    if (usersChoice.isEmpty())
        QVERIFY2(glLine.isEmpty(), glLine.constData());
    else
        QCOMPARE(glLine, kGlVariable + '=' + usersChoice.toLatin1());
}

QTEST_GUILESS_MAIN(TestBrowserStartBinary)
#include "tst_browserstartbinary.moc"
