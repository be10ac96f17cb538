#pragma once

// Shared by the database tests: a private application-data folder as the working directory
// (where the client keeps "REderavData2") and the sqlite3 command-line tool as an independent
// reader and writer of the same file.
#include "testenv.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QStandardPaths>
#include <QTest>

namespace StorageFixture {

// Empties the test home and enters <app-data>/ as the client does at start.
inline QString enterAppDataFolder()
{
    TestEnv::freshHome();
    QCoreApplication::setApplicationName(QStringLiteral("Tutora"));
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::AppDataLocation);
    QDir().mkpath(folder);
    QDir::setCurrent(folder);
    return folder;
}

// Runs SQL with the sqlite3 tool on the file; returns its output, rows as "a|b" lines.
inline QString sqlite(const QString &file, const QString &sql, bool *ok = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-batch"), file, sql});
    const bool done = p.waitForFinished(20000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (ok)
        *ok = done;
    if (!done)
        qWarning() << "sqlite3 failed:" << p.readAllStandardError();
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace StorageFixture
