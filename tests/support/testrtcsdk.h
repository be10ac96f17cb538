#pragma once

#include <QByteArray>
#include <QRgb>
#include <QLibrary>
#include <QString>
#include <QStringList>

// The test's hold on the test WebRTC SDK library (tests/support/rtcsdk): the same file the
// client loads, opened again so the test can script its answers and read what it recorded.
// Opening the same path twice gives the same library, with one shared record.
class TestRtcSdk
{
public:
    explicit TestRtcSdk(const QString &path) : m_library(path)
    {
        if (!m_library.load())
            return;
        m_reset = reinterpret_cast<void (*)()>(m_library.resolve("testsdk_reset"));
        m_wait = reinterpret_cast<void (*)()>(m_library.resolve("testsdk_wait"));
        m_calls = reinterpret_cast<int (*)(char *, int)>(m_library.resolve("testsdk_calls"));
        m_setAnswer = reinterpret_cast<void (*)(int, const char *, int)>(m_library.resolve("testsdk_setAnswer"));
        m_setFrames = reinterpret_cast<void (*)(int, int, int)>(m_library.resolve("testsdk_setFrames"));
        m_answer = reinterpret_cast<void (*)(int, const char *, int)>(m_library.resolve("testsdk_answer"));
        m_frames = reinterpret_cast<void (*)(int, int, int, int, int)>(m_library.resolve("testsdk_frames"));
        m_log = reinterpret_cast<void (*)(const char *, int)>(m_library.resolve("testsdk_log"));
    }

    bool isLoaded() const { return m_reset && m_calls; }
    QString errorString() const { return m_library.errorString(); }

    // Waits for every thread of the library, forgets its calls, default answers again.
    void reset() { m_reset(); }
    // Waits for every answer and frame thread started so far.
    void wait() { m_wait(); }

    // Every call so far: "name" or "name<TAB>arguments".
    QStringList calls() const
    {
        const int size = m_calls(nullptr, 0);
        QByteArray buffer(size + 1, '\0');
        m_calls(buffer.data(), buffer.size());
        buffer.truncate(size);
        if (buffer.isEmpty())
            return {};
        return QString::fromUtf8(buffer).split(QChar(0x1e));
    }
    // The arguments of each call of one entry point.
    QStringList argumentsOf(const QString &name) const
    {
        QStringList out;
        for (const QString &call : calls()) {
            if (call == name)
                out << QString();
            else if (call.startsWith(name + QLatin1Char('\t')))
                out << call.mid(name.size() + 1);
        }
        return out;
    }
    int count(const QString &name) const { return argumentsOf(name).size(); }

    // kind 0 start, 1 stop: answered with text after delayMs; nullptr: never answered.
    void setAnswer(int kind, const char *text, int delayMs) { m_setAnswer(kind, text, delayMs); }
    // Pattern frames sent after each successful start answer.
    void setFrames(int width, int height, int count) { m_setFrames(width, height, count); }
    // A result with the contexts of the last start, after delayMs, whatever happened since.
    void answer(int kind, const char *text, int delayMs) { m_answer(kind, text, delayMs); }
    void frames(int width, int height, int count, bool nullPixels, int delayMs)
    {
        m_frames(width, height, count, nullPixels ? 1 : 0, delayMs);
    }
    void log(const char *text, int level) { m_log(text, level); }

    // The pattern frame's pixel at row r, column c.
    static QRgb patternPixel(int r, int c) { return qRgb(r % 256, c % 256, (r + c) % 256); }

private:
    QLibrary m_library;
    void (*m_reset)() = nullptr;
    void (*m_wait)() = nullptr;
    int (*m_calls)(char *, int) = nullptr;
    void (*m_setAnswer)(int, const char *, int) = nullptr;
    void (*m_setFrames)(int, int, int) = nullptr;
    void (*m_answer)(int, const char *, int) = nullptr;
    void (*m_frames)(int, int, int, int, int) = nullptr;
    void (*m_log)(const char *, int) = nullptr;
};
