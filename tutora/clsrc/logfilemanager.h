#pragma once

#include <QString>
#include <QtGlobal>

class QFile;

// The open log file of this start; null until installed.
extern QFile *g_logFile;

// Writes every Qt message as one line "time [thread] LEVEL: - function message" into
// g_logFilePath (one file per start) and echoes it to standard output, both in UTF-8.
//
// Threads may still log while the process ends: the handler uses nothing the run time destroys
// at exit (no static stream, codec or lock object), only objects that are never destroyed and
// plain byte writes. Once exit has begun only the thread that ends the process writes to the
// file, so no line is left torn by the end that kills the others.
class LogFileManager
{
public:
    LogFileManager();
    virtual ~LogFileManager();

    static void install();

    // The line the handler writes for one message (without the line end).
    static QString formatLine(QtMsgType type, const QMessageLogContext &context,
                              const QString &message);

    // Writes the file's last line, at info level, and closes the file to every later message
    // (the echo goes on): the process is about to end and this line says why.
    static void writeLastLine(const char *function, const QString &message);

private:
    Q_DISABLE_COPY_MOVE(LogFileManager)
};
