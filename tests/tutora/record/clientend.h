#pragma once

// How the real client's end must look, whatever ended it (an end signal, the display's loss):
// within the end's bound, a normal exit with the cause's code and no crash report; the
// display's end also writes the log's last line saying so.
#include "testenv.h"

#include "platform/displayloss.h"
#include "platform/endsignals.h"

#include <QDir>
#include <QProcess>
#include <QTest>

namespace ClientEnd {

// The last line of the client's logs in its data folder.
inline QString lastLogLine(const QString &dataFolder)
{
    QStringList lines = TestEnv::readLogs(dataFolder).split(QStringLiteral("\r\n"));
    while (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines.isEmpty() ? QString() : lines.last();
}

// Fails the running test unless the client ends as above; the class server keeps reading
// meanwhile.
inline void expectEnded(QProcess &tutora, const QString &dataFolder, int exitCode)
{
    QVERIFY2(QTest::qWaitFor([&] { return tutora.state() == QProcess::NotRunning; },
                             int(EndSignals::endBoundSeconds) * 1000 + 10000),
             "the client did not end");
    qInfo() << "ended with" << (tutora.exitStatus() == QProcess::NormalExit ? "code" : "crash") << tutora.exitCode()
            << "; last log line:" << lastLogLine(dataFolder);
    QCOMPARE(tutora.exitStatus(), QProcess::NormalExit);
    QVERIFY(QDir(dataFolder + QStringLiteral("/crashreport")).entryList(QDir::AllEntries | QDir::NoDotAndDotDot).isEmpty());
    QCOMPARE(tutora.exitCode(), exitCode);
    if (exitCode == DisplayLoss::exitCode)
        QVERIFY2(lastLogLine(dataFolder).endsWith(QStringLiteral("the client ended: the display was lost")),
                 qPrintable(lastLogLine(dataFolder)));
}

} // namespace ClientEnd
