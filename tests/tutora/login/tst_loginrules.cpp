// The pure rules of the login forms: character sets, host names, web addresses, the picture
// code and the banner description.
#include "login/bannerjson.h"
#include "login/codearea.h"
#include "login/logincharacters.h"
#include "utils/weburl.h"

#include <QtTest>

// QtTest runs each private slot as one test, and a slot named with a _data suffix feeds its rows
// to the slot of the same name without it. The helpers outside the slots are not run as tests.
class TstLoginRules : public QObject
{
    Q_OBJECT

    // The current code, found the way a reader of the picture would: by trying every code.
    static QString codeOf(CodeArea &area)
    {
        // This tries every code from 0000 to 9999 and relies on the code length of four checked in
        // codeFromSeed. For example, i = 7 becomes "0007" through the width 4, base 10 and '0'
        // padding.
        for (int i = 0; i < 10000; ++i) {
            const QString candidate = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
            if (area.checkCode(candidate))
                return candidate;
        }
        // An empty string means no four-digit code passed the check, so callers see size 0 and not
        // a real code.
        return QString();
    }

private slots:
    void alphabets()
    {
        // Letters and digits give 26 + 26 + 10 = 62. The user code alphabet holds one character
        // more, and the "account clean" row shows that '_' is kept by it.
        QCOMPARE(LoginCharacters::userCodeAlphabet.size(), 63);
        QCOMPARE(LoginCharacters::passwordAlphabet.size(), 92);
        QCOMPARE(LoginCharacters::lettersAndDigits.size(), 62);
        // Spaces and both slashes are left out of the password alphabet, which is what the
        // "password slash" row relies on.
        for (const QChar c : {QChar(' '), QChar('/'), QChar('\\')})
            QVERIFY(!LoginCharacters::passwordAlphabet.contains(c));
        // This pins the order of the alphabet's tail, not only which characters it contains.
        QVERIFY(LoginCharacters::passwordAlphabet.endsWith(QStringLiteral("<>,.?")));
    }

    // Each row gives the input, the alphabet, the text left after filtering in place, and whether
    // nothing had to be removed.
    void filter_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("alphabet");
        QTest::addColumn<QString>("kept");
        QTest::addColumn<bool>("clean");
        QTest::newRow("account clean") << "Teacher_01" << LoginCharacters::userCodeAlphabet << "Teacher_01" << true;
        QTest::newRow("account space") << "tea cher" << LoginCharacters::userCodeAlphabet << "teacher" << false;
        QTest::newRow("account sign") << "a@b" << LoginCharacters::userCodeAlphabet << "ab" << false;
        QTest::newRow("password signs") << "p@ss!(x)" << LoginCharacters::passwordAlphabet << "p@ss!(x)" << true;
        QTest::newRow("password slash") << "a/b\\c d" << LoginCharacters::passwordAlphabet << "abcd" << false;
        // The full-width letter is a different code point from the ASCII 'a', so it is dropped
        // even though it looks the same.
        QTest::newRow("full-width letter") << QStringLiteral("ａb") << LoginCharacters::passwordAlphabet << "b" << false;
        QTest::newRow("new password sign") << "abc_1" << LoginCharacters::lettersAndDigits << "abc1" << false;
        QTest::newRow("mobile dash") << "138-0000" << LoginCharacters::digits << "1380000" << false;
        // Empty input counts as clean and stays empty.
        QTest::newRow("empty") << "" << LoginCharacters::digits << "" << true;
    }

    void filter()
    {
        QFETCH(QString, text);
        QFETCH(QString, alphabet);
        QFETCH(QString, kept);
        QFETCH(bool, clean);
        // filter edits text through its reference and returns whether it was clean already. The
        // next line checks the edited text, so this call must come first.
        QCOMPARE(LoginCharacters::filter(text, alphabet), clean);
        QCOMPARE(text, kept);
    }

    // Bare names, a trailing root dot, IPv4 and IPv6 addresses pass. A port, path, scheme, user,
    // query, whitespace, markup or leading hyphen fails.
    void hostNames_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("valid");
        QTest::newRow("name") << "school.example.com" << true;
        QTest::newRow("root dot") << "school.example.com." << true;
        QTest::newRow("hyphen") << "my-school.cn" << true;
        QTest::newRow("address") << "10.1.2.3" << true;
        QTest::newRow("ipv6") << "::1" << true;
        QTest::newRow("localhost") << "localhost" << true;
        QTest::newRow("empty") << "" << false;
        QTest::newRow("port") << "school.cn:80" << false;
        QTest::newRow("path") << "school.cn/x" << false;
        QTest::newRow("scheme") << "http://school.cn" << false;
        QTest::newRow("space") << "school .cn" << false;
        QTest::newRow("user") << "a@school.cn" << false;
        QTest::newRow("query") << "school.cn?x=1" << false;
        QTest::newRow("leading hyphen") << "-school.cn" << false;
        QTest::newRow("empty label") << "school..cn" << false;
        // A 64-character label is one more than the 63 a DNS label may hold.
        QTest::newRow("long label") << QString(64, QLatin1Char('a')) + ".cn" << false;
        QTest::newRow("too long") << QString(250, QLatin1Char('a')).replace(60, 1, ".").replace(120, 1, ".").replace(180, 1, ".") + ".cn" << false;
        QTest::newRow("markup") << "<b>x</b>" << false;
        QTest::newRow("newline") << "school.cn\n" << false;
        // The zone suffix after '%' is rejected, although the plain "::1" passes.
        QTest::newRow("scoped address") << "fe80::1%eth0" << false;
    }

    void hostNames()
    {
        QFETCH(QString, host);
        QFETCH(bool, valid);
        QCOMPARE(HostName::isValid(host), valid);
    }

    // Only http and https with a host count as web addresses. The "HTTPS" row shows that the
    // scheme compare ignores case.
    void webAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("web");
        QTest::newRow("http") << "http://a.cn/x.jpg" << true;
        QTest::newRow("https") << "HTTPS://a.cn/" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("no host") << "http:///x" << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << false;
        QTest::newRow("ftp") << "ftp://a.cn/x" << false;
        QTest::newRow("relative") << "/x.jpg" << false;
        QTest::newRow("screen") << "screen://" << false;
    }

    void webAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, web);
        QCOMPARE(WebUrl::isWeb(QUrl(url)), web);
        // open must refuse every address that isWeb rejects and return false without opening
        // anything.
        if (!web)
            QVERIFY(!WebUrl::open(QUrl(url)));
    }

    // One seed, one code and one picture; the code is four digits checked exactly.
    void codeFromSeed()
    {
        CodeArea a;
        CodeArea b;
        // Both areas have the same size, so their grabbed images can be compared pixel for pixel.
        a.resize(110, 40);
        b.resize(110, 40);
        QCOMPARE(a.codeLength(), 4);
        // The same seed on two separate areas must give the same code and the same picture.
        a.refresh(12345);
        b.refresh(12345);
        const QString code = codeOf(a);
        QCOMPARE(code.size(), 4);
        QVERIFY(b.checkCode(code));
        QCOMPARE(a.grab().toImage(), b.grab().toImage());
        // The picture stays as painted until a new code.
        QCOMPARE(a.grab().toImage(), b.grab().toImage());
        // A prefix and a longer string both fail, so the check needs exactly four characters.
        QVERIFY(!a.checkCode(code.left(3)));
        QVERIFY(!a.checkCode(code + "0"));
        QString reversed = code;
        std::reverse(reversed.begin(), reversed.end());
        // A code such as "1221" reads the same reversed, so it is only checked when the reversed
        // string differs.
        if (reversed != code)
            QVERIFY(!a.checkCode(reversed));
        // The seed repeats each minute: second x 1000 + millisecond.
        const quint32 seed = CodeArea::seedNow();
        // The highest value is 59 × 1000 + 999 = 59999, so every seed stays below 60000.
        QVERIFY(seed < 60000);
        // Different seeds give different codes in nearly all cases.
        int differing = 0;
        // The seeds run 0, 997, … 18943, and at most 2 of these 20 codes may equal the code of
        // seed 12345.
        for (quint32 s = 0; s < 20; ++s) {
            b.refresh(s * 997);
            differing += codeOf(b) != code ? 1 : 0;
        }
        QVERIFY(differing >= 18);
    }

    // A new code first painted in a corner only (a partial expose) is still drawn whole.
    void partialFirstPaintDrawsTheWholeCode()
    {
        CodeArea a;
        CodeArea b;
        a.resize(110, 40);
        b.resize(110, 40);
        a.refresh(4242);
        b.refresh(4242);
        QImage corner(110, 40, QImage::Format_ARGB32);
        // Area a is painted only in the corner region first, while b never is. Equal grabs
        // afterwards show that the partial first paint did not leave a truncated code.
        a.render(&corner, QPoint(), QRegion(0, 0, 30, 20));
        QCOMPARE(a.grab().toImage(), b.grab().toImage());
    }

    // A left click draws a new code; a right click does not.
    void clicksOnPicture()
    {
        CodeArea area;
        area.resize(110, 40);
        area.refresh(777);
        const QString first = codeOf(area);
        // QTest::mouseClick clicks at the widget's centre when no position is given.
        QTest::mouseClick(&area, Qt::RightButton);
        QCOMPARE(codeOf(area), first);
        // Codes drawn at different milliseconds: a few clicks surely change it.
        bool changed = false;
        for (int i = 0; i < 5 && !changed; ++i) {
            // Waiting 3 ms moves each left click to a later millisecond. The loop stops at the
            // first click that changes the code, after five at most.
            QTest::qWait(3);
            QTest::mouseClick(&area, Qt::LeftButton);
            changed = codeOf(area) != first;
        }
        QVERIFY(changed);
    }

    void bannerJson_data()
    {
        QTest::addColumn<QByteArray>("json");
        QTest::addColumn<int>("id");
        QTest::addColumn<QString>("image");
        QTest::addColumn<QString>("link");
        QTest::addColumn<bool>("valid");
        QTest::newRow("full") << QByteArray("{\"result\":[{\"id\":7,\"img\":\"http://a/7.jpg\",\"link\":\"http://a/7\"}]}") << 7
                              << "http://a/7.jpg" << "http://a/7" << true;
        // Only the first element of result is read, and the second, incomplete one is ignored.
        QTest::newRow("only first") << QByteArray("{\"result\":[{\"id\":1,\"img\":\"i\",\"link\":\"l\"},{\"id\":2}]}") << 1 << "i"
                                    << "l" << true;
        // A string id reads as -1 and makes the banner invalid, while the image and link are still
        // taken.
        QTest::newRow("id as text") << QByteArray("{\"result\":[{\"id\":\"7\",\"img\":\"i\",\"link\":\"l\"}]}") << -1 << "i" << "l"
                                    << false;
        // A fractional id reads as 0 and still counts as valid.
        QTest::newRow("fraction") << QByteArray("{\"result\":[{\"id\":7.5,\"img\":\"i\",\"link\":\"l\"}]}") << 0 << "i" << "l"
                                  << true;
        // A missing link alone makes the banner invalid.
        QTest::newRow("no link") << QByteArray("{\"result\":[{\"id\":3,\"img\":\"i\"}]}") << 3 << "i" << "" << false;
        QTest::newRow("element no object") << QByteArray("{\"result\":[5]}") << -1 << "" << "" << false;
        QTest::newRow("no array") << QByteArray("{\"result\":{}}") << -1 << "" << "" << false;
        QTest::newRow("no json") << QByteArray("<html>") << -1 << "" << "" << false;
        QTest::newRow("array") << QByteArray("[]") << -1 << "" << "" << false;
    }

    void bannerJson()
    {
        QFETCH(QByteArray, json);
        QFETCH(int, id);
        QFETCH(QString, image);
        QFETCH(QString, link);
        QFETCH(bool, valid);
        BannerJson banner;
        banner.parse(json);
        // The fields are read by name through property(), so these names must match what
        // BannerJson exposes.
        QCOMPARE(banner.property("id").toInt(), id);
        QCOMPARE(banner.property("image").toString(), image);
        QCOMPARE(banner.property("link").toString(), link);
        QCOMPARE(banner.isValid(), valid);
        // A copy must compare equal, and changing only its link must make it differ, so the link
        // takes part in operator!=.
        BannerJson copy(banner);
        QVERIFY(!(copy != banner));
        copy.setLink(QStringLiteral("other"));
        QVERIFY(copy != banner);
    }
};

// QTEST_MAIN supplies main, which runs every private slot in order, each _data slot feeding the
// rows of its partner.
QTEST_MAIN(TstLoginRules)
#include "tst_loginrules.moc"
