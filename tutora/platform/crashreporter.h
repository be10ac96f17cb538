#ifndef CRASHREPORTER_H
#define CRASHREPORTER_H

#include <QString>

// Process-wide crash reporting on POSIX signals.
//
// install() sets handlers for the fatal signals (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT,
// SIGSYS). When one arrives, the handler writes a report folder under the report folder:
//   report.txt     "key=value" lines: kind, signal, code, address, time, pid, appName,
//                  appVersion, one "file"/"fileDescription" pair per attached file, and the
//                  properties added by the crash callback as "property.<name>"
//   backtrace.txt  the crashing thread's stack
// and lets the process die of the signal. Only async-signal-safe calls are made there: every
// text the handler needs is prepared at install time.
//
// install() also uploads the reports a previous run left (CrashReportUploader) and removes
// each one the server accepted. No screenshot is taken.
//
// Results are 0 on success; otherwise lastErrorMessage() says why.
class CrashReporter
{
public:
    struct InstallInfo
    {
        QString uploadUrl;      // where pending reports are posted
        QString reportFolder;   // parent folder of the report folders
        QString logFilePath;    // where the handler's own log line goes (may be empty)
        QString appName;
        QString appVersion;
    };

    struct CrashInfo
    {
        int signalNumber = 0;
        int code = 0;                 // si_code
        const void *address = nullptr; // faulting address
        const char *kind = "";        // "SIGSEGV", ...
    };

    // Runs inside the signal handler: may only call async-signal-safe functions, such as
    // addProperty() and writeLogLine(). The result is ignored.
    using CrashCallback = int (*)(const CrashInfo *info);

    static int install(const InstallInfo &info);
    static int addFile(const QString &path, const QString &description);
    static int setCrashCallback(CrashCallback callback);

    // Inside the crash callback only. Reads the string's characters without allocating.
    static int addProperty(const char *name, const QString &value);
    // Inside the crash callback only: one line in the log file's format, level CRITICAL.
    static void writeLogLine(const char *function, const char *message, const char *value);

    static QString lastErrorMessage();

    static bool isInstalled();

    CrashReporter() = delete;
};

#endif // CRASHREPORTER_H
