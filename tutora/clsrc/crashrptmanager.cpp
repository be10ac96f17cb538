/*
 * Sets up crash reporting as soon as a CrashRptManager is built: install hands the crash library
 * the upload address, the report folder, the log path and the application's name and version, then
 * attaches the log file and registers CrashCallback. When a crash happens, the library calls
 * CrashCallback, which adds the current user and class values from the globals to the report.
 */
#include "crashrptmanager.h"

#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QDir>

CrashRptManager::CrashRptManager()
{
    LOG_ENTRY(Info);
    // install runs from the constructor, so building the object is enough to set everything up.
    install();
}

CrashRptManager::~CrashRptManager()
{
    // The handler stays installed until the process ends.
    LOG_ENTRY(Info);
}

QString CrashRptManager::uploadUrl()
{
    return QStringLiteral("http://%1:%2/crashfix/index.php/crashReport/uploadExternal")
        .arg(g_crashHost, g_crashPort);
}

QString CrashRptManager::reportFolder()
{
    // The folder is resolved against the working directory at the time of the call.
    return QDir::current().absoluteFilePath(QStringLiteral("crashreport"));
}

void CrashRptManager::install()
{
    qDebug() << "appName:" << g_appName << "appVersion:" << g_appVersion;

    CrashReporter::InstallInfo info;
    info.uploadUrl = uploadUrl();
    info.reportFolder = reportFolder();
    info.logFilePath = g_logFilePath;
    info.appName = g_appName;
    info.appVersion = g_appVersion;
    // Each of the three steps only logs the library's last error when it fails and then goes on,
    // so a failed install still tries to attach the file and set the callback.
    if (CrashReporter::install(info) != 0) {
        qWarning().noquote() << "crashRptInitial crInstall nInstResult != 0 error: "
                             << CrashReporter::lastErrorMessage();
    }
    if (CrashReporter::addFile(g_logFilePath, QStringLiteral("日志文件")) != 0) {
        qWarning().noquote() << "crashRptInitial crAddFile2 nInstResult != 0 error: "
                             << CrashReporter::lastErrorMessage();
    }
    if (CrashReporter::setCrashCallback(CrashCallback) != 0) {
        qWarning().noquote() << "crashRptInitial crSetCrashCallback nInstResult != 0 error: "
                             << CrashReporter::lastErrorMessage();
    }
}

int CrashCallback(const CrashReporter::CrashInfo *info)
{
    // Signal-handler context: no Qt logging, no allocation.
    CrashReporter::writeLogLine("int CrashCallback", "exeType:", info ? info->kind : "");
    // The four return codes are ORed together, so any nonzero code sets failed. The logged value
    // is then the fixed text "1", not the actual code.
    int failed = 0;
    failed |= CrashReporter::addProperty("userId", g_userId);
    failed |= CrashReporter::addProperty("userName", g_userName);
    failed |= CrashReporter::addProperty("classId", g_classId);
    failed |= CrashReporter::addProperty("className", g_className);
    if (failed)
        CrashReporter::writeLogLine("int CrashCallback",
                                    "CrashCallback crAddProperty nInstResult != 0 error:", "1");
    return 1;
}
