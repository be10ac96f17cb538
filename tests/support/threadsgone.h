#pragma once

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QtTest>

// Waits until no thread of this process carries `name` (as the system knows it: at most 15
// bytes, set from the QThread's object name when it starts). For threads the product lets run
// on after their owner is gone: a test waits for them before its function ends, so that what
// they log belongs to that function. A message from another thread while the test library
// moves between functions can crash the library's logger. With `prefix` set, every thread whose
// name begins with `name` counts (pooled threads carry an id after a shared beginning).
inline bool waitForThreadsGone(const QByteArray &name, int timeoutMs = 30000, bool prefix = false)
{
    const auto running = [&name, prefix] {
        const QStringList tasks = QDir(QStringLiteral("/proc/self/task"))
                                      .entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        for (const QString &task : tasks) {
            QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(task));
            if (!comm.open(QIODevice::ReadOnly))
                continue;
            const QByteArray taskName = comm.readAll().trimmed();
            if (prefix ? taskName.startsWith(name.left(15)) : taskName == name.left(15))
                return true;
        }
        return false;
    };
    return QTest::qWaitFor([&running] { return !running(); }, timeoutMs);
}
