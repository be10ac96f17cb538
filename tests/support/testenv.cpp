/*
 * Helpers that prepare and tear down a test's surroundings, reading paths from environment
 * variables.
 */
#include "testenv.h"

#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QtGlobal>

namespace TestEnv {

QString freshHome()
{
    const QString home = qEnvironmentVariable("HOME");
    // Refuse anything but a test home made by the build, so a stray run never wipes a real home.
    if (home.isEmpty() || !home.contains(QStringLiteral("/testhome/")))
        qFatal("TestEnv::freshHome: HOME is not a test home: %s", qPrintable(home));
    QDir dir(home);
    const auto entries = dir.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
    for (const QFileInfo &entry : entries) {
        // The run folder is kept, and is recreated below if missing.
        if (entry.fileName() == QLatin1String("run"))
            continue;
        // A symlink is removed itself and never followed into its target.
        if (entry.isDir() && !entry.isSymLink())
            QDir(entry.absoluteFilePath()).removeRecursively();
        else
            QFile::remove(entry.absoluteFilePath());
    }
    dir.mkpath(QStringLiteral("run"));
    return home;
}

QString programPath(const char *envName)
{
    return qEnvironmentVariable(envName);
}

QString sourceDir()
{
    return qEnvironmentVariable("TUTORA_SOURCE_DIR");
}

QByteArray randomBytes(int size, quint32 seed)
{
    QByteArray bytes(size, '\0');
    // A seeded generator repeats its sequence, so the same size and seed give the same bytes in
    // every run.
    QRandomGenerator generator(seed);
    for (char &c : bytes)
        c = char(generator.bounded(256));
    return bytes;
}

void stopProcess(QProcess &process)
{
    if (process.state() == QProcess::NotRunning)
        return;
    process.terminate();
    if (!process.waitForFinished(5000)) {
        // Kill comes only after terminate goes unanswered for 5 s; the second wait lets the
        // process reach NotRunning.
        process.kill();
        process.waitForFinished(5000);
    }
}

} // namespace TestEnv
