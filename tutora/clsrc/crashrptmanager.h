#ifndef CRASHRPTMANAGER_H
#define CRASHRPTMANAGER_H

#include "platform/crashreporter.h"

#include <QString>

// Installs crash reporting once per process: a crash leaves a report with the current log
// file and the user and class of the moment; the next start sends it to the crash-report
// server ("http://<crash host>:<crash port>/crashfix/index.php/crashReport/uploadExternal").
class CrashRptManager
{
public:
    CrashRptManager();
    virtual ~CrashRptManager();

    void install();

    // The upload address from the crash host and port as they stand now.
    static QString uploadUrl();
    // Where reports wait for the next start, in the application-data (working) folder.
    static QString reportFolder();

private:
    Q_DISABLE_COPY_MOVE(CrashRptManager)
};

// Runs inside the crash handler: adds the user and class of the moment to the report.
int CrashCallback(const CrashReporter::CrashInfo *info);

#endif // CRASHRPTMANAGER_H
