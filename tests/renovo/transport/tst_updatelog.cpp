/*
 * Tests the update log's free functions, which append to updatelog.txt in the current working
 * folder only while logging is enabled. init makes a fresh temporary folder and changes into it.
 * cleanup switches logging off, returns to the old folder and deletes the temporary one, so each
 * test starts disabled with no log file. The tests cover writing nothing when off, the layout of
 * timestamped entries, appending to an existing file and whole items under concurrent writes.
 */
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>
#include <vector>

#include "updatelog.h"

class TestUpdateLog : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void offWritesNothing();
    void entriesInFormat();
    void appendsAcrossRuns();
    void itemsFromThreadsStayWhole();

private:
    QByteArray logContent() const;
    // Created in init and deleted in cleanup, giving each test its own empty folder.
    QTemporaryDir *m_dir = nullptr;
    QString m_oldCwd;
};

void TestUpdateLog::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_oldCwd = QDir::currentPath();
    // The log goes to the working folder.
    QVERIFY(QDir::setCurrent(m_dir->path()));
}

void TestUpdateLog::cleanup()
{
    // Switched off before the folder is left and deleted, so the next test starts with logging
    // disabled.
    setLogEnabled(false);
    QDir::setCurrent(m_oldCwd);
    delete m_dir;
    m_dir = nullptr;
}

QByteArray TestUpdateLog::logContent() const
{
    QFile file(m_dir->filePath("updatelog.txt"));
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

void TestUpdateLog::offWritesNothing()
{
    // Calls each kind of log function while disabled; none may create the file.
    setLogEnabled(false);
    QVERIFY(!logEnabled());
    logTime();
    logText("can't download xml");
    logString("xml version:  ");
    logInt(3);
    logInt64(1LL << 40);
    logChar('\n');
    QVERIFY(!QFile::exists(m_dir->filePath("updatelog.txt")));
}

void TestUpdateLog::entriesInFormat()
{
    setLogEnabled(true);
    logTime();
    logText("Infor:onXmldownloadFinsh:");
    logInt(0);
    logChar('\n');
    logTime();
    logString("  total files size:  ");
    // Above the 32-bit range, so the full 64-bit value must appear in the entry.
    logInt64(5000000000LL);
    logChar('\n');
    logTime();
    logText("finsh!");
    logInt(-1);
    logChar('\n');

    const QString text = QString::fromLocal8Bit(logContent());
    // Each entry is the stamp, then the text unchanged, then the number with no separator, as in
    // "finsh!-1", then the newline.
    const QRegularExpression entry(
        QStringLiteral("^\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\]:"
                       "Infor:onXmldownloadFinsh:0\\n"
                       "\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\]:  total files size:  5000000000\\n"
                       "\\[\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\]:finsh!-1\\n$"));
    QVERIFY2(entry.match(text).hasMatch(), qPrintable(text));
    // The stamp is the local time now, 22 characters.
    const QString before = QDateTime::currentDateTime().toString("[yyyy-MM-dd HH:mm:ss]:");
    const std::string stamp = currentTimeText();
    const QString after = QDateTime::currentDateTime().toString("[yyyy-MM-dd HH:mm:ss]:");
    QCOMPARE(stamp.size(), std::size_t(22));
    QVERIFY(QString::fromStdString(stamp) == before || QString::fromStdString(stamp) == after);
}

void TestUpdateLog::appendsAcrossRuns()
{
    QFile old(m_dir->filePath("updatelog.txt"));
    QVERIFY(old.open(QIODevice::WriteOnly));
    old.write("[2019-03-01 08:05:09]:earlier run\n");
    old.close();
    setLogEnabled(true);
    logTime();
    logText("start run exe");
    logChar('\n');
    const QByteArray content = logContent();
    // The earlier line must stay first, with the new entry's "[" right after it.
    QVERIFY(content.startsWith("[2019-03-01 08:05:09]:earlier run\n["));
    QVERIFY(content.endsWith("]:start run exe\n"));
}

void TestUpdateLog::itemsFromThreadsStayWhole()
{
    setLogEnabled(true);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([t] {
            const std::string item(16, char('a' + t));
            for (int i = 0; i < 100; ++i)
                logString(item);
        });
    }
    for (std::thread &t : threads)
        t.join();
    const QByteArray content = logContent();
    // 4 threads × 100 items × 16 bytes = 6400 bytes, so nothing was lost.
    QCOMPARE(content.size(), 4 * 100 * 16);
    // Every 16-byte window must be a single letter, which holds only if no item was split by
    // another thread's write.
    for (int i = 0; i < content.size(); i += 16)
        QCOMPARE(content.mid(i, 16), QByteArray(16, content.at(i)));
}

QTEST_GUILESS_MAIN(TestUpdateLog)
#include "tst_updatelog.moc"
