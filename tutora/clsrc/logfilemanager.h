#pragma once

#include <QString>
#include <QtGlobal>

class QFile;
class QTextStream;

// The open log file of this start and the stream writing into it; null until installed.
extern QFile *g_logFile;
extern QTextStream *g_logStream;

// Writes every Qt message as one line "time [thread] LEVEL: - function message" into
// g_logFilePath (one file per start) and echoes it to standard output.
class LogFileManager
{
public:
    LogFileManager();
    virtual ~LogFileManager();

    static void install();

    // The line the handler writes for one message (without the line end).
    static QString formatLine(QtMsgType type, const QMessageLogContext &context,
                              const QString &message);

private:
    Q_DISABLE_COPY_MOVE(LogFileManager)
};
