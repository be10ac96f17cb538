// The system check: its judgements at their boundaries, the figures read from fixture files
// in place of the kernel's, and the rows of the page with their summary.
#include "class/devicesetview.h"
#include "class/systemcheckrules.h"
#include "platform/systeminfo.h"
#include "utils/globalvalues.h"
#include "class/deviceinfolabel.h"

#include <QLabel>
#include <QDir>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestSystemCheck : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void wordSize_data();
    void wordSize();
    void thresholds_data();
    void thresholds();
    void identifierFromCpuInfo_data();
    void identifierFromCpuInfo();
    void namesAndMemory();
    void processorLoadOverIntervals();
    void thisMachineReadsAsItself();
    void pageRowsAndSummary();

private:
    void write(const QString &name, const QByteArray &text);
    SystemInfoPaths fixturePaths() const;

    // One folder serves the whole run, and each fixture file keeps the last text written to it
    // until a later test overwrites it.
    QTemporaryDir dir;
};

namespace {

// Builds a cpuinfo text with two processor blocks. The second block carries only the vendor Other,
// so the expected identifiers, which name the first block's vendor, show that the first block is
// the one read.
QByteArray cpuInfo(const QByteArray &vendor, const QByteArray &family, const QByteArray &model,
                   const QByteArray &stepping, const QByteArray &flags)
{
    return "processor\t: 0\nvendor_id\t: " + vendor + "\ncpu family\t: " + family + "\nmodel\t\t: " + model
           + "\nmodel name\t: Test CPU @ 2.00GHz\nstepping\t: " + stepping + "\nflags\t\t: " + flags
           + "\n\nprocessor\t: 1\nvendor_id\t: Other\n";
}

// Fills the aggregate cpu line as user, nice (0), system, idle; with no earlier sample,
// statLine(1000, 500, 8500) reads as 1500 busy of 10000, which is 15%.
QByteArray statLine(quint64 user, quint64 system, quint64 idle)
{
    return QStringLiteral("cpu  %1 0 %2 %3 0 0 0 0 0 0\ncpu0 1 2 3 4\n").arg(user).arg(system).arg(idle).toLatin1();
}

} // namespace

void TestSystemCheck::initTestCase()
{
    QVERIFY(dir.isValid());
    QDir::setCurrent(dir.path());
}

void TestSystemCheck::write(const QString &name, const QByteArray &text)
{
    QFile file(dir.filePath(name));
    QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
}

// Points all four readers into the temporary folder, so a fixture not yet written there is a
// missing file, the case namesAndMemory checks at its end.
SystemInfoPaths TestSystemCheck::fixturePaths() const
{
    SystemInfoPaths paths;
    paths.osRelease = dir.filePath("os-release");
    paths.cpuInfo = dir.filePath("cpuinfo");
    paths.stat = dir.filePath("stat");
    paths.memInfo = dir.filePath("meminfo");
    return paths;
}

// An identifier holding 86 reads as 32位 even when it also holds 64. One with neither comes back
// unchanged, and the empty identifier stays empty.
void TestSystemCheck::wordSize_data()
{
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("word");
    QTest::newRow("Intel64") << "Intel64 Family 6 Model 60 Stepping 3, GenuineIntel" << "64位";
    QTest::newRow("x86") << "x86 Family 6 Model 15 Stepping 11, GenuineIntel" << "32位";
    QTest::newRow("both: 86 first") << "AMD64 Family 23 Model 86 Stepping 1, AuthenticAMD" << "32位";
    QTest::newRow("neither") << "ARMv7 Processor" << "ARMv7 Processor";
    QTest::newRow("empty") << "" << "";
}

void TestSystemCheck::wordSize()
{
    QFETCH(QString, identifier);
    QFETCH(QString, word);
    QCOMPARE(SystemCheckRules::wordSize(identifier), word);
}

// Each status is computed here, in the data function, so thresholds only compares. Every pair sits
// on a boundary: processor and memory pass at 79 and fail at 80.
void TestSystemCheck::thresholds_data()
{
    QTest::addColumn<QString>("status");
    QTest::addColumn<QString>("expected");
    // Half of this is 536870912 bytes. Free space of exactly that fails, one byte more passes, and
    // 0 fails too.
    const qint64 gb = 1024LL * 1024 * 1024;
    QTest::newRow("cpu 79") << SystemCheckRules::processorStatus(79) << "正常";
    QTest::newRow("cpu 80") << SystemCheckRules::processorStatus(80) << "处理器占用过高";
    QTest::newRow("memory 79") << SystemCheckRules::memoryStatus(79) << "正常";
    QTest::newRow("memory 80") << SystemCheckRules::memoryStatus(80) << "内存占用过高";
    QTest::newRow("disk exactly 0.5 GB") << SystemCheckRules::diskStatus(gb / 2) << "硬盘剩余过小";
    QTest::newRow("disk 0.5 GB + 1 byte") << SystemCheckRules::diskStatus(gb / 2 + 1) << "正常";
    QTest::newRow("disk unreadable") << SystemCheckRules::diskStatus(0) << "硬盘剩余过小";
    // Latency up to 1000 is written as N ms and above that as 超时. networkStatus judges that text,
    // and the 5 MS row shows the unit must be the lower-case ms.
    QTest::newRow("latency 1000") << SystemCheckRules::latencyText(1000) << "1000 ms";
    QTest::newRow("latency 1001") << SystemCheckRules::latencyText(1001) << "超时";
    QTest::newRow("network 1000 ms") << SystemCheckRules::networkStatus("1000 ms") << "正常";
    QTest::newRow("network timeout") << SystemCheckRules::networkStatus("超时") << "网络异常";
    QTest::newRow("network MS is not ms") << SystemCheckRules::networkStatus("5 MS") << "网络异常";
}

void TestSystemCheck::thresholds()
{
    QFETCH(QString, status);
    QFETCH(QString, expected);
    QCOMPARE(status, expected);
}

// The prefix follows the vendor and the lm flag: Intel64 or AMD64 with lm, x86 without. In these
// rows each family, model or stepping field holding 86 is dropped, so wordSize still reads 64位.
void TestSystemCheck::identifierFromCpuInfo_data()
{
    QTest::addColumn<QByteArray>("cpuinfo");
    QTest::addColumn<QString>("identifier");
    QTest::addColumn<QString>("word");
    QTest::newRow("intel 64-bit") << cpuInfo("GenuineIntel", "6", "60", "3", "fpu lm sse")
                                  << "Intel64 Family 6 Model 60 Stepping 3, GenuineIntel" << "64位";
    QTest::newRow("amd 64-bit") << cpuInfo("AuthenticAMD", "23", "49", "0", "fpu sse lm")
                                << "AMD64 Family 23 Model 49 Stepping 0, AuthenticAMD" << "64位";
    // Model 86 and 186 exist; a 64-bit machine must still read as 64-bit.
    QTest::newRow("64-bit with model 86") << cpuInfo("GenuineIntel", "6", "86", "3", "lm")
                                          << "Intel64 Family 6 Stepping 3, GenuineIntel" << "64位";
    // Family 186 and stepping 86 both go, leaving only Model 1 beside the vendor.
    QTest::newRow("64-bit with 186 and 86") << cpuInfo("AuthenticAMD", "186", "1", "86", "lm")
                                            << "AMD64 Model 1, AuthenticAMD" << "64位";
    QTest::newRow("32-bit") << cpuInfo("GenuineIntel", "6", "15", "11", "fpu sse")
                            << "x86 Family 6 Model 15 Stepping 11, GenuineIntel" << "32位";
}

void TestSystemCheck::identifierFromCpuInfo()
{
    QFETCH(QByteArray, cpuinfo);
    QFETCH(QString, identifier);
    QFETCH(QString, word);
    write("cpuinfo", cpuinfo);
    setSystemInfoPaths(fixturePaths());
    QCOMPARE(getCpuIdentifier(), identifier);
    QCOMPARE(SystemCheckRules::wordSize(getCpuIdentifier()), word);
    QCOMPARE(getCpuName(), QStringLiteral("Test CPU @ 2.00GHz"));
}

void TestSystemCheck::namesAndMemory()
{
    write("os-release", "NAME=\"Debian GNU/Linux\"\nPRETTY_NAME=\"Debian GNU/Linux 12 (bookworm)\"\nID=debian\n");
    // MemFree differs from MemAvailable, and the figures below match MemAvailable.
    write("meminfo", "MemTotal:        8272896 kB\nMemFree:          100000 kB\nMemAvailable:    3365821 kB\n");
    setSystemInfoPaths(fixturePaths());
    QCOMPARE(getSystemName(), QStringLiteral("Debian GNU/Linux 12 (bookworm)"));
    quint64 available = 0;
    quint64 total = 0;
    int load = -1;
    // The total of 8272896 kB over 1048576 is 7.89 GB, and the available 3365821 kB is 3.21 GB.
    // The load is the used share: (8272896 − 3365821) / 8272896 = 59.3%, shown as 59.
    QCOMPARE(getMemoryInfoText(available, total, load), QStringLiteral("3.21/7.89 GB (59%)"));
    QCOMPARE(total, 8272896ULL * 1024);
    QCOMPARE(available, 3365821ULL * 1024);
    QCOMPARE(load, 59);

    // Only NAME; then no file at all.
    write("os-release", "NAME=Debian\n");
    // The rewritten file is read without setting the paths again, so the name is not kept between
    // calls. With no PRETTY_NAME, the bare NAME value serves.
    QCOMPARE(getSystemName(), QStringLiteral("Debian"));
    SystemInfoPaths missing = fixturePaths();
    missing.osRelease = dir.filePath("absent");
    missing.memInfo = dir.filePath("absent");
    setSystemInfoPaths(missing);
    QCOMPARE(getSystemName(), QString());
    // With no meminfo every figure is zero, and the load reads 0 over a total of 0.
    QCOMPARE(getMemoryInfoText(available, total, load), QStringLiteral("0.00/0.00 GB (0%)"));
    QCOMPARE(load, 0);
}

// getCpuUsage keeps its last sample and its last figure between calls, so these steps depend on
// their order. Each result is the busy share of the change since the previous readable sample.
void TestSystemCheck::processorLoadOverIntervals()
{
    write("stat", statLine(1000, 500, 8500));
    setSystemInfoPaths(fixturePaths());
    QCOMPARE(getCpuUsage(), qint64(15)); // against zero times: 1500 busy of 10000
    write("stat", statLine(1100, 600, 8800)); // +200 busy, +300 idle
    // Since the previous sample, 100 more user and 100 more system time make 200 busy of 500 in
    // all, which is 40%.
    QCOMPARE(getCpuUsage(), qint64(40));
    // No time passed: the previous figure stays (no division by zero, no drop to 0).
    QCOMPARE(getCpuUsage(), qint64(40));
    write("stat", "garbage\n");
    // The unparsable file keeps the sample as well as the figure. The next step, which only adds
    // 1000 idle to 1100, 600, 8800, reads as 0% busy.
    QCOMPARE(getCpuUsage(), qint64(40));
    write("stat", statLine(1100, 600, 9800)); // idle only
    QCOMPARE(getCpuUsage(), qint64(0));
}

void TestSystemCheck::thisMachineReadsAsItself()
{
    // A default SystemInfoPaths returns the readers to the machine's own figures. Only sanity
    // bounds are checked, and the word size only where Qt reports a 64-bit architecture.
    setSystemInfoPaths(SystemInfoPaths());
    const QString identifier = getCpuIdentifier();
    QVERIFY(!identifier.isEmpty());
    if (QSysInfo::currentCpuArchitecture().contains(QLatin1String("64")))
        QCOMPARE(SystemCheckRules::wordSize(identifier), QStringLiteral("64位"));
    quint64 available = 0;
    quint64 total = 0;
    int load = -1;
    getMemoryInfoText(available, total, load);
    QVERIFY(total > 0 && available <= total && load >= 0 && load <= 100);
}

// The view is never shown. slotRefreshTimeout fills the rows from the fixtures, and each later
// change is checked after another refresh.
void TestSystemCheck::pageRowsAndSummary()
{
    write("os-release", "PRETTY_NAME=\"Test OS 1\"\n");
    write("cpuinfo", cpuInfo("GenuineIntel", "6", "60", "3", "lm"));
    write("meminfo", "MemTotal: 1000000 kB\nMemAvailable: 500000 kB\n");
    write("stat", statLine(100, 100, 9800));
    setSystemInfoPaths(fixturePaths());
    auto view = std::make_unique<DeviceSetView>();
    const DeviceSetViewForm &ui = view->form();
    view->slotRefreshTimeout(); // the system page is the refreshed one, even behind the tip page
    QCOMPARE(ui.productWidget->infoLabel()->text(), QStringLiteral("Test OS 1 64位"));
    // The fixture's stat line holds 200 busy of 10000, matching the 2% shown.
    QCOMPARE(ui.processorWidget->infoLabel()->text(), QStringLiteral("Test CPU @ 2.00GHz 2%"));
    // 1000000 kB is 0.95 GB and 500000 kB is 0.48 GB, with half in use.
    QCOMPARE(ui.memoryWidget->infoLabel()->text(), QStringLiteral("0.48/0.95 GB (50%)"));
    QCOMPARE(ui.networkWidget->infoLabel()->text(), QStringLiteral("延迟 0 ms"));
    QVERIFY(ui.diskWidget->infoLabel()->text().startsWith(QStringLiteral("当前磁盘 ")));
    QCOMPARE(ui.result1Widget->infoLabel()->text(), QStringLiteral("系统资源正常"));
    QCOMPARE(ui.result1Widget->statusLabel()->text(), QStringLiteral("通过"));
    QCOMPARE(ui.systemLeftButton->property("pass").toString(), QStringLiteral("1"));

    // Memory at 80 % fails its row and the summary; the processor row still passes.
    write("meminfo", "MemTotal: 1000000 kB\nMemAvailable: 200000 kB\n");
    view->slotRefreshTimeout();
    QCOMPARE(ui.memoryWidget->statusLabel()->text(), QStringLiteral("内存占用过高"));
    QCOMPARE(ui.memoryWidget->statusLabel()->palette().color(QPalette::WindowText), QColor(QStringLiteral("#da545c")));
    QCOMPARE(ui.processorWidget->statusLabel()->text(), QStringLiteral("正常"));
    QCOMPARE(ui.result1Widget->infoLabel()->text(), QStringLiteral("系统资源异常"));
    QCOMPARE(ui.result1Widget->statusLabel()->text(), QStringLiteral("不通过"));
    QCOMPARE(ui.systemLeftButton->property("pass").toString(), QStringLiteral("0"));

    // The heartbeat: 1000 ms passes, 1001 ms fails the network row; a lost link says "超时".
    write("meminfo", "MemTotal: 1000000 kB\nMemAvailable: 500000 kB\n");
    // Memory is back at 50%, so from here only the latency decides the summary.
    view->slotSocketElapsed(1000);
    view->slotRefreshTimeout();
    QCOMPARE(ui.networkWidget->infoLabel()->text(), QStringLiteral("延迟 1000 ms"));
    QCOMPARE(ui.result1Widget->statusLabel()->text(), QStringLiteral("通过"));
    view->slotSocketElapsed(1001);
    view->slotRefreshTimeout();
    QCOMPARE(ui.networkWidget->infoLabel()->text(), QStringLiteral("延迟 超时"));
    QCOMPARE(ui.networkWidget->statusLabel()->text(), QStringLiteral("网络异常"));
    QCOMPARE(ui.result1Widget->statusLabel()->text(), QStringLiteral("不通过"));
    view->slotSocketElapsed(20);
    // After a state change of false, the 20 ms figure passes again.
    view->slotSocketStateChange(false, QString());
    view->slotRefreshTimeout();
    QCOMPARE(ui.result1Widget->statusLabel()->text(), QStringLiteral("通过"));
    // A state change of true makes the latency read 超时, although the last elapsed time reported
    // was 20.
    view->slotSocketStateChange(true, QString());
    view->slotRefreshTimeout();
    QCOMPARE(ui.networkWidget->infoLabel()->text(), QStringLiteral("延迟 超时"));
}

QTEST_MAIN(TestSystemCheck)
#include "tst_systemcheck.moc"
