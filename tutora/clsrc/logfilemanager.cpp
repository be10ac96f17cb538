#include "logfilemanager.h"

#include "platform/displayloss.h"
#include "utils/fileutil.h"
#include "utils/globalvalues.h"

#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QtDebug>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <sys/time.h>
#include <unistd.h>

QFile *g_logFile = nullptr;

namespace {

// Characters echoed to standard output in this run stop at this count.
constexpr qint64 kEchoLimit = 0x6400000;

// Held by the handler for each line and by the teardown, so a thread still logging never meets
// a deleted file. Never destroyed: a thread may hold it while the process ends.
QMutex *const logLock = new QMutex;
qint64 logEchoed = 0;
// Set by the last line: no later message reaches the file.
bool logClosed = false;
// Set once exit has begun: the thread that ends the process. Only its lines reach the file from
// then on. The process ends by killing the other threads wherever they are, and the kernel stops
// a write it kills at a page of the file, which would leave a torn line at the end.
Qt::HANDLE endingThread = nullptr;
bool exitHandlerSet = false;

const char *levelWord(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return "DEBUG:";
    case QtWarningMsg:
        return "WARNING:";
    case QtCriticalMsg:
        return "CRITICAL:";
    case QtFatalMsg:
        return "FATAL:";
    case QtInfoMsg:
        return "INFO:";
    }
    return "UNKNOWN:";
}

// The local time as "yyyy-MM-dd hh:mm:ss:zzz", from the C library alone.
QString timeText()
{
    timeval now = {};
    gettimeofday(&now, nullptr);
    tm local = {};
    localtime_r(&now.tv_sec, &local);
    char text[64];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d:%03d", local.tm_year + 1900,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec,
                  int(now.tv_usec / 1000));
    return QString::fromLatin1(text);
}

void writeAll(int fd, const QByteArray &bytes)
{
    const char *at = bytes.constData();
    qint64 left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(fd, at, size_t(left));
        if (n <= 0)
            return;
        at += n;
        left -= n;
    }
}

// Writes one line to the file and the echo; the caller holds logLock.
void writeLine(const QString &line)
{
    const QByteArray bytes = line.toUtf8();
    const bool fileOpen = !endingThread || endingThread == QThread::currentThreadId();
    if (g_logFile && !logClosed && fileOpen) {
        g_logFile->write(bytes + "\r\n");
        g_logFile->flush();
    }
    if (logEchoed + line.size() < kEchoLimit) {
        writeAll(STDOUT_FILENO, bytes + '\n');
        logEchoed += line.size();
    }
}

// Run by exit: takes the lock, so a line another thread is writing is whole before the file is
// kept to this thread.
void keepFileToEndingThread()
{
    QMutexLocker locker(logLock);
    endingThread = QThread::currentThreadId();
}

void logHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    {
        QMutexLocker locker(logLock);
        writeLine(LogFileManager::formatLine(type, context, message));
    }
    // Outside the lock: the display's loss ends the process from here, and its end logs.
    DisplayLoss::messageLogged(type, message);
}

} // namespace

LogFileManager::LogFileManager()
{
    install();
}

LogFileManager::~LogFileManager()
{
    QMutexLocker locker(logLock);
    qInstallMessageHandler(nullptr);
    delete g_logFile;
    g_logFile = nullptr;
}

void LogFileManager::install()
{
    FileUtil::dirMakePath(QStringLiteral("./log"));
    auto *file = new QFile(g_logFilePath);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Append)) {
        qWarning() << "Warning: globalLogFile open fail! dir:" << g_logFilePath;
        delete file;
        return;
    }
    {
        QMutexLocker locker(logLock);
        g_logFile = file;
        logClosed = false;
        if (!exitHandlerSet)
            exitHandlerSet = std::atexit(keepFileToEndingThread) == 0;
    }
    qInstallMessageHandler(logHandler);
}

QString LogFileManager::formatLine(QtMsgType type, const QMessageLogContext &context,
                                   const QString &message)
{
    // Everything from the first "(" to the last ")" goes: the parameter list, however nested.
    QString function = QString::fromUtf8(context.function ? context.function : "");
    const int open = function.indexOf(QLatin1Char('('));
    const int close = function.lastIndexOf(QLatin1Char(')'));
    if (open >= 0 && close > open)
        function.remove(open, close - open + 1);
    const QString threadName = QThread::currentThread()->objectName();
    return QStringLiteral("%1 [%2] %3 - %4 %5")
        .arg(timeText(), threadName, QLatin1String(levelWord(type)), function, message);
}

void LogFileManager::writeLastLine(const char *function, const QString &message)
{
    const QMessageLogContext context(__FILE__, __LINE__, function, "default");
    QMutexLocker locker(logLock);
    writeLine(formatLine(QtInfoMsg, context, message));
    logClosed = true;
}
