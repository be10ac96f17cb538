// The login window offscreen, with the web API, the school lookup and the banner server as
// loopback HTTP peers: the failure table and the code row, the live filters, remember-me and
// what config.ini holds, the school-domain pages, the banner and its cache, the password reset
// chain and the personal centre. Secrets typed here never reach the log or config.ini.
#include "../storage/networkfixture.h"
#include "httppeer.h"
#include "logcapture.h"
#include "loginfixture.h"
#include "privatenetwork.h"
#include "testenv.h"

#include "class/bindtipview.h"
#include "login/bannerview.h"
#include "login/codearea.h"
#include "login/loginclient.h"
#include "login/updatepasswordbymobile.h"
#include "utils/globalvalues.h"
#include "utils/httpclientmanager.h"
#include "utils/networkengine.h"
#include "utils/settingconfig.h"
#include "viewui/tipwidget.h"

#include <QBuffer>
#include <QCheckBox>
#include <QClipboard>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSemaphore>
#include <QSignalSpy>
#include <QStackedWidget>
#include <QThread>
#include <QtTest>

#include <memory>

namespace {

const QString kPassword = QStringLiteral("Pw_secret1");
const QString kNewPassword = QStringLiteral("NewPass99");
const QString kResetPassword = QStringLiteral("Reset777x");
const QString kSmsCode = QStringLiteral("864213");

QLabel *tipLabel(TipWidget *tip)
{
    return tip->findChild<QLabel *>(QStringLiteral("textLabel"));
}

// Holds the replies of one path until the test lets them go: the peer records the request,
// then its thread waits in the handler (a test that fails still ends: the wait has a bound).
class HeldReply
{
public:
    // Installs a handler for the path that blocks the peer's thread on each request until a permit
    // is released, then sends the given reply. Because the semaphore starts with no permits, the
    // first request always waits.
    HeldReply(HttpPeer &peer, const QString &path, const HttpPeer::Reply &reply) : peer(peer), path(path)
    {
        // Shared with the handler: a reply still leaving the peer's thread outlives this.
        const std::shared_ptr<QSemaphore> gate = open;
        // The lambda copies the shared pointer, so the semaphore lives as long as the handler
        // does, even after this object is gone.
        peer.setHandler(path, [gate, reply](const HttpPeer::Request &) {
            // The result of tryAcquire is ignored: after 20 s without a permit the handler sends
            // the reply anyway, so a stuck test still finishes.
            gate->tryAcquire(1, 20000);
            return reply;
        });
    }
    // Frees any handlers still waiting with a surplus of permits. Then it puts back a plain
    // success reply, so later tests that use this path are not held.
    ~HeldReply()
    {
        open->release(100);
        peer.setReply(path, HttpPeer::Reply::json(envelope("\"success\"")));
    }
    // Permits add up: releasing before the request arrives lets the next request through at once.
    // release(2) lets two held requests go.
    void release(int n = 1) { open->release(n); }

private:
    HttpPeer &peer;
    QString path;
    // Starts at zero permits, so nothing passes until release or the destructor.
    std::shared_ptr<QSemaphore> open = std::make_shared<QSemaphore>();
};

} // namespace

// Qt runs the private slots in the order they are declared, and they share the settings object,
// the global hosts and the peers. secretsNeverLogged relies on this: it runs last and checks the
// log and the codes gathered by every earlier slot.
class TstLoginClient : public QObject
{
    Q_OBJECT

    QThread *networkThread = nullptr;
    std::unique_ptr<HttpPeer> webApi;
    std::unique_ptr<HttpPeer> lookup;   // the school lookup's fixed port
    std::unique_ptr<HttpPeer> banners;
    std::unique_ptr<LogCapture> logs;
    QString work;
    // Each verification code that failureTable sees is added here, so secretsNeverLogged can
    // search the log for it.
    QStringList pictureCodes;

    // This is one process-wide settings object, so values set in one slot are still there in the
    // next unless they are removed.
    SettingConfig &settings() { return SettingConfig::getSetting(); }

    // Returns the raw bytes of config.ini in the working directory, or an empty array if the file
    // cannot be opened.
    QByteArray configText()
    {
        QTest::qWait(50);  // the settings object writes on its next turn of the event loop
        QFile file(work + "/config.ini");
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // Puts the three hosts back on loopback, the socket port back on 34126 and the DNS URL back on
    // the web API peer. Slots that change the hosts or the port call this before and after their
    // work.
    void resetHosts()
    {
        // A chained assignment, so all three globals get the same loopback address.
        g_socketHost = g_fileHost = g_httpHost = QStringLiteral("127.0.0.1");
        g_socketPort = QStringLiteral("34126");
        g_httpClientManager->setDnsUrl(webApi->hostPort());
    }

private slots:
    // The log capture starts first so it sees every message that follows. The working directory is
    // set before any window exists, so config.ini and ./banner are created inside the fresh work
    // directory.
    void initTestCase()
    {
        logs = std::make_unique<LogCapture>();
        work = TestEnv::freshHome() + "/work";
        QVERIFY(QDir().mkpath(work));
        // config.ini and the banner cache are opened relative to the current directory, so this
        // keeps them out of any real home.
        QVERIFY(QDir::setCurrent(work));
        networkThread = NetworkFixture::startNetworkEngine();
        webApi = std::make_unique<HttpPeer>();
        // The school lookup is reached on a fixed port, so the QCOMPARE below fails at once if
        // that port could not be bound.
        lookup = std::make_unique<HttpPeer>(8766);
        QCOMPARE(lookup->port(), quint16(8766));
        banners = std::make_unique<HttpPeer>();
        g_httpHost = QStringLiteral("127.0.0.1");
        g_httpPort = QString::number(webApi->port());
        // The manager is created only after g_httpHost and g_httpPort point at the web API peer.
        g_httpClientManager = new HttpClientManager(nullptr);
        g_userType = 0;
        resetHosts();
        // BannerView reads these two keys to build its list address, so it talks to the banners
        // peer.
        settings().setValue(QStringLiteral("banner/host"), QStringLiteral("127.0.0.1"));
        settings().setValue(QStringLiteral("banner/port"), QString::number(banners->port()));
    }

    // The manager is deleted before the network engine is stopped, and the peers are torn down
    // last.
    void cleanupTestCase()
    {
        delete g_httpClientManager;
        g_httpClientManager = nullptr;
        NetworkFixture::stopNetworkEngine(networkThread);
        webApi.reset();
        lookup.reset();
        banners.reset();
    }

    // Every failure counts; the third shows the code row; the code, port and server cases
    // draw a new code; only a clean form with the right code starts the login.
    void failureTable()
    {
        LoginClient window;
        window.show();
        // form() gives references to the window's own widgets, so setting text on them acts on the
        // live window.
        const LoginClient::Form &ui = window.form();
        // Every failure row asserts that this spy stays empty. Only the final clean login may emit
        // the signal, with the account and the password as its arguments.
        QSignalSpy started(&window, &LoginClient::signalLoginStartOut);
        // This is the code currently drawn in the code area. Each row compares it with the one
        // drawn afterwards.
        QString code = codeOf(window.codeArea());

        // Each row has a name for messages, an action, the error text it must show, and whether it
        // must draw a new code.
        struct Row
        {
            const char *name;
            std::function<void()> act;
            QString text;
            bool newCode;
        };
        const auto login = [&] { QTest::mouseClick(ui.loginButton, Qt::LeftButton); };
        const auto typeForm = [&](const QString &account, const QString &password) {
            ui.userCodeEdit->setText(account);
            ui.passwordEdit->setText(password);
        };
        // Row order matters. The failure count goes up by one per row, so the code row is hidden
        // after rows one and two and shown from row three on. From the fourth row on, the login
        // also needs the right code.
        const QList<Row> rows = {
            {"empty account", [&] { typeForm("", kPassword); login(); }, "用户名或密码不能为空", false},
            {"empty password", [&] { typeForm("teacher", ""); login(); }, "用户名或密码不能为空", false},
            // Reached only when the live filter was passed by: the check at login still holds.
            {"illegal character",
             [&] {
                 // Blocking the edit's signals keeps the live filter from stripping the space.
                 // This makes the login-time character check the one that answers.
                 const QSignalBlocker blocker(ui.userCodeEdit);
                 typeForm("tea cher", kPassword);
                 login();
             },
             "用户名或密码存在非法字符", false},
            {"server refusal",
             [&] {
                 // The third failure brought the code row: the login needs the code now.
                 typeForm("teacher", kPassword);
                 // With the right code and a clean form the login does start once. The spy is
                 // cleared so the loop's isEmpty check still holds for this row.
                 ui.verifyEdit->setText(code);
                 login();
                 QCOMPARE(started.size(), 1);
                 started.clear();
                 // What the application object does with the links' answer.
                 window.showLoginError(QStringLiteral("密码错误"));
                 window.updateVerifyCodeImage();
             },
             "密码错误", true},
            {"wrong code",
             [&] {
                 // Always types a code that differs from the current one: "1111" if the code
                 // happens to be "0000", otherwise "0000".
                 ui.verifyEdit->setText(code == "0000" ? "1111" : "0000");
                 login();
             },
             "验证码不正确", true},
            {"port not a number",
             [&] {
                 // A port with a letter in it cannot be read as a number.
                 g_socketPort = QStringLiteral("34a26");
                 ui.verifyEdit->setText(code);
                 login();
             },
             "服务端口错误", true},
            {"port above 65535",
             [&] {
                 // 65536 is one above the largest valid port, so the range check refuses it.
                 g_socketPort = QStringLiteral("65536");
                 ui.verifyEdit->setText(code);
                 login();
             },
             "服务端口错误", true},
        };
        int count = 0;
        for (const Row &row : rows) {
            QTest::qWait(3);  // codes drawn at different milliseconds
            row.act();
            ++count;
            // The row name is passed as the message, so a failed check says which row started a
            // login.
            QVERIFY2(started.isEmpty(), row.name);
            QCOMPARE(window.failureCount(), count);
            QCOMPARE(ui.errorLabel->text(), row.text);
            QVERIFY(!ui.errorLabel->isHidden());
            // The code row is hidden for counts 1 and 2 and shown from count 3 on.
            QCOMPARE(ui.verifyWidget->isHidden(), count < 3);
            const QString now = codeOf(window.codeArea());
            if (row.newCode)
                QVERIFY2(now != code, row.name);
            else
                QCOMPARE(now, code);
            // Whenever a new code is drawn, the code edit must have been emptied as well.
            QVERIFY(!row.newCode || ui.verifyEdit->text().isEmpty());
            code = now;
            // Every code seen in this test is gathered for secretsNeverLogged, whether or not it
            // changed.
            pictureCodes << code;
        }
        // The right code with a usable port.
        g_socketPort = QStringLiteral("34126");
        // After the seven failure rows the port is valid again and the current code is typed, so
        // the signal fires with "teacher" and kPassword.
        ui.verifyEdit->setText(code);
        login();
        QCOMPARE(started.size(), 1);
        QCOMPARE(started.first(), QVariantList({QStringLiteral("teacher"), kPassword}));
    }

    // Lengths, spaces, paste and the keys of the two pages.
    void liveFilters()
    {
        // The filter messages below are checked through boxes.texts.
        BoxAnswerer boxes;
        LoginClient window;
        window.show();
        const LoginClient::Form &ui = window.form();
        ui.userCodeEdit->clear();
        ui.passwordEdit->clear();
        // Sixteen letters are typed and fifteen are kept. The password edit keeps sixteen of
        // seventeen.
        QTest::keyClicks(ui.userCodeEdit, QStringLiteral("abcdefghijklmnop"));
        QCOMPARE(ui.userCodeEdit->text(), QStringLiteral("abcdefghijklmno"));
        QTest::keyClicks(ui.passwordEdit, QStringLiteral("ABCDEFGHIJKLMNOPQ"));
        QCOMPARE(ui.passwordEdit->text(), QStringLiteral("ABCDEFGHIJKLMNOP"));
        // Cutting text at the length limit shows no message; only illegal characters do.
        QVERIFY(boxes.texts.isEmpty());

        ui.userCodeEdit->clear();
        // The space is dropped and one message is shown, giving "abc".
        QTest::keyClicks(ui.userCodeEdit, QStringLiteral("ab c"));
        QCOMPARE(ui.userCodeEdit->text(), QStringLiteral("abc"));
        QCOMPARE(boxes.texts, QStringList{QStringLiteral("用户名存在非法字符")});
        // Pasting through the menu goes through the same filter.
        QGuiApplication::clipboard()->setText(QStringLiteral("x y"));
        // The pasted "x y" is filtered like typed text: "xy" is appended and a second message is
        // shown.
        ui.userCodeEdit->paste();
        QCOMPARE(ui.userCodeEdit->text(), QStringLiteral("abcxy"));
        QCOMPARE(boxes.texts.size(), 2);
        // The password edit takes no paste at all.
        ui.passwordEdit->clear();
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        // Three paste routes are tried: Ctrl+V, Shift+Insert and a middle click. All three must
        // leave the edit empty.
        QTest::keyClick(ui.passwordEdit, Qt::Key_V, Qt::ControlModifier);
        QTest::keyClick(ui.passwordEdit, Qt::Key_Insert, Qt::ShiftModifier);
        QTest::mouseClick(ui.passwordEdit, Qt::MiddleButton);
        QCOMPARE(ui.passwordEdit->text(), QString());
        QCOMPARE(ui.passwordEdit->contextMenuPolicy(), Qt::NoContextMenu);
        // The slash is dropped, leaving "ab", and the password message is the last one shown.
        QTest::keyClicks(ui.passwordEdit, QStringLiteral("a/b"));
        QCOMPARE(ui.passwordEdit->text(), QStringLiteral("ab"));
        QCOMPARE(boxes.texts.last(), QStringLiteral("密码存在非法字符"));
        // The code edit takes four digits.
        QTest::keyClicks(ui.verifyEdit, QStringLiteral("12a345"));
        QCOMPARE(ui.verifyEdit->text(), QStringLiteral("1234"));

        // Return starts a login on the form, never on the domain page.
        QSignalSpy started(&window, &LoginClient::signalLoginStartOut);
        // Return on the domain page must not count as a failed login, so the failure count is
        // noted before it is pressed.
        const int failures = window.failureCount();
        // The domain button switches the stacked widget to page 1.
        QTest::mouseClick(ui.changeDnsBtn, Qt::LeftButton);
        QCOMPARE(ui.loginStackedWidget->currentIndex(), 1);
        QTest::keyClick(ui.dnsEdit, Qt::Key_Return);
        QCOMPARE(window.failureCount(), failures);
        QTest::mouseClick(ui.exitButton_2, Qt::LeftButton);
        QCOMPARE(ui.loginStackedWidget->currentIndex(), 0);
        // The window is new, so its failure count is still below three and no code is needed. The
        // filtered "abcxy" and "ab" are enough to start one login.
        QTest::keyClick(ui.passwordEdit, Qt::Key_Return);
        QCOMPARE(started.size(), 1);
    }

    // The password is stored (protected) only with "remember me"; unchecking removes it at
    // once; a restart fills the form only from clean stored values.
    void rememberMe()
    {
        // Removing the file and the three keys gives the first window no stored state.
        QFile::remove(work + "/config.ini");
        settings().removeValue(QStringLiteral("isread/flag"));
        settings().removeValue(QStringLiteral("userinfo/usercode"));
        settings().removeValue(QStringLiteral("userinfo/password"));
        {
            LoginClient first;
            // With no flag stored, the box starts checked and the flag "1" is written at
            // construction.
            QVERIFY(first.form().checkBox->isChecked());
            QCOMPARE(settings().getValue(QStringLiteral("isread/flag")), QStringLiteral("1"));
            first.form().userCodeEdit->setText(QStringLiteral("teacher"));
            first.form().passwordEdit->setText(kPassword);
            // startLogin followed by slotLoginSuccessIn plays through a successful login without a
            // server.
            first.startLogin();
            first.slotLoginSuccessIn();
            QCOMPARE(g_loginAccount, QStringLiteral("teacher"));
            QCOMPARE(g_loginPassword, kPassword);
        }
        // The window is gone by now. config.ini holds the account as plain text and a password
        // entry, but not the password's text, while getValue still returns the plain password.
        QByteArray config = configText();
        QVERIFY(config.contains("usercode=teacher"));
        QVERIFY(config.contains("password="));
        QVERIFY(!config.contains(kPassword.toUtf8()));
        QCOMPARE(settings().getValue(QStringLiteral("userinfo/password")), kPassword);
        {
            LoginClient restarted;
            QCOMPARE(restarted.form().userCodeEdit->text(), QStringLiteral("teacher"));
            QCOMPARE(restarted.form().passwordEdit->text(), kPassword);
            // Unchecking the box takes the stored password away at once.
            restarted.show();
            // Clicking eight pixels from the left edge hits the box's indicator and not its label.
            QTest::mouseClick(restarted.form().checkBox, Qt::LeftButton,
                              {}, QPoint(8, restarted.form().checkBox->height() / 2));
            QVERIFY(!restarted.form().checkBox->isChecked());
            QCOMPARE(settings().getValue(QStringLiteral("isread/flag")), QStringLiteral("0"));
            // The file is read without the wait configText uses, so this checks that the password
            // is already gone from disk.
            QFile file(work + "/config.ini");
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(!file.readAll().contains("password"));
            // A login without the box stores no password.
            restarted.startLogin();
            restarted.slotLoginSuccessIn();
        }
        // A login with the box unchecked keeps the account but writes no password key.
        config = configText();
        QVERIFY(config.contains("usercode=teacher"));
        QVERIFY(!config.contains("password"));
        {
            // With the flag at "0" a new window starts unchecked and fills neither field.
            LoginClient restarted;
            QVERIFY(!restarted.form().checkBox->isChecked());
            QVERIFY(restarted.form().userCodeEdit->text().isEmpty());
            QVERIFY(restarted.form().passwordEdit->text().isEmpty());
        }
        // Stored values outside the alphabets are not filled in.
        struct Stored
        {
            QString account, password, shownAccount, shownPassword;
        };
        // If only the password has a space, only the account is filled. If the account has a
        // space, nothing is filled. If both are clean, both are filled.
        const QList<Stored> stored = {
            {"teacher", "a b", "teacher", ""},
            {"tea cher", kPassword, "", ""},
            {"teacher", kPassword, "teacher", kPassword},
        };
        // The flag is set to "1" so each window below tries to fill the form from the stored
        // values.
        settings().setValue(QStringLiteral("isread/flag"), QStringLiteral("1"));
        for (const Stored &s : stored) {
            settings().setValue(QStringLiteral("userinfo/usercode"), s.account);
            settings().setValue(QStringLiteral("userinfo/password"), s.password);
            LoginClient restarted;
            QCOMPARE(restarted.form().userCodeEdit->text(), s.shownAccount);
            QCOMPARE(restarted.form().passwordEdit->text(), s.shownPassword);
        }
        // Clearing the stored password means later slots do not start from this one's value.
        settings().removeValue(QStringLiteral("userinfo/password"));
    }

    void schoolDomain_data()
    {
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("page");
        QTest::addColumn<QString>("host");  // the hosts afterwards (empty: unchanged)
        QTest::addColumn<QString>("school");
        // A well-formed answer: after it the three hosts become "localhost" and the window moves
        // to page 2.
        const QByteArray found = "{\"schoolName\":\"第一中学\",\"doMainName\":\"localhost\"}";
        QTest::newRow("found") << envelope(found) << "127.0.0.1" << 2 << "localhost" << "网校名称: 第一中学";
        // The name shown is the one the server returned, but the hosts stay unchanged.
        QTest::newRow("no school")
            << envelope("{\"schoolName\":\"网校不存在\",\"doMainName\":\"localhost\"}") << "127.0.0.1" << 2 << ""
            << "网校名称: 网校不存在";
        QTest::newRow("empty domain") << envelope("{\"schoolName\":\"第一中学\",\"doMainName\":\"\"}") << "127.0.0.1" << 2
                                      << "" << "网校名称: 第一中学";
        // With any status other than success the window stays on page 1 and the hosts stay as they
        // were.
        QTest::newRow("error status")
            << QByteArray("{\"requestStatus\":\"error\",\"requestBody\":" + found + "}") << "127.0.0.1" << 1 << "" << "";
        // Three broken answers, all handled like an error: no JSON, a body that is a string, and
        // no body at all.
        QTest::newRow("no json") << QByteArray("<html>busy</html>") << "127.0.0.1" << 1 << "" << "";
        QTest::newRow("body not object") << envelope("\"success\"") << "127.0.0.1" << 1 << "" << "";
        QTest::newRow("no body") << QByteArray("{\"requestStatus\":\"success\"}") << "127.0.0.1" << 1 << "" << "";
        // A domain that carries a path is not taken as a host, but the school name is still shown
        // on page 2.
        QTest::newRow("host with path")
            << envelope("{\"schoolName\":\"第一中学\",\"doMainName\":\"evil.cn/x\"}") << "127.0.0.1" << 2 << ""
            << "网校名称: 第一中学";
        // Markup in the answer is shown as its literal characters, as checked through textFormat
        // in schoolDomain.
        QTest::newRow("markup")
            << envelope("{\"schoolName\":\"<b>学校</b>\",\"doMainName\":\"<i>x</i>\"}") << "127.0.0.1" << 2 << ""
            << "网校名称: <b>学校</b>";
        // With nothing typed no request is sent, and the page stays on 1.
        QTest::newRow("nothing typed") << QByteArray() << "" << 1 << "" << "";
    }

    void schoolDomain()
    {
        QFETCH(QByteArray, reply);
        QFETCH(QString, typed);
        QFETCH(int, page);
        QFETCH(QString, host);
        QFETCH(QString, school);
        // Each row starts from loopback hosts and a stored domain of loopback, so "unchanged" can
        // be compared with 127.0.0.1.
        resetHosts();
        settings().setValue(QStringLiteral("domain/dns"), QStringLiteral("127.0.0.1"));
        lookup->clearRequests();
        lookup->setReply("/mobile/getSchoolNameByDomainName", HttpPeer::Reply::json(reply));
        // The base URL is noted so rows that store nothing can show it was put back.
        const QString baseBefore = g_httpClientManager->getBaseUrl();

        LoginClient window;
        window.show();
        const LoginClient::Form &ui = window.form();
        QTest::mouseClick(ui.changeDnsBtn, Qt::LeftButton);
        ui.dnsEdit->setText(typed);
        QTest::mouseClick(ui.setDnsBtn, Qt::LeftButton);
        // A request is sent only when something was typed. Its doMainName form field carries the
        // typed text unchanged.
        if (!typed.isEmpty()) {
            QVERIFY(lookup->waitForRequests(1, 5000));
            QCOMPARE(lookup->requests().first().form.value("doMainName"), typed);
        }
        // The set button is enabled again once the lookup has finished, so the checks below see
        // its outcome.
        QTRY_VERIFY(ui.setDnsBtn->isEnabled());
        QCOMPARE(ui.loginStackedWidget->currentIndex(), page);
        // The domain edit is cleared in every row, whatever the answer was.
        QVERIFY(ui.dnsEdit->text().isEmpty());
        const QString expected = host.isEmpty() ? QStringLiteral("127.0.0.1") : host;
        QCOMPARE(g_socketHost, expected);
        QCOMPARE(g_fileHost, expected);
        QCOMPARE(g_httpHost, expected);
        // The stored domain/dns follows the hosts: "localhost" when the answer was taken,
        // otherwise still 127.0.0.1.
        QCOMPARE(settings().getValue(QStringLiteral("domain/dns")), expected);
        // The socket port is never touched by the lookup.
        QCOMPARE(g_socketPort, QStringLiteral("34126"));
        if (!school.isEmpty()) {
            QCOMPARE(ui.dnsUrl->text(), school);
            // Plain text keeps the "<b>" in the markup row from being rendered as bold.
            QCOMPARE(ui.dnsUrl->textFormat(), Qt::PlainText);
        }
        // A lookup that stores nothing puts the web API back; a stored one keeps the typed host.
        QCOMPARE(g_httpClientManager->getBaseUrl(),
                 host.isEmpty() ? baseBefore : QStringLiteral("http://%1").arg(typed));
        // Page 2 has a button leading back to the login form at index 0.
        if (page == 2) {
            QTest::mouseClick(ui.turnLoginBtn, Qt::LeftButton);
            QCOMPARE(ui.loginStackedWidget->currentIndex(), 0);
        }
        resetHosts();
    }

    // No answer within 5 s counts as the reply "error": nothing changes.
    void schoolDomainTimeout()
    {
        resetHosts();
        // The stalled reply never answers, so the lookup's own time limit decides the outcome.
        lookup->setReply("/mobile/getSchoolNameByDomainName", HttpPeer::Reply::stall());
        const QString baseBefore = g_httpClientManager->getBaseUrl();
        LoginClient window;
        window.show();
        QTest::mouseClick(window.form().changeDnsBtn, Qt::LeftButton);
        window.form().dnsEdit->setText(QStringLiteral("127.0.0.1"));
        QTest::mouseClick(window.form().setDnsBtn, Qt::LeftButton);
        // The set button is disabled while the lookup is on its way.
        QVERIFY(!window.form().setDnsBtn->isEnabled());
        QTRY_VERIFY_WITH_TIMEOUT(window.form().setDnsBtn->isEnabled(), 15000);
        QCOMPARE(window.form().loginStackedWidget->currentIndex(), 1);
        QCOMPARE(g_socketHost, QStringLiteral("127.0.0.1"));
        QCOMPARE(g_httpClientManager->getBaseUrl(), baseBefore);
        // Dropping the stalled connection keeps it from lingering into later slots.
        lookup->dropConnections();
    }

    // The banner: built-in picture first; a new banner shown no earlier than 5 s after the
    // request and kept in "./banner"; the cache used at the next start; oversized pictures and
    // addresses that are not web addresses refused.
    void banner()
    {
        // The banner settings are set again and the cache is removed, so this slot does not depend
        // on earlier ones.
        settings().setValue(QStringLiteral("banner/host"), QStringLiteral("127.0.0.1"));
        settings().setValue(QStringLiteral("banner/port"), QString::number(banners->port()));
        QDir(work + "/banner").removeRecursively();
        banners->clearRequests();
        // The list answer names one banner: id 7, a picture served by the peer, and a link.
        const QByteArray list7 = "{\"result\":[{\"id\":7,\"img\":\"" + banners->url("/7.png").toEncoded()
                                 + "\",\"link\":\"http://school.example/7\"}]}";
        banners->setReply("/vSocket/socket/getBanners", HttpPeer::Reply::json(list7));
        // A 40 by 30 red PNG, with its content type set.
        banners->setReply("/7.png", HttpPeer::Reply::file(png(40, 30, qRgb(255, 0, 0))).withHeader("Content-Type", "image/png"));
        QElapsedTimer sinceRequest;
        {
            BannerView view;
            QCOMPARE(view.bannerListUrl(), banners->url("/vSocket/socket/getBanners"));
            // 530 by 400 is the size of the built-in picture shown before any banner arrives.
            QCOMPARE(view.shownPictureSize(), QSize(530, 400));
            QVERIFY(view.shownLink().isValid());
            // The timer starts just before the request, so the elapsed check below measures the
            // delay in showing the banner.
            sinceRequest.start();
            view.requestBanner();
            QVERIFY(banners->waitForRequests(1, 5000, "/7.png"));
            // The banner list is asked for with POST.
            QCOMPARE(banners->requests("/vSocket/socket/getBanners").first().method, QByteArray("POST"));
            QTRY_COMPARE_WITH_TIMEOUT(view.shownPictureSize(), QSize(40, 30), 15000);
            QVERIFY2(sinceRequest.elapsed() >= BannerView::showDelayMs, qPrintable(QString::number(sinceRequest.elapsed())));
            QCOMPARE(view.shownLink(), QUrl("http://school.example/7"));
        }
        QDir cache(work + "/banner");
        // The cache holds exactly two files named after the banner id: the picture as 7.jpg and
        // its data as 7.json.
        QCOMPARE(cache.entryList(QDir::Files, QDir::Name), QStringList({"7.jpg", "7.json"}));
        {
            // The next start shows the cached banner at once; the same banner is not fetched again.
            BannerView view;
            // A new view shows the cached banner at construction, before any request.
            QCOMPARE(view.shownPictureSize(), QSize(40, 30));
            QCOMPARE(view.shownLink(), QUrl("http://school.example/7"));
            view.requestBanner();
            // This second list request is the second one in this slot; the half-second wait then
            // shows that the picture is not fetched again.
            QVERIFY(banners->waitForRequests(2, 5000, "/vSocket/socket/getBanners"));
            QTest::qWait(500);
            QCOMPARE(banners->requestCount("/7.png"), 1);
        }
        // Pictures announcing more than 4096 pixels a side are dropped; 4096 is taken.
        struct Case
        {
            int id;
            QByteArray image;
            QString address;
            bool taken;
        };
        // Ids 8 and 9 announce 4097 pixels on one side, 10 is not an image, and 11 is a file
        // address pointing at the cached picture. Only 12, at exactly 4096 by 2, is taken.
        const QList<Case> cases = {
            {8, png(4097, 2, qRgb(0, 0, 255)), banners->url("/8.png").toString(), false},
            {9, png(2, 4097, qRgb(0, 0, 255)), banners->url("/9.png").toString(), false},
            {10, QByteArray("not a picture"), banners->url("/10.png").toString(), false},
            {11, png(4, 4, qRgb(0, 0, 255)), QStringLiteral("file://%1/banner/7.jpg").arg(work), false},
            {12, png(4096, 2, qRgb(0, 255, 0)), banners->url("/12.png").toString(), true},
        };
        for (const Case &c : cases) {
            const QString path = QStringLiteral("/%1.png").arg(c.id);
            banners->setReply(path, HttpPeer::Reply::file(c.image));
            banners->setReply("/vSocket/socket/getBanners",
                              HttpPeer::Reply::json(QStringLiteral("{\"result\":[{\"id\":%1,\"img\":\"%2\",\"link\":\"http://school.example/%1\"}]}")
                                                        .arg(c.id)
                                                        .arg(c.address)
                                                        .toUtf8()));
            // A refused picture or address is said once its answer is in, and nothing follows.
            const QString refusal = c.address.startsWith("http") ? QStringLiteral("banner picture refused")
                                                                 : QStringLiteral("banner picture address refused");
            // Warnings are counted before the view is made, so exactly one new refusal can be
            // expected per case.
            const int refusals = logs->warnings().filter(refusal).size();
            BannerView view;
            view.requestBanner();
            // Only http addresses are fetched, so only those cases wait for a picture request.
            if (c.address.startsWith("http"))
                QVERIFY(banners->waitForRequests(1, 5000, path));
            // A picture taken is cached at once (shown only 5 s after the request).
            if (!c.taken)
                QTRY_COMPARE_WITH_TIMEOUT(logs->warnings().filter(refusal).size(), refusals + 1, 10000);
            if (c.taken)
                QTRY_COMPARE_WITH_TIMEOUT(view.shownPictureSize(), QSize(4096, 2), 15000);
            else
                QCOMPARE(view.shownPictureSize(), QSize(40, 30));
            // The file address must never reach the peer as a request.
            if (!c.address.startsWith("http"))
                QCOMPARE(banners->requestCount(path), 0);
            const QStringList files = cache.entryList(QDir::Files, QDir::Name);
            // The cache is replaced only by the taken banner. Case 12 comes last, so every case
            // before it still sees 7.jpg and 7.json.
            QCOMPARE(files, c.taken ? QStringList({"12.jpg", "12.json"}) : QStringList({"7.jpg", "7.json"}));
        }
        // A cache of three files is emptied and the built-in picture shown.
        QFile extra(work + "/banner/notes.txt");
        QVERIFY(extra.open(QIODevice::WriteOnly));
        extra.close();
        BannerView view;
        QCOMPARE(view.shownPictureSize(), QSize(530, 400));
        QVERIFY(cache.entryList(QDir::Files).isEmpty());
    }

    // The reset chain in order; each step's failures; the countdown; a late reply after the
    // window was closed and opened again changes nothing.
    void passwordReset()
    {
        BoxAnswerer boxes;
        resetHosts();
        webApi->clearRequests();
        const QByteArray ok = envelope("\"success\"");
        // These are the four steps of the reset in the order they must be sent. The check at the
        // end compares the recorded requests with them one by one.
        const QStringList paths = {"/mobile/httpVerificationMobilePhone", "/personalInfo/getPostVerificationCode",
                                   "/personalInfo/checkPostVerificationCode", "/mobile/httpForgetModifyUserPassWord"};
        for (const QString &path : paths)
            webApi->setReply(path, HttpPeer::Reply::json(ok));
        UpdatePasswordByMobile dialog;
        dialog.show();
        const UpdatePasswordByMobile::Form &ui = dialog.form();

        // A number of the wrong length sends nothing.
        QTest::keyClicks(ui.mobilLineEdit, QStringLiteral("1380000000"));
        QTest::mouseClick(ui.checkPushButton, Qt::LeftButton);
        QCOMPARE(ui.errorLabel->text(), QStringLiteral("请输入正确的手机号!"));
        QVERIFY(ui.mobilLineEdit->text().isEmpty());
        QTest::keyClicks(ui.mobilLineEdit, QStringLiteral("13800000000"));
        // A twelfth digit after eleven is refused with a message.
        QTest::keyClicks(ui.mobilLineEdit, QStringLiteral("9"));
        QCOMPARE(boxes.texts.last(), QStringLiteral("手机号输入超过最大限度"));
        ui.mobilLineEdit->setText(QStringLiteral("13800000000"));
        // Steps one and two run in a chain. The password panel appears once both have answered.
        QTest::mouseClick(ui.checkPushButton, Qt::LeftButton);
        QTRY_VERIFY(!ui.passwordWidget->isHidden());
        // The countdown starts at 60 and keeps the code button disabled.
        QCOMPARE(ui.checkPushButton->text(), QStringLiteral("60s"));
        QVERIFY(!ui.checkPushButton->isEnabled());
        QVERIFY(dialog.countdownRunning());
        // Each direct call stands for one second of the countdown, so one call turns 60s into 59s.
        dialog.onUpdateTime();
        QCOMPARE(ui.checkPushButton->text(), QStringLiteral("59s"));
        // With 59 more calls, 60 in all, the button reads "0s" and is still disabled.
        for (int i = 2; i <= 60; ++i)
            dialog.onUpdateTime();
        QCOMPARE(ui.checkPushButton->text(), QStringLiteral("0s"));
        QVERIFY(!ui.checkPushButton->isEnabled());
        // The 61st call ends the countdown: the button is enabled again with empty text, the timer
        // is stopped, and the panel stays open.
        dialog.onUpdateTime();
        QVERIFY(ui.checkPushButton->isEnabled());
        QVERIFY(ui.checkPushButton->text().isEmpty());
        QVERIFY(!dialog.countdownRunning());
        QVERIFY(!ui.passwordWidget->isHidden());

        QTest::keyClicks(ui.checkLineEdit, kSmsCode);
        QTest::keyClicks(ui.passwordLineEdit, kResetPassword);
        // The space typed into the confirm edit is dropped, so it ends up equal to the password.
        QTest::keyClicks(ui.surePasswordLineEdit, QStringLiteral("Reset77 7x"));
        QCOMPARE(ui.surePasswordLineEdit->text(), kResetPassword);
        QCOMPARE(boxes.texts.last(), QStringLiteral("密码存在非法字符"));
        QCOMPARE(ui.passwordLineEdit->text(), kResetPassword);
        // The sure button sends steps three and four.
        QTest::mouseClick(ui.surePushButton, Qt::LeftButton);
        QTRY_COMPARE(tipLabel(dialog.tipWidget())->text(), QStringLiteral(" 修改密码成功!"));
        QVERIFY(ui.passwordWidget->isHidden());
        // The phone number is kept after success, while the panel is hidden.
        QCOMPARE(ui.mobilLineEdit->text(), QStringLiteral("13800000000"));

        const QList<HttpPeer::Request> requests = webApi->requests();
        QCOMPARE(requests.size(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(requests.at(i).path, paths.at(i));
        // Each request's form fields are compared in full. Steps three and four repeat the SMS
        // code, and only step four carries the new password.
        QCOMPARE(requests.at(0).form, (QMap<QString, QString>{{"userCode", "13800000000"}, {"roleType", "21579"}}));
        QCOMPARE(requests.at(1).form, (QMap<QString, QString>{{"mobilePhone", "13800000000"}, {"roleType", "21579"},
                                                              {"verificationType", "10"}}));
        QCOMPARE(requests.at(2).form, (QMap<QString, QString>{{"mobilePhone", "13800000000"}, {"roleType", "21579"},
                                                              {"verificationType", "10"}, {"verificationCode", kSmsCode}}));
        QCOMPARE(requests.at(3).form, (QMap<QString, QString>{{"userCode", "13800000000"}, {"roleType", "21579"},
                                                              {"vCode", kSmsCode}, {"passWord", kResetPassword}}));
    }

    void passwordResetFailures_data()
    {
        QTest::addColumn<int>("failingStep");  // index into the four requests
        QTest::addColumn<QByteArray>("reply");
        QTest::addColumn<QString>("errorText");
        QTest::addColumn<QString>("tipText");
        // Step 0 answering "error" writes to the error label. Step 1 answering anything other than
        // success shows the failure tip.
        QTest::newRow("unknown number") << 0 << envelope("\"error\"") << "手机号不存在!" << "";
        QTest::newRow("code not sent") << 1 << envelope("\"busy\"") << "" << " 获取验证码失败，请稍后再试!";
        // A result of "0" at the code check counts as a refused code.
        QTest::newRow("refused code") << 2 << envelope("{\"result\":\"0\"}") << "验证码错误!" << "";
        // Text the server returns at the last step is shown as it is, in plain text.
        QTest::newRow("server text") << 3 << envelope("\"<b>密码过于简单</b>\"") << "" << "<b>密码过于简单</b>";
        // An answer that is not JSON falls back to the generic failure tip.
        QTest::newRow("unreadable") << 3 << QByteArray("oops") << "" << " 修改密码失败，请稍后再试!";
    }

    void passwordResetFailures()
    {
        QFETCH(int, failingStep);
        QFETCH(QByteArray, reply);
        QFETCH(QString, errorText);
        QFETCH(QString, tipText);
        resetHosts();
        webApi->clearRequests();
        const QStringList paths = {"/mobile/httpVerificationMobilePhone", "/personalInfo/getPostVerificationCode",
                                   "/personalInfo/checkPostVerificationCode", "/mobile/httpForgetModifyUserPassWord"};
        // Only the failing step gets the row's reply; every other step answers with success.
        for (int i = 0; i < 4; ++i)
            webApi->setReply(paths.at(i), HttpPeer::Reply::json(i == failingStep ? reply : envelope("\"success\"")));
        UpdatePasswordByMobile dialog;
        dialog.show();
        const UpdatePasswordByMobile::Form &ui = dialog.form();
        ui.mobilLineEdit->setText(QStringLiteral("13800000000"));
        QTest::mouseClick(ui.checkPushButton, Qt::LeftButton);
        // Steps two and three are reached only through the sure button, after the panel has
        // opened.
        if (failingStep >= 2) {
            QTRY_VERIFY(!ui.passwordWidget->isHidden());
            ui.checkLineEdit->setText(kSmsCode);
            ui.passwordLineEdit->setText(kResetPassword);
            ui.surePasswordLineEdit->setText(kResetPassword);
            QTest::mouseClick(ui.surePushButton, Qt::LeftButton);
        }
        // The steps up to and including the failing one are sent, which is failingStep + 1
        // requests.
        QVERIFY(webApi->waitForRequests(failingStep + 1, 5000));
        if (!errorText.isEmpty())
            QTRY_COMPARE(ui.errorLabel->text(), errorText);
        if (!tipText.isEmpty()) {
            QTRY_COMPARE(tipLabel(dialog.tipWidget())->text(), tipText);
            // Plain text keeps server markup, such as the bold tags in the "server text" row, from
            // being rendered.
            QCOMPARE(tipLabel(dialog.tipWidget())->textFormat(), Qt::PlainText);
        }
        // The chain ends at the failing step and a new code can be asked for at once.
        QTRY_VERIFY(ui.checkPushButton->isEnabled());
        // The short quiet period shows that no step after the failing one is sent.
        QTest::qWait(300);
        QCOMPARE(webApi->requestCount(), failingStep + 1);
        QVERIFY(!dialog.countdownRunning());
        // A refused code also empties the code edit.
        if (failingStep == 2)
            QVERIFY(ui.checkLineEdit->text().isEmpty());
    }

    // A reply that arrives after the window was closed and shown again changes nothing.
    void lateReplyAfterReopen()
    {
        resetHosts();
        webApi->clearRequests();
        // The first step answers only after 1.5 s, so the window can be closed and reopened in
        // between.
        webApi->setReply("/mobile/httpVerificationMobilePhone",
                         HttpPeer::Reply::json(envelope("\"success\"")).withDelay(1500));
        webApi->setReply("/personalInfo/getPostVerificationCode", HttpPeer::Reply::json(envelope("\"success\"")));
        UpdatePasswordByMobile dialog;
        dialog.show();
        dialog.form().mobilLineEdit->setText(QStringLiteral("13800000000"));
        QTest::mouseClick(dialog.form().checkPushButton, Qt::LeftButton);
        QVERIFY(webApi->waitForRequests(1, 5000));
        QTest::mouseClick(dialog.form().exitPushButton, Qt::LeftButton);
        dialog.hide();
        dialog.show();
        // The reopened window offers the code button at once, without waiting for the old request.
        QVERIFY(dialog.form().checkPushButton->isEnabled());
        // Three seconds is well past the delay. The late reply must not start step two, open the
        // panel or write an error.
        QTest::qWait(3000);
        QCOMPARE(webApi->requestCount(), 1);
        QVERIFY(dialog.form().passwordWidget->isHidden());
        QVERIFY(dialog.form().errorLabel->text().isEmpty());
        QVERIFY(dialog.form().checkPushButton->isEnabled());
    }

    // A new step pressed while a request of the reset is on its way waits for it with a notice:
    // the reply on its way is handled and the chain goes on to the new password.
    void resetStepWaitsForTheOneOnItsWay_data()
    {
        QTest::addColumn<bool>("codeButton");  // else the sure button again
        QTest::newRow("code button") << true;
        QTest::newRow("sure button") << false;
    }

    void resetStepWaitsForTheOneOnItsWay()
    {
        QFETCH(bool, codeButton);
        resetHosts();
        webApi->clearRequests();
        const QStringList paths = {"/mobile/httpVerificationMobilePhone", "/personalInfo/getPostVerificationCode",
                                   "/personalInfo/checkPostVerificationCode", "/mobile/httpForgetModifyUserPassWord"};
        for (const QString &path : paths)
            webApi->setReply(path, HttpPeer::Reply::json(envelope("\"success\"")));
        // Step three is held, so the second press below happens while its request is still on its
        // way.
        HeldReply check(*webApi, paths.at(2), HttpPeer::Reply::json(envelope("\"success\"")));
        UpdatePasswordByMobile dialog;
        dialog.show();
        const UpdatePasswordByMobile::Form &ui = dialog.form();
        ui.mobilLineEdit->setText(QStringLiteral("13800000000"));
        QTest::mouseClick(ui.checkPushButton, Qt::LeftButton);
        QTRY_VERIFY(!ui.passwordWidget->isHidden());
        // The countdown ran out: the code button is usable again while the panel stays.
        for (int i = 0; i <= 60; ++i)
            dialog.onUpdateTime();
        QVERIFY(ui.checkPushButton->isEnabled());
        QTest::keyClicks(ui.checkLineEdit, kSmsCode);
        QTest::keyClicks(ui.passwordLineEdit, kResetPassword);
        QTest::keyClicks(ui.surePasswordLineEdit, kResetPassword);
        QTest::mouseClick(ui.surePushButton, Qt::LeftButton);
        // The held step three has reached the peer before the second button is pressed.
        QVERIFY(webApi->waitForRequests(1, 5000, paths.at(2)));

        // The second press only shows the waiting notice and sends no request of its own.
        QTest::mouseClick(codeButton ? ui.checkPushButton : ui.surePushButton, Qt::LeftButton);
        QCOMPARE(tipLabel(dialog.tipWidget())->text(), QStringLiteral(" 正在处理，请稍候!"));
        QVERIFY(dialog.tipWidget()->isVisible());
        // One permit lets the held reply go. The chain then sends step four with the typed
        // password.
        check.release();
        QTRY_COMPARE(tipLabel(dialog.tipWidget())->text(), QStringLiteral(" 修改密码成功!"));
        QVERIFY(ui.passwordWidget->isHidden());
        QTest::qWait(300);
        QStringList sent;
        for (const HttpPeer::Request &r : webApi->requests())
            sent << r.path;
        // Exactly the four paths, once each, show that the second press added no request.
        QCOMPARE(sent, paths);
        QCOMPARE(webApi->requests().last().form.value("passWord"), kResetPassword);
        QVERIFY(ui.checkPushButton->isEnabled());
    }

    // The personal centre's checks in their order, the request, and the stored password.
    void personalCentre()
    {
        BoxAnswerer boxes;
        resetHosts();
        webApi->clearRequests();
        // These globals are what the page shows and what the change request sends.
        g_userName = QStringLiteral("王老师");
        g_userPhone = QStringLiteral("13800000000");
        g_userId = QStringLiteral("10001");
        g_accountId = QStringLiteral("20001");
        g_loginSignId = QStringLiteral("SIGN0001");
        // The current password is letters and digits only, so it passes every filter on this page.
        const QString current = QStringLiteral("Pwsecret1");
        g_loginPassword = current;
        settings().setValue(QStringLiteral("isread/flag"), QStringLiteral("1"));
        settings().setValue(QStringLiteral("userinfo/password"), current);
        BindTipView page;
        page.show();
        // resetInfo fills the labels and the password edit from the globals and the stored
        // password.
        page.resetInfo();
        const BindTipView::Form &ui = page.form();
        QCOMPARE(ui.nameLabel->text(), g_userName);
        QCOMPARE(ui.phoneLabel->text(), g_userPhone);
        QCOMPARE(ui.passwordLineEdit->text(), current);
        QVERIFY(ui.classWidget->isHidden());
        QVERIFY(ui.passwordWidget->isHidden());
        QTest::mouseClick(ui.resetButton, Qt::LeftButton);
        QVERIFY(!ui.passwordWidget->isHidden());

        struct Row
        {
            QString old, fresh, sure, oldTip, newTip;
            bool oldCleared;
        };
        // The checks run in order: wrong old password, then mismatch, then length, then equal to
        // the old one. In the second row "abc" against "abd" reports the mismatch, not the
        // three-character length, so the mismatch check comes first.
        const QList<Row> rows = {
            {"wrong", "abcdef1", "abcdef1", "原密码输入错误请重新输入", "", true},
            {current, "abc", "abd", "", "两次输入密码不一致，请重新输入", false},
            {current, "abcde", "abcde", "", "密码输入低于最小限度", false},
            {current, current, current, "", "新密码与原密码相同，请重新输入", false},
        };
        for (const Row &row : rows) {
            ui.oldPasswordLineEdit->setText(row.old);
            ui.newPasswordLineEdit->setText(row.fresh);
            ui.surePasswordLineEdit->setText(row.sure);
            // Both tips are cleared so each row sees only its own text.
            ui.oldPasswordTip->clear();
            ui.newPasswordTip->clear();
            QTest::mouseClick(ui.sureButton, Qt::LeftButton);
            QCOMPARE(ui.oldPasswordTip->text(), row.oldTip);
            QCOMPARE(ui.newPasswordTip->text(), row.newTip);
            QCOMPARE(ui.oldPasswordLineEdit->text().isEmpty(), row.oldCleared);
            // A refused row never clears the new password edit; only a wrong old password clears
            // the old one.
            QCOMPARE(ui.newPasswordLineEdit->text(), row.fresh);
        }
        // A sign outside this page's set is taken out of the edit it was typed into.
        ui.surePasswordLineEdit->clear();
        QTest::keyClicks(ui.surePasswordLineEdit, QStringLiteral("a b"));
        QCOMPARE(ui.surePasswordLineEdit->text(), QStringLiteral("ab"));
        QCOMPARE(boxes.texts.last(), QStringLiteral("密码存在非法字符"));
        // No row above was sent: every refusal happened in the page itself.
        QCOMPARE(webApi->requestCount(), 0);

        // Accepted: the request, then the kept and the stored password follow.
        webApi->setReply("/mobile/httpModifyNewPassByOldPass", HttpPeer::Reply::json(envelope("{\"result\":\"1\"}")));
        ui.oldPasswordLineEdit->setText(QStringLiteral("Pwsecret1"));
        ui.newPasswordLineEdit->setText(kNewPassword);
        ui.surePasswordLineEdit->setText(kNewPassword);
        QTest::mouseClick(ui.sureButton, Qt::LeftButton);
        QVERIFY(webApi->waitForRequests(1, 5000));
        // The request carries the ids from the globals, along with the old and the new password.
        QCOMPARE(webApi->requests().first().form,
                 (QMap<QString, QString>{{"accountId", "20001"}, {"loginSignId", "SIGN0001"}, {"userId", "10001"},
                                         {"oldPassWord", "Pwsecret1"}, {"newPassWord", kNewPassword}}));
        QTRY_COMPARE(tipLabel(page.tipWidget())->text(), QStringLiteral("   修改成功"));
        // Success updates the kept login password and the stored one, and config.ini still does
        // not hold the new one as plain text.
        QCOMPARE(g_loginPassword, kNewPassword);
        QCOMPARE(settings().getValue(QStringLiteral("userinfo/password")), kNewPassword);
        QVERIFY(!configText().contains(kNewPassword.toUtf8()));
        QVERIFY(ui.passwordWidget->isHidden());
        // resetInfo now reads the stored new password into the edit.
        page.resetInfo();
        QCOMPARE(ui.passwordLineEdit->text(), kNewPassword);

        // Without "remember me" the stored password goes.
        settings().setValue(QStringLiteral("isread/flag"), QStringLiteral("0"));
        QTest::mouseClick(ui.resetButton, Qt::LeftButton);
        ui.oldPasswordLineEdit->setText(kNewPassword);
        ui.newPasswordLineEdit->setText(QStringLiteral("Another12"));
        ui.surePasswordLineEdit->setText(QStringLiteral("Another12"));
        QTest::mouseClick(ui.sureButton, Qt::LeftButton);
        QTRY_COMPARE(g_loginPassword, QStringLiteral("Another12"));
        QVERIFY(!configText().contains("password"));

        // "loginStatus" 1 is ignored; any other failure shows the failure tip.
        tipLabel(page.tipWidget())->clear();
        // An answer with loginStatus "1" shows nothing at all, even though its requestStatus is
        // success.
        page.slotSavePersonalData(QStringLiteral("{\"loginStatus\":\"1\",\"requestStatus\":\"success\",\"requestBody\":\"x\"}"));
        QVERIFY(tipLabel(page.tipWidget())->text().isEmpty());
        // Both a bare "error" and a result of "0" show the same failure tip.
        for (const QString &reply : {QStringLiteral("error"), QStringLiteral("{\"requestStatus\":\"success\",\"requestBody\":{\"result\":\"0\"}}")}) {
            tipLabel(page.tipWidget())->clear();
            page.slotSavePersonalData(reply);
            QCOMPARE(tipLabel(page.tipWidget())->text(), QStringLiteral("  修改密码失败，请稍后再试!"));
        }
        // Neither failure changed the kept password.
        QCOMPARE(g_loginPassword, QStringLiteral("Another12"));
    }

    // The current password is checked as the login took it, signs and all; the confirm button
    // waits for the reply of its change, so a second press sends nothing and the password kept
    // is the new one, not an empty one.
    void personalCentreSignsAndOneChangeAtATime()
    {
        BoxAnswerer boxes;
        resetHosts();
        webApi->clearRequests();
        // The current password is full of punctuation: the old-password edit has to take it as the
        // login did.
        const QString current = QStringLiteral("Pw!@#$%^&*_9");
        const QString fresh = QStringLiteral("Fresh2024");
        g_loginPassword = current;
        settings().setValue(QStringLiteral("isread/flag"), QStringLiteral("1"));
        settings().setValue(QStringLiteral("userinfo/password"), current);
        // The change request is held, so the confirm button is seen while the reply is still on
        // its way.
        HeldReply change(*webApi, QStringLiteral("/mobile/httpModifyNewPassByOldPass"),
                         HttpPeer::Reply::json(envelope("{\"result\":\"1\"}")));
        BindTipView page;
        page.show();
        page.resetInfo();
        const BindTipView::Form &ui = page.form();
        QTest::mouseClick(ui.resetButton, Qt::LeftButton);
        QTest::keyClicks(ui.oldPasswordLineEdit, current);
        QCOMPARE(ui.oldPasswordLineEdit->text(), current);
        // New passwords stay letters and digits.
        QTest::keyClicks(ui.newPasswordLineEdit, QStringLiteral("Fresh!2024"));
        QCOMPARE(ui.newPasswordLineEdit->text(), fresh);
        QCOMPARE(boxes.texts, QStringList({QStringLiteral("密码存在非法字符")}));
        QTest::keyClicks(ui.surePasswordLineEdit, fresh);

        QTest::mouseClick(ui.sureButton, Qt::LeftButton);
        QVERIFY(webApi->waitForRequests(1, 5000));
        // The button's state is recorded while the reply is held, and only checked at the end.
        const bool waitingDisabled = !ui.sureButton->isEnabled();
        QTest::mouseClick(ui.sureButton, Qt::LeftButton);
        // Two permits are released, so a second request, had one been sent, would not wait out the
        // 20 s bound.
        change.release(2);
        QTRY_COMPARE(tipLabel(page.tipWidget())->text(), QStringLiteral("   修改成功"));
        QTRY_VERIFY(ui.sureButton->isEnabled());
        QTest::qWait(300);
        // Only one change request went out, carrying the punctuated old password and the new one.
        QCOMPARE(webApi->requestCount(), 1);
        QCOMPARE(webApi->requests().first().form.value("oldPassWord"), current);
        QCOMPARE(webApi->requests().first().form.value("newPassWord"), fresh);
        QCOMPARE(g_loginPassword, fresh);
        QCOMPARE(settings().getValue(QStringLiteral("userinfo/password")), fresh);
        QVERIFY(waitingDisabled);
        // A success that no change of the page waits for leaves the kept password alone.
        page.slotSavePersonalData(QString::fromUtf8(envelope("{\"result\":\"1\"}")));
        QCOMPARE(g_loginPassword, fresh);
        QCOMPARE(settings().getValue(QStringLiteral("userinfo/password")), fresh);
    }

    // Nothing secret was logged or written readably.
    void secretsNeverLogged()
    {
        // These are every password and SMS code typed by the earlier slots.
        QStringList secrets = {kPassword, kNewPassword, kResetPassword, kSmsCode, QStringLiteral("Another12"),
                               QStringLiteral("Pwsecret1"), QStringLiteral("Pw!@#$%^&*_9"), QStringLiteral("Fresh2024")};
        const QStringList messages = logs->messages();
        // More than ten messages means the log was really captured, so the search below is not
        // empty.
        QVERIFY(messages.size() > 10);
        for (const QString &secret : secrets)
            for (const QString &message : messages)
                QVERIFY2(!message.contains(secret), qPrintable(secret));
        // Numbers the test itself logs (ports, sizes, delays) cannot tell a code apart.
        const QStringList ownNumbers = {"8766", "4096", "4097", "5000", "1000", "1500", "3000", "3412", "4126"};
        for (const QString &code : qAsConst(pictureCodes)) {
            if (ownNumbers.contains(code))
                continue;
            // A code matches only when no hexadecimal digit stands on either side of it, so its
            // four digits inside a longer number or hex string do not count.
            const QRegularExpression alone(QStringLiteral("(^|[^0-9a-fA-F])%1([^0-9a-fA-F]|$)").arg(code));
            for (const QString &message : messages)
                QVERIFY2(!message.contains(alone), qPrintable(message));
        }
        // config.ini must not hold any of the secrets as plain text.
        const QByteArray config = configText();
        for (const QString &secret : secrets)
            QVERIFY(!config.contains(secret.toUtf8()));
    }
};

TUTORA_PRIVATE_NETWORK_MAIN(TstLoginClient)
#include "tst_loginclient.moc"
