#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QString>

// On the lecturer's side: the catch-up stage each late joiner has reached, and since when its
// catch-up runs. Not locked: GUI thread only.
class LatePersonHash
{
public:
    LatePersonHash();
    virtual ~LatePersonHash();

    // Inserts or overwrites the joiner's stage; a new entry starts its clock.
    void setPersonState(const QString &pid, int stage);
    // False, with a warning, when the joiner has no entry.
    bool deletePersonState(const QString &pid);
    bool containsPerson(const QString &pid) const;
    // Milliseconds since the joiner's catch-up began; -1 without an entry.
    qint64 personAgeMs(const QString &pid) const;
    int personState(const QString &pid) const;

private:
    Q_DISABLE_COPY(LatePersonHash)

    struct Entry
    {
        int stage = 0;
        QElapsedTimer since;
    };
    QHash<QString, Entry> *table;
};
