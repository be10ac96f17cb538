#pragma once

#include <QMutex>
#include <QMutexLocker>
#include <QStringList>
#include <QtGlobal>

// Records every message logged while it lives (from any thread), so tests can check that a
// warning was or was not written, and that a secret never was.
class LogCapture
{
public:
    LogCapture()
    {
        {
            QMutexLocker locker(&s_lock);
            s_current = this;
        }
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        // Waits for a message another thread is recording right now: the lock outlives us.
        QMutexLocker locker(&s_lock);
        s_current = nullptr;
    }

    QStringList messages() const
    {
        QMutexLocker locker(&s_lock);
        return m_messages;
    }
    QStringList warnings() const
    {
        QMutexLocker locker(&s_lock);
        return m_warnings;
    }
    bool anyContains(const QString &text) const
    {
        for (const QString &m : messages())
            if (m.contains(text))
                return true;
        return false;
    }
    bool warned(const QString &text) const
    {
        for (const QString &m : warnings())
            if (m.contains(text))
                return true;
        return false;
    }
    void clear()
    {
        QMutexLocker locker(&s_lock);
        m_messages.clear();
        m_warnings.clear();
    }

private:
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &msg)
    {
        QMutexLocker locker(&s_lock);
        LogCapture *self = s_current;
        if (!self)
            return;
        self->m_messages.append(msg);
        if (type == QtWarningMsg || type == QtCriticalMsg)
            self->m_warnings.append(msg);
    }

    static inline QMutex s_lock;
    static inline LogCapture *s_current = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_messages;
    QStringList m_warnings;
};
