#pragma once

// An X server of the test's own for the client alone, which the test kills. It takes every
// local client (no cookie).
#include <QProcess>
#include <QRegularExpression>
#include <QString>
#include <QTest>

class KillableDisplay
{
public:
    bool start()
    {
        server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"), QStringLiteral("-ac"),
                                               QStringLiteral("-nolisten"), QStringLiteral("tcp"), QStringLiteral("-screen"),
                                               QStringLiteral("0"), QStringLiteral("1280x800x24")});
        if (!server.waitForStarted(10000))
            return false;
        // The number comes once the server accepts connections.
        if (!QTest::qWaitFor([&] { return server.canReadLine() || server.state() != QProcess::Running; }, 30000))
            return false;
        const QString number = QString::fromLatin1(server.readLine().trimmed());
        if (!QRegularExpression(QStringLiteral("^[0-9]+$")).match(number).hasMatch())
            return false;
        display = QStringLiteral(":") + number;
        return true;
    }

    ~KillableDisplay() { kill(); }

    QString name() const { return display; }

    void kill()
    {
        if (server.state() == QProcess::NotRunning)
            return;
        server.kill();
        server.waitForFinished(10000);
    }

private:
    QProcess server;
    QString display;
};
