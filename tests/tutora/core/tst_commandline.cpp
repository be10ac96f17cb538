/*
 * Tests command-line handling in two ways. endpoints and endingOptions run a separate probe
 * program with the arguments and read what it prints. answeredBeforeTheGuiApplication calls
 * CommandLineManager::asksForHelpOrVersion directly. For endpoints, the probe prints one key=value
 * line per endpoint setting; these lines are gathered into a Table and compared with the expected
 * one, which is built from kDefaults through with(). A row may first write a config.ini holding
 * domain/dns into a fresh home and give its folder to the probe through PROBE_SETTINGS_DIR; the
 * file is read again after the run.
 */
#include "commandlinemanager.h"
#include "testenv.h"

#include <QDir>
#include <QProcess>
#include <QSettings>
#include <QTest>

using Table = QMap<QString, QString>;
// Registers the map type so it can be a QTest data column and be compared with QCOMPARE.
Q_DECLARE_METATYPE(Table)

class TestCommandLine : public QObject
{
    Q_OBJECT

private slots:
    void endpoints_data();
    void endpoints();
    void endingOptions_data();
    void endingOptions();
    void answeredBeforeTheGuiApplication_data();
    void answeredBeforeTheGuiApplication();
};

namespace {

// The table expected with no option and no config.ini; every value is text because it is compared
// with the probe's printed output.
const Table kDefaults = {
    {"socketHost", "127.0.0.1"}, {"socketPort", "34126"}, {"fileHost", "127.0.0.1"},
    {"filePort", "34127"},       {"crashHost", "127.0.0.1"}, {"crashPort", "11111"},
    {"httpHost", "127.0.0.1"},   {"httpPort", "80"},         {"autoRecord", "true"},
};

// The table is taken by value, so kDefaults stays unchanged; each key in changes overwrites or
// adds one entry. For example, with(kDefaults, {{"httpPort", "81"}}) is kDefaults with httpPort
// "81" and the other eight entries as they were.
Table with(Table table, const Table &changes)
{
    for (auto it = changes.begin(); it != changes.end(); ++it)
        table[it.key()] = it.value();
    return table;
}

QString probePath()
{
    // The probe is expected in the same folder as this test binary.
    return QCoreApplication::applicationDirPath() + "/cmdline_probe";
}

} // namespace

void TestCommandLine::endpoints_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("dns");   // "-" for no config.ini at all
    QTest::addColumn<Table>("expected");
    // "-" skips reading config.ini after the run.
    QTest::addColumn<QString>("dnsAfter");

    QTest::newRow("defaults") << QStringList() << "-" << kDefaults << "-";
    QTest::newRow("every option")
        << QStringList{"--host-socket-addr", "10.1.1.1", "--host-socket-port", "4000",
                       "--host-file-addr", "files.local", "--host-file-port", "4001",
                       "--host-crash-addr", "crash.local", "--host-crash-port", "4002",
                       "--host-http-addr", "api.local", "--host-http-port", "8080",
                       "--disable-auto-record", "--debug"}
        << "-"
        << Table{{"socketHost", "10.1.1.1"}, {"socketPort", "4000"}, {"fileHost", "files.local"},
                 {"filePort", "4001"}, {"crashHost", "crash.local"}, {"crashPort", "4002"},
                 {"httpHost", "api.local"}, {"httpPort", "8080"}, {"autoRecord", "false"}}
        << "-";
    // A single dash and the name=value form are accepted as well as "--name value".
    QTest::newRow("one dash, = form")
        << QStringList{"-disable-auto-record", "-host-http-port=81"} << "-"
        << with(kDefaults, {{"autoRecord", "false"}, {"httpPort", "81"}}) << "-";
    QTest::newRow("given twice: the last wins")
        << QStringList{"--host-socket-port", "1", "--host-socket-port", "2"} << "-"
        << with(kDefaults, {{"socketPort", "2"}}) << "-";
    // A port is passed through as text with no numeric check.
    QTest::newRow("ports unchecked")
        << QStringList{"--host-socket-port", "abc"} << "-"
        << with(kDefaults, {{"socketPort", "abc"}}) << "-";
    // A non-empty domain replaces the three hosts after the options, never a port or the
    // crash host.
    QTest::newRow("domain beats options")
        << QStringList{"--host-socket-addr", "10.1.1.1", "--host-http-addr", "api.local",
                       "--host-file-addr", "files.local", "--host-socket-port", "4000",
                       "--host-crash-addr", "crash.local"}
        << "school.example.cn"
        << with(kDefaults, {{"socketHost", "school.example.cn"}, {"httpHost", "school.example.cn"},
                            {"fileHost", "school.example.cn"}, {"socketPort", "4000"},
                            {"crashHost", "crash.local"}})
        << "school.example.cn";
    // An empty domain receives the socket host, so it holds from the next start on.
    QTest::newRow("empty domain is written")
        << QStringList{"--host-socket-addr", "10.2.2.2", "--host-http-addr", "api.local"} << ""
        << with(kDefaults, {{"socketHost", "10.2.2.2"}, {"httpHost", "api.local"}}) << "10.2.2.2";
}

void TestCommandLine::endpoints()
{
    QFETCH(QStringList, args);
    QFETCH(QString, dns);
    QFETCH(Table, expected);
    QFETCH(QString, dnsAfter);

    // A new home for each row, so a config.ini written by an earlier row cannot be read by a later
    // one.
    const QString home = TestEnv::freshHome();
    QProcess probe;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    const QString folder = home + "/settings";
    // PROBE_SETTINGS_DIR is set only when a config.ini is written.
    if (dns != "-") {
        QVERIFY(QDir().mkpath(folder));
        QSettings settings(folder + "/config.ini", QSettings::IniFormat);
        settings.setValue("domain/dns", dns);
        // Flushes the file to disk before the probe starts and reads it.
        settings.sync();
        env.insert("PROBE_SETTINGS_DIR", folder);
    }
    probe.setProcessEnvironment(env);
    probe.start(probePath(), args);
    // Waits at most 20 s; a probe that does not finish fails the row.
    QVERIFY(probe.waitForFinished(20000));
    QCOMPARE(probe.exitCode(), 0);
    Table table;
    const QList<QByteArray> lines = probe.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        // eq > 0 drops lines with no '=' (indexOf gives -1) and lines that start with '='; the
        // value keeps everything after the first '='.
        const int eq = line.indexOf('=');
        if (eq > 0)
            table.insert(QString::fromUtf8(line.left(eq)), QString::fromUtf8(line.mid(eq + 1)));
    }
    // Comparing whole maps makes any extra or missing key fail the row, not only a wrong value.
    QCOMPARE(table, expected);
    if (dnsAfter != "-") {
        // A new QSettings reads the file as the probe left it.
        QSettings settings(folder + "/config.ini", QSettings::IniFormat);
        QCOMPARE(settings.value("domain/dns").toString(), dnsAfter);
    }
}

void TestCommandLine::endingOptions_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("exitCode");
    QTest::addColumn<QString>("stdoutHas");
    QTest::addColumn<QString>("stderrHas");

    // These options end the run inside the option step; an empty expected text always matches, so
    // the row then checks only the other stream.
    QTest::newRow("version") << QStringList{"--version"} << 0 << "Tutora 2.1.0" << "";
    QTest::newRow("version, one dash") << QStringList{"-version"} << 0 << "Tutora 2.1.0" << "";
    QTest::newRow("help") << QStringList{"--help"} << 0 << "--host-socket-addr <host>" << "";
    QTest::newRow("unknown option") << QStringList{"--no-such-option"} << 1 << ""
                                    << "Unknown option 'no-such-option'";
    QTest::newRow("missing value") << QStringList{"--host-http-port"} << 1 << ""
                                   << "Missing value after '--host-http-port'";
}

void TestCommandLine::endingOptions()
{
    QFETCH(QStringList, args);
    QFETCH(int, exitCode);
    QFETCH(QString, stdoutHas);
    QFETCH(QString, stderrHas);

    QProcess probe;
    probe.start(probePath(), args);
    QVERIFY(probe.waitForFinished(20000));
    // Tells a normal exit with a code apart from a crash, where the exit code has no meaning.
    QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
    QCOMPARE(probe.exitCode(), exitCode);
    const QString out = QString::fromUtf8(probe.readAllStandardOutput());
    const QString err = QString::fromUtf8(probe.readAllStandardError());
    // The process ended inside the option step: the table was never printed.
    QVERIFY(!out.contains("socketHost="));
    // The output is printed on failure to show what was actually written.
    QVERIFY2(out.contains(stdoutHas), qPrintable(out));
    QVERIFY2(err.contains(stderrHas), qPrintable(err));
}

void TestCommandLine::answeredBeforeTheGuiApplication_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("answered");

    QTest::newRow("help") << QStringList{"--help"} << true;
    QTest::newRow("-h") << QStringList{"-h"} << true;
    QTest::newRow("help, one dash") << QStringList{"-help"} << true;
    QTest::newRow("version, one dash") << QStringList{"-version"} << true;
    // -v still counts when it comes after endpoint options that take values.
    QTest::newRow("-v after endpoints") << QStringList{"--host-socket-port", "1", "--debug", "-v"} << true;
    QTest::newRow("help and the toolkit's help") << QStringList{"--help-all", "--help"} << true;
    QTest::newRow("no option") << QStringList() << false;
    QTest::newRow("endpoints alone") << QStringList{"--host-socket-addr", "10.1.1.1"} << false;
    // The toolkit's options would show in this help only as the GUI application has them.
    QTest::newRow("the toolkit's help") << QStringList{"--help-all"} << false;
    // An unknown option may be the toolkit's, which the GUI application takes out first.
    QTest::newRow("toolkit option before help") << QStringList{"-platform", "offscreen", "--help"} << false;
    // Any unknown option before help or version makes the answer false.
    QTest::newRow("unknown option") << QStringList{"--no-such-option", "--version"} << false;
    // "-style --help" is the GUI application's style option with its value: the address then
    // lacks one.
    QTest::newRow("dash value") << QStringList{"--host-socket-addr", "-style", "--help"} << false;
    // A missing value after the last option rejects the whole line, even after --version.
    QTest::newRow("missing value") << QStringList{"--version", "--host-http-port"} << false;
}

void TestCommandLine::answeredBeforeTheGuiApplication()
{
    QFETCH(QStringList, args);
    QFETCH(bool, answered);
    // The program name is put first, as it would be in argv; the call is static and needs no
    // process.
    QCOMPARE(CommandLineManager::asksForHelpOrVersion(QStringList{"Tutora"} + args), answered);
}

QTEST_GUILESS_MAIN(TestCommandLine)
#include "tst_commandline.moc"
