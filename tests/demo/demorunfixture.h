// What the tests of scripts/run share: openbox on the test's screen and a private sound server
// for the whole test, the script started on this build tree (told to stop when a step failed),
// the demo's folders and the processes the script recorded.
#pragma once

#include "pulseserver.h"
#include "windowmanager.h"

#include <QObject>
#include <QProcess>
#include <QStringList>

#include <memory>

// Whether the process has ended (a zombie has).
bool processGone(qint64 pid);

class DemoRunFixture : public QObject
{
    Q_OBJECT

private slots:
    // Those of every test that derives from this one.
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

protected:
    QString demoFolder() const { return build + QStringLiteral("/demo"); }
    QString dataFolder() const { return demoFolder() + QStringLiteral("/profile/Tutora"); }
    // The started processes the script recorded (in the demo folder given, else this tree's).
    QList<qint64> startedPids(const QString &folder = QString()) const;
    // Starts scripts/run with no arguments on this build tree.
    void startScript();
    std::unique_ptr<QProcess> scriptProcess(const QStringList &args = QStringList()) const;
    std::unique_ptr<QProcess> scriptProcess(const QStringList &args, const QProcessEnvironment &env) const;
    // The script's environment: this build tree as the demo's, the client's sound through the
    // sound server.
    QProcessEnvironment scriptEnvironment() const;

    QString build;
    WindowManager windowManager;
    std::unique_ptr<PulseServer> sound;
    std::unique_ptr<QProcess> script;
};
