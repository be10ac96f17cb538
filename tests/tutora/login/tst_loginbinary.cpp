// The real Tutora under Xvfb with openbox, in a network of its own, against the class-server
// peer, the web API, the school lookup (its fixed port 8766) and the banner server: failed
// logins and the picture-code row (the code read off the screen), remember-me across restarts
// and what config.ini and the logs hold, the banner, the password reset dialog, the personal
// centre's change and the school-domain pages. Screenshots are kept for a person to look at
// when TUTORA_SHOT_DIR is set.
#include "classserverpeer.h"
#include "desktopinput.h"
#include "httppeer.h"
#include "loginfixture.h"
#include "privatenetwork.h"
#include "testenv.h"
#include "windowmanager.h"

#include "login/codearea.h"
#include "paint/fontaliases.h"
#include "platform/passwordvault.h"

#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QTime>
#include <QtTest>

#include <memory>

using namespace DesktopInput;

namespace {

const QString kWrongPassword = QStringLiteral("Wrong_pw9");
const QString kRightPassword = QStringLiteral("123456");
const QString kNewPassword = QStringLiteral("Changed88");
const QString kSmsCode = QStringLiteral("531864");
const QString kResetPassword = QStringLiteral("Reset2024x");
const QRgb kBannerGreen = qRgb(0, 200, 0);
// The login form's page starts right of the 530-pixel banner, 54 pixels down.
const QPoint kPage(531, 54);

// Pixels within tolerance of a colour: their bounding box inside area.
QRect boxNear(const QImage &shot, const QRect &area, QRgb colour, int tolerance)
{
    QRect box;
    const QRect inside = area.intersected(shot.rect());
    for (int y = inside.top(); y <= inside.bottom(); ++y)
        for (int x = inside.left(); x <= inside.right(); ++x) {
            const QRgb p = shot.pixel(x, y);
            if (qAbs(qRed(p) - qRed(colour)) <= tolerance && qAbs(qGreen(p) - qGreen(colour)) <= tolerance
                && qAbs(qBlue(p) - qBlue(colour)) <= tolerance)
                box = box.united(QRect(x, y, 1, 1));
        }
    return box;
}

bool isBorderGrey(QRgb p)
{
    return qRed(p) == qGreen(p) && qGreen(p) == qBlue(p) && qRed(p) >= 60 && qRed(p) <= 190;
}

// The top left of the code picture. Its dashed border is drawn antialiased, a grey of equal
// channels around 128: at least 53 such pixels in its top row and at least 60 in the row 38
// below (the bottom line covers two rows), whatever the seed; noise points and glyphs darken
// or cover the rest. A darkgrey glyph can put 56 grey pixels in an inner row, so one row alone
// cannot tell the top from the bottom: the two rows together do.
QRect codeBorder(const QImage &shot, const QRect &area)
{
    const QRect inside = area.intersected(shot.rect());
    const auto greyIn = [&](int y, int *first) {
        int n = 0;
        for (int x = inside.left(); x <= inside.right(); ++x) {
            if (isBorderGrey(shot.pixel(x, y))) {
                if (n++ == 0 && first)
                    *first = x;
            }
        }
        return n;
    };
    for (int y = inside.top(); y + 38 <= inside.bottom(); ++y) {
        int first = -1;
        if (greyIn(y, &first) < 50 || greyIn(y + 38, nullptr) < 50)
            continue;
        // A noise point can darken the corner pixel out of the grey: the column of the left
        // line, the greyest of the few up to the first grey pixel, is the left edge.
        int left = first;
        int most = -1;
        for (int x = qMax(inside.left(), first - 3); x <= first; ++x) {
            int n = 0;
            for (int row = y + 1; row < y + 38; ++row)
                n += isBorderGrey(shot.pixel(x, row)) ? 1 : 0;
            if (n > most) {
                most = n;
                left = x;
            }
        }
        return QRect(left, y, 1, 1);
    }
    return QRect();
}

quint32 seedAt(const QTime &t)
{
    return quint32(t.second() * 1000 + t.msec());
}

// The lines of a log without their times ("yyyy-MM-dd hh:mm:ss:zzz ").
QSet<QString> untimedLines(const QString &text)
{
    QSet<QString> out;
    for (const QString &line : text.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts))
        out.insert(line.mid(24));
    return out;
}

// The numbers of four digits standing alone in a text: what a logged picture code would look
// like (dates, times and addresses hold digits in longer runs or beside letters of hex).
QSet<QString> standaloneNumbers(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("(?<![0-9a-fA-F])[0-9]{4}(?![0-9a-fA-F])"));
    QSet<QString> out;
    for (auto it = number.globalMatch(text); it.hasNext();)
        out.insert(it.next().captured());
    return out;
}

} // namespace

class TstLoginBinary : public QObject
{
    Q_OBJECT

    WindowManager windowManager;
    QString home;
    QTemporaryDir shots;
    std::unique_ptr<ClassServerPeer> peer;
    std::unique_ptr<HttpPeer> webApi;
    std::unique_ptr<HttpPeer> lookup;
    std::unique_ptr<HttpPeer> banners;
    std::unique_ptr<QProcess> tutora;
    QStringList codesSeen;

    QString dataFolder() const { return home + "/.local/share/Tutora"; }

    QString allLogs() const { return TestEnv::readLogs(dataFolder()); }

    QByteArray configText() const
    {
        QFile f(dataFolder() + "/config.ini");
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QString configValue(const QString &key) const
    {
        return QSettings(dataFolder() + "/config.ini", QSettings::IniFormat).value(key).toString();
    }

    void shoot(const QString &name)
    {
        const QString dir = qEnvironmentVariable("TUTORA_SHOT_DIR", shots.path());
        screenshot().save(dir + "/" + name + ".png");
    }

    void startClient()
    {
        {
            QDir().mkpath(dataFolder());
            QSettings config(dataFolder() + "/config.ini", QSettings::IniFormat);
            config.setValue("DeviceSet/initial", "1");
            config.setValue("banner/host", "127.0.0.1");
            config.setValue("banner/port", QString::number(banners->port()));
        }
        tutora = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("HOME", home);
        tutora->setProcessEnvironment(env);
        tutora->setWorkingDirectory(home);
        tutora->start(TestEnv::programPath("TUTORA_BIN"),
                      {"--host-socket-addr", "127.0.0.1", "--host-socket-port", QString::number(peer->port()),
                       "--host-http-addr", "127.0.0.1", "--host-http-port", QString::number(webApi->port())});
        QVERIFY(tutora->waitForStarted(10000));
    }

    void stopClient()
    {
        if (tutora && tutora->state() != QProcess::NotRunning)
            TestEnv::stopProcess(*tutora);
        tutora.reset();
    }

    // Closes the class manager with its × (the client ends).
    void closeClassManager()
    {
        const QString manager = findWindow(QStringLiteral("我的课程"));
        QVERIFY(!manager.isEmpty());
        const QRect frame = geometryOf(manager);
        QVERIFY(clickAt(QPoint(frame.right() - 23, frame.top() + 18)));
        QTRY_COMPARE_WITH_TIMEOUT(tutora->state(), QProcess::NotRunning, 15000);
        QCOMPARE(tutora->exitCode(), 0);
    }

    // The code of the picture in codeArea drawn since from. Under load the picture may still be
    // painting when its border shows: it is read once two looks agree.
    QString readSettledCode(const QRect &window, const QRect &codeArea, const QTime &from)
    {
        QImage settled;
        for (int look = 0; look < 20; ++look) {
            const QImage now = screenshot().copy(codeArea);
            if (now == settled)
                break;
            settled = now;
            QTest::qWait(250);
        }
        return readCode(window, from, QTime::currentTime());
    }

    // The code in the picture on the screen: the picture drawn from the seed of some moment
    // between from and to that matches it (each candidate drawn as the client draws it). A
    // look that matches none is taken again.
    QString readCode(const QRect &window, const QTime &from, const QTime &to)
    {
        for (int look = 0; look < 3; ++look) {
            if (look > 0)
                QTest::qWait(500);
            const CodeMatch match = matchCode(window, from, look == 0 ? to : QTime::currentTime());
            if (match.differing < 400)
                return match.code;
        }
        return QString();
    }

    struct CodeMatch
    {
        int differing = INT_MAX;
        QString code;
        int seedFromStart = 0;
        QPoint shift;
    };

    // The crop is tried a pixel or two around the corner found, should noise points have hidden
    // the left line's first pixels too.
    static constexpr int kShift = 2;

    CodeMatch matchCode(const QRect &window, const QTime &from, const QTime &to)
    {
        CodeMatch best;
        const QImage shot = screenshot();
        const QRect border = codeBorder(shot, formArea(window));
        if (!border.isValid())
            return best;
        const QImage around = shot.copy(QRect(border.topLeft() - QPoint(kShift, kShift),
                                              QSize(110 + 2 * kShift, 40 + 2 * kShift)))
                                  .convertToFormat(QImage::Format_RGB32);
        CodeArea probe;
        probe.setFixedSize(110, 40);
        const int span = qMax(0, from.msecsTo(to)) + 20;
        for (int d = -20; d <= span && best.differing > 0; ++d) {
            probe.refresh(seedAt(from.addMSecs(d)));
            const QImage drawn = probe.grab().toImage().convertToFormat(QImage::Format_RGB32);
            for (int dy = -kShift; dy <= kShift; ++dy)
                for (int dx = -kShift; dx <= kShift; ++dx) {
                    const int n = differingPixels(drawn, around, QPoint(kShift + dx, kShift + dy), best.differing);
                    if (n < best.differing)
                        best = {n, codeOf(&probe), d, QPoint(dx, dy)};
                }
        }
        qInfo() << "picture matched, differing pixels:" << best.differing << "seed at" << best.seedFromStart
                << "ms, crop shifted by" << best.shift << "from the border at" << border.topLeft() << "in the window at"
                << window.topLeft();
        return best;
    }

    // Pixels of drawn that differ from screen at offset, counted up to limit.
    static int differingPixels(const QImage &drawn, const QImage &screen, const QPoint &offset, int limit)
    {
        int n = 0;
        for (int y = 0; y < drawn.height() && n < limit; ++y) {
            const auto *a = reinterpret_cast<const QRgb *>(drawn.constScanLine(y));
            const auto *b = reinterpret_cast<const QRgb *>(screen.constScanLine(y + offset.y())) + offset.x();
            for (int x = 0; x < drawn.width(); ++x)
                n += (a[x] & 0xffffff) != (b[x] & 0xffffff) ? 1 : 0;
        }
        return n;
    }

    // The right part of the login form below its input rows, where the code picture appears.
    static QRect formArea(const QRect &window)
    {
        return QRect(window.topLeft() + kPage + QPoint(150, 180), QSize(170, 140));
    }

    void typeInto(const QString &window, const QPoint &at, const QString &text, bool replace = true)
    {
        QVERIFY(clickAt(at));
        if (replace)
            QVERIFY(keys(window, {{"key", "ctrl+a"}, {"key", "BackSpace"}}));
        if (!text.isEmpty())
            QVERIFY(keys(window, {{"type", text}}));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(!TestEnv::programPath("TUTORA_BIN").isEmpty());
        FontAliases::install();
        QVERIFY2(windowManager.start(), "openbox did not take charge of the screen");
    }

    void init()
    {
        home = TestEnv::freshHome();
        peer = std::make_unique<ClassServerPeer>();
        peer->installDemoScript();
        QVERIFY(peer->listen());
        webApi = std::make_unique<HttpPeer>();
        lookup = std::make_unique<HttpPeer>(8766);
        QCOMPARE(lookup->port(), quint16(8766));
        banners = std::make_unique<HttpPeer>();
        banners->setReply("/vSocket/socket/getBanners",
                          HttpPeer::Reply::json("{\"result\":[{\"id\":3,\"img\":\"" + banners->url("/3.png").toEncoded()
                                                + "\",\"link\":\"http://school.example/3\"}]}"));
        banners->setReply("/3.png", HttpPeer::Reply::file(png(64, 48, kBannerGreen)));
    }

    void cleanup()
    {
        stopClient();
        peer.reset();
        webApi.reset();
        lookup.reset();
        banners.reset();
    }

    // Two refused logins show the server's text; the third shows the code row; the code read
    // off the screen with the right password reaches the class manager. The banner comes
    // 5 s after the request and is cached; config.ini and the logs hold no secret; a restart
    // fills the form and logs in with one key.
    void failuresCodeRowBannerAndRestart()
    {
        QElapsedTimer clock;
        clock.start();
        startClient();
        const QString window = findWindow(QStringLiteral("用户登录"));
        QVERIFY2(!window.isEmpty(), "no login window");
        QRect frame = geometryOf(window);
        QCOMPARE(frame.size(), QSize(852, 455));
        QVERIFY(keys(window, {{"type", "teacher"}, {"key", "Tab"}, {"type", kWrongPassword}, {"key", "Return"}}));
        QVERIFY(peer->waitForType(0, 1, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(allLogs().count("text: 密码错误") == 1, 10000);
        shoot("login-first-failure");
        QVERIFY(keys(window, {{"key", "Return"}}));
        QVERIFY(peer->waitForType(0, 2, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(allLogs().count("text: 密码错误") == 2, 10000);
        // Two failures: no code row (no black dashed border on the window).
        QVERIFY(!codeBorder(screenshot(), formArea(frame)).isValid());

        // The log before the row's code is drawn, and the numbers it holds (the banner requests'
        // time limit and the year, for two): none of them can be a logged code.
        const QString beforeDraw = allLogs();
        QSet<QString> heldBefore = standaloneNumbers(beforeDraw);
        QTime before = QTime::currentTime();
        QVERIFY(keys(window, {{"key", "Return"}}));
        QVERIFY(peer->waitForType(0, 3, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(allLogs().count("text: 密码错误") == 3, 10000);
        QTRY_VERIFY_WITH_TIMEOUT(codeBorder(screenshot(), formArea(frame)).isValid(), 5000);
        const QRect codeArea(codeBorder(screenshot(), formArea(frame)).topLeft(), QSize(110, 40));
        QString code = readSettledCode(frame, codeArea, before);
        QVERIFY2(code.size() == 4, "the code could not be read off the screen");
        // A code among those numbers could not be told from them in the log: a click on the
        // picture draws another, until its code is none of the numbers logged before it.
        for (int redraw = 0; heldBefore.contains(code) && redraw < 20; ++redraw) {
            heldBefore = standaloneNumbers(allLogs());
            before = QTime::currentTime();
            QVERIFY(clickAt(codeArea.center()));
            code = readSettledCode(frame, codeArea, before);
            QVERIFY2(code.size() == 4, "the redrawn code could not be read off the screen");
        }
        QVERIFY2(!heldBefore.contains(code), qPrintable(code));
        shoot("login-code-row");
        codesSeen << code;

        // The banner arrived no earlier than 5 s after its request and stands in the left half.
        const QList<HttpPeer::Request> listRequests = banners->requests("/vSocket/socket/getBanners");
        QVERIFY(!listRequests.isEmpty());
        qint64 greenAt = -1;
        QElapsedTimer waiting;
        waiting.start();
        while (waiting.elapsed() < 20000) {
            const QImage shot = screenshot();
            if (shot.pixel(frame.topLeft() + QPoint(265, 254)) == kBannerGreen) {
                greenAt = clock.elapsed();
                break;
            }
            QTest::qWait(200);
        }
        QVERIFY2(greenAt >= 0, "no banner on the screen");
        QVERIFY2(greenAt - listRequests.first().receivedMs >= 4000,
                 qPrintable(QString::number(greenAt - listRequests.first().receivedMs)));
        QCOMPARE(QDir(dataFolder() + "/banner").entryList(QDir::Files, QDir::Name), QStringList({"3.jpg", "3.json"}));
        shoot("login-banner");

        // The right password and the code.
        typeInto(window, frame.topLeft() + kPage + QPoint(160, 152), kRightPassword);
        const QRect border = codeBorder(screenshot(), formArea(frame));
        typeInto(window, border.topLeft() + QPoint(-70, 20), code);
        QVERIFY(keys(window, {{"key", "Return"}}));
        QVERIFY(peer->waitForType(0, 4, 10000));
        QCOMPARE(peer->receivedOfType(0).last().fields.mid(0, 3), QStringList({"0", "teacher", kRightPassword}));
        QVERIFY2(!findWindow(QStringLiteral("我的课程")).isEmpty(), "no class manager");
        QVERIFY(!isVisibleWindow(QStringLiteral("用户登录")));
        closeClassManager();

        // config.ini: the account readable, the password only in protected form.
        const QByteArray config = configText();
        QVERIFY(config.contains("usercode=teacher"));
        const QString stored = configValue("userinfo/password");
        QVERIFY(!stored.isEmpty());
        QVERIFY(!config.contains(kRightPassword.toUtf8()));
        QCOMPARE(PasswordVault(dataFolder()).unprotect(stored), kRightPassword);
        const QString logs = allLogs();
        for (const QString &secret : {kWrongPassword, kRightPassword})
            QVERIFY2(!logs.contains(secret), qPrintable(secret));
        const QString afterDraw = logs.mid(beforeDraw.size());

        // A restart fills the form: one key logs in.
        startClient();
        const QString again = findWindow(QStringLiteral("用户登录"));
        QVERIFY(!again.isEmpty());
        // Four logins and the logout line so far.
        QCOMPARE(peer->receivedOfType(0).size(), 5);
        QVERIFY(keys(again, {{"key", "Return"}}));
        QVERIFY(peer->waitForType(0, 6, 10000));
        QCOMPARE(peer->receivedOfType(0).last().fields.mid(0, 3), QStringList({"0", "teacher", kRightPassword}));
        QVERIFY(!findWindow(QStringLiteral("我的课程")).isEmpty());
        closeClassManager();

        // The code counts as logged where a line written after it was drawn holds it as a number
        // of its own, unless the restart, which showed no code but logged in and left alike,
        // wrote the same line (the heartbeat's period is logged once logged in, for one).
        const QSet<QString> restartLines = untimedLines(allLogs().mid(logs.size()));
        for (const QString &line : untimedLines(afterDraw))
            QVERIFY2(!standaloneNumbers(line).contains(code) || restartLines.contains(line),
                     qPrintable("the picture code was logged: " + line));
    }

    // Without "remember me" no password stays in config.ini, and the next start shows an
    // empty form.
    void withoutRememberNothingStored()
    {
        startClient();
        const QString window = findWindow(QStringLiteral("用户登录"));
        QVERIFY(!window.isEmpty());
        // Centred on the screen by itself, then dragged by its white panel.
        QRect frame = geometryOf(window);
        QVERIFY2((frame.center() - QPoint(640, 400)).manhattanLength() <= 40, qPrintable(QString::number(frame.x())));
        const QPoint grip = frame.topLeft() + kPage + QPoint(40, 40);
        QVERIFY(xdotoolOk({"mousemove", QString::number(grip.x()), QString::number(grip.y()), "sleep", "0.3",
                           "mousedown", "1", "sleep", "0.2", "mousemove_relative", "--", "-60", "30", "sleep", "0.2",
                           "mousemove_relative", "--", "-60", "30", "sleep", "0.3", "mouseup", "1"}));
        QTRY_COMPARE_WITH_TIMEOUT(geometryOf(window).topLeft(), frame.topLeft() + QPoint(-120, 60), 5000);
        frame = geometryOf(window);
        // The remember box at the left of its row, under the password row.
        QRect box;
        const auto findBox = [&] {
            box = firstBoxOfColour(screenshot(), QRect(frame.topLeft() + kPage + QPoint(20, 185), QSize(60, 60)),
                                   qRgb(0x18, 0x96, 0xEA), 16);
            return box.width() >= 10;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(findBox(), "no checked remember box on the screen", 10000);
        QVERIFY(clickAt(box.center()));
        QTRY_COMPARE_WITH_TIMEOUT(configValue("isread/flag"), QStringLiteral("0"), 5000);
        // The keypad's Enter clicks the login button.
        QVERIFY(keys(window, {{"type", "teacher"}, {"key", "Tab"}, {"type", kRightPassword}, {"key", "KP_Enter"}}));
        QVERIFY(!findWindow(QStringLiteral("我的课程")).isEmpty());
        closeClassManager();
        QVERIFY(!configText().contains("password"));
        QCOMPARE(configValue("userinfo/usercode"), QStringLiteral("teacher"));

        startClient();
        const QString again = findWindow(QStringLiteral("用户登录"));
        QVERIFY(keys(again, {{"key", "Return"}}));
        QTRY_VERIFY_WITH_TIMEOUT(allLogs().contains("text: 用户名或密码不能为空"), 10000);
        // The login line and the logout line of the first start; nothing since.
        QCOMPARE(peer->receivedOfType(0).size(), 2);
        // Left with the mouse: the × of the panel ends the client.
        QVERIFY(clickAt(geometryOf(again).topLeft() + QPoint(836, 69)));
        QTRY_COMPARE_WITH_TIMEOUT(tutora->state(), QProcess::NotRunning, 10000);
    }

    // The reset dialog: its requests in order against the web API, its screenshot, and its
    // cancel button and × leave it with the mouse.
    void passwordResetDialog()
    {
        const QStringList paths = {"/mobile/httpVerificationMobilePhone", "/personalInfo/getPostVerificationCode",
                                   "/personalInfo/checkPostVerificationCode", "/mobile/httpForgetModifyUserPassWord"};
        for (const QString &path : paths)
            webApi->setReply(path, HttpPeer::Reply::json(envelope("\"success\"")));
        startClient();
        const QString window = findWindow(QStringLiteral("用户登录"));
        QVERIFY(!window.isEmpty());
        const QRect frame = geometryOf(window);
        // "忘记密码?" in grey at the right end of the remember row.
        QRect link;
        const auto findLink = [&] {
            link = boxNear(screenshot(), QRect(frame.topLeft() + kPage + QPoint(180, 185), QSize(140, 60)),
                           qRgb(170, 170, 170), 12);
            return link.width() >= 30;
        };
        QTRY_VERIFY2_WITH_TIMEOUT(findLink(), "no forgotten-password link on the screen", 10000);
        QVERIFY(clickAt(link.center()));
        const QString reset = findWindow(QStringLiteral("忘记密码"));
        QVERIFY2(!reset.isEmpty(), "no reset dialog");
        QRect dialog = geometryOf(reset);
        QTest::qWait(500);
        const QRect inside = dialog.adjusted(0, 30, 0, 0);
        const QRgb blue = qRgb(0x18, 0x96, 0xEA);
        const QRect getCode = firstBoxOfColour(screenshot(), inside, blue, 29);
        QVERIFY2(getCode.width() >= 60, "no get-code button");
        const QPoint mobileEdit(getCode.left() - 100, getCode.center().y() - 40);
        const QPoint codeEdit(getCode.left() - 100, getCode.center().y());
        typeInto(reset, mobileEdit, QStringLiteral("13800000000"), false);
        QVERIFY(clickAt(getCode.center()));
        QVERIFY(webApi->waitForRequests(2, 10000));
        QTest::qWait(500);
        typeInto(reset, codeEdit, kSmsCode, false);
        // The password panel: two rows under the code row.
        typeInto(reset, codeEdit + QPoint(0, 40), kResetPassword, false);
        typeInto(reset, codeEdit + QPoint(0, 80), kResetPassword, false);
        QTest::qWait(300);
        shoot("reset-dialog");
        // The sure button, blue, low in the dialog (its picture is scaled: near the colour).
        const QRect sure = boxNear(screenshot(), QRect(dialog.left(), getCode.bottom() + 130, dialog.width(),
                                                       dialog.bottom() - getCode.bottom() - 130),
                                   blue, 8);
        QVERIFY2(sure.width() >= 60 && sure.width() <= 90, "no sure button");
        QVERIFY(clickAt(sure.center()));
        QVERIFY(webApi->waitForRequests(4, 10000));
        const QList<HttpPeer::Request> requests = webApi->requests();
        QCOMPARE(requests.size(), 4);
        for (int i = 0; i < 4; ++i)
            QCOMPARE(requests.at(i).path, paths.at(i));
        QCOMPARE(requests.at(2).form.value("verificationCode"), kSmsCode);
        QCOMPARE(requests.at(3).form.value("passWord"), kResetPassword);
        QCOMPARE(requests.at(3).form.value("roleType"), QStringLiteral("21579"));
        QTRY_VERIFY_WITH_TIMEOUT(allLogs().contains(QStringLiteral("修改密码成功")), 10000);
        shoot("reset-done");
        // Cancel, to the right of the sure button, closes the dialog; "忘记密码?" opens it again
        // and its title-bar × closes it too.
        QVERIFY(clickAt(sure.center() + QPoint(123, 0)));
        QTRY_VERIFY_WITH_TIMEOUT(!isVisibleWindow(QStringLiteral("忘记密码")), 5000);
        QVERIFY(clickAt(link.center()));
        QVERIFY(!findWindow(QStringLiteral("忘记密码")).isEmpty());
        dialog = geometryOf(findWindow(QStringLiteral("忘记密码")));
        QVERIFY(clickAt(QPoint(dialog.right() - 16, dialog.top() + 15)));
        QTRY_VERIFY_WITH_TIMEOUT(!isVisibleWindow(QStringLiteral("忘记密码")), 5000);
        // The reset touches no stored setting; nothing secret in the logs or config.ini.
        const QString logs = allLogs();
        const QByteArray config = configText();
        for (const QString &secret : {kSmsCode, kResetPassword}) {
            QVERIFY2(!logs.contains(secret), qPrintable(secret));
            QVERIFY(!config.contains(secret.toUtf8()));
        }
        QVERIFY(!config.contains("password"));
    }

    void personalCentreChange_data()
    {
        QTest::addColumn<QString>("password");
        QTest::newRow("letters and digits") << kRightPassword;
        // Signs the login takes: the current password is typed into "原密码" as it stands.
        QTest::newRow("signs") << QStringLiteral("Pw!@#$%&*_9");
    }

    // The personal centre's change typed on the keyboard: the request and the stored password
    // updated.
    void personalCentreChange()
    {
        QFETCH(QString, password);
        ClassServerPeer::DemoAccount account;
        account.password = password;
        peer->installDemoScript(account);
        webApi->setReply("/mobile/httpModifyNewPassByOldPass", HttpPeer::Reply::json(envelope("{\"result\":\"1\"}")));
        startClient();
        const QString window = findWindow(QStringLiteral("用户登录"));
        QVERIFY(keys(window, {{"type", "teacher"}, {"key", "Tab"}, {"type", password}, {"key", "Return"}}));
        const QString manager = findWindow(QStringLiteral("我的课程"));
        QVERIFY(!manager.isEmpty());
        QTest::qWait(500);
        const QRect frame = geometryOf(manager);
        // "个人中心" is the second button from the bottom of the 180-pixel tab column.
        QVERIFY(clickAt(QPoint(frame.left() + 92, frame.bottom() - 72)));
        QTRY_VERIFY_WITH_TIMEOUT(allLogs().contains("BindTipView::resetInfo"), 10000);
        QTest::qWait(500);
        // "修改" in grey on the password row.
        // Right of the password's grey dots.
        const QRect change = boxNear(screenshot(), QRect(frame.left() + 182 + 260, frame.top() + 40, 300, 260),
                                     qRgb(153, 153, 153), 6);
        QVERIFY2(change.width() >= 10, "no change button on the screen");
        shoot("personal-centre-page");
        QVERIFY(clickAt(change.center()));
        QTest::qWait(300);
        shoot("personal-centre-panel");
        QVERIFY(keys(manager, {{"key", "Tab"}, {"type", password}, {"key", "Tab"}, {"type", kNewPassword},
                               {"key", "Tab"}, {"type", kNewPassword}, {"key", "Tab"}, {"key", "space"}}));
        QVERIFY(webApi->waitForRequests(1, 10000, "/mobile/httpModifyNewPassByOldPass"));
        const HttpPeer::Request request = webApi->requests("/mobile/httpModifyNewPassByOldPass").first();
        QCOMPARE(request.form.value("oldPassWord"), password);
        QCOMPARE(request.form.value("newPassWord"), kNewPassword);
        QTRY_VERIFY_WITH_TIMEOUT(allLogs().contains(QStringLiteral("修改成功")), 10000);
        shoot("personal-centre");
        QTRY_COMPARE_WITH_TIMEOUT(PasswordVault(dataFolder()).unprotect(configValue("userinfo/password")),
                                  kNewPassword, 10000);
        closeClassManager();
        const QString logs = allLogs();
        for (const QString &secret : {password, kNewPassword})
            QVERIFY2(!logs.contains(secret), qPrintable(secret));
        QVERIFY(!configText().contains(kNewPassword.toUtf8()));
    }

    // A found school switches the three hosts (stored as "domain/dns") and the next login goes
    // there; a refused lookup leaves them.
    void schoolDomain()
    {
        lookup->setReply("/mobile/getSchoolNameByDomainName",
                         HttpPeer::Reply::json("{\"requestStatus\":\"error\",\"requestBody\":{\"schoolName\":\"一中\",\"doMainName\":\"localhost\"}}"));
        startClient();
        QString window = findWindow(QStringLiteral("用户登录"));
        QRect frame = geometryOf(window);
        QVERIFY(clickAt(frame.topLeft() + kPage + QPoint(160, 380)));
        QTest::qWait(300);
        typeInto(window, frame.topLeft() + kPage + QPoint(200, 149), QStringLiteral("127.0.0.1"), false);
        // Return on this page starts no login.
        QVERIFY(keys(window, {{"key", "Return"}}));
        QVERIFY(clickAt(frame.topLeft() + kPage + QPoint(165, 202)));
        QVERIFY(lookup->waitForRequests(1, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(allLogs().contains("LoginClient::slotGetProvider"), 10000);
        QTest::qWait(300);
        shoot("domain-refused");
        QCOMPARE(configValue("domain/dns"), QStringLiteral("127.0.0.1"));
        QVERIFY(!allLogs().contains("set dns ip success"));
        QCOMPARE(peer->connectionCount(), 0);

        lookup->setReply("/mobile/getSchoolNameByDomainName",
                         HttpPeer::Reply::json(envelope("{\"schoolName\":\"第一中学\",\"doMainName\":\"localhost\"}")));
        typeInto(window, frame.topLeft() + kPage + QPoint(200, 149), QStringLiteral("127.0.0.1"), false);
        QVERIFY(clickAt(frame.topLeft() + kPage + QPoint(165, 202)));
        QVERIFY(lookup->waitForRequests(2, 10000));
        QTRY_VERIFY_WITH_TIMEOUT(allLogs().contains("set dns ip success"), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(configValue("domain/dns"), QStringLiteral("localhost"), 10000);
        QTest::qWait(300);
        shoot("domain-found");
        QVERIFY(clickAt(frame.topLeft() + kPage + QPoint(161, 202)));
        QTest::qWait(300);
        typeInto(window, frame.topLeft() + kPage + QPoint(160, 92), QStringLiteral("teacher"), false);
        QVERIFY(keys(window, {{"key", "Tab"}, {"type", kRightPassword}, {"key", "Return"}}));
        QVERIFY(peer->waitForType(0, 1, 10000));
        QVERIFY(!findWindow(QStringLiteral("我的课程")).isEmpty());
        QVERIFY(allLogs().contains("localhost"));
        closeClassManager();
    }
};

TUTORA_PRIVATE_NETWORK_MAIN(TstLoginBinary)
#include "tst_loginbinary.moc"
