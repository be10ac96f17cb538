/*
 * Keeps a catch-up stage and a start timer for each joiner id, in a hash created in the
 * constructor and deleted in the destructor. setPersonState creates and updates entries,
 * deletePersonState removes them, and the getters only read.
 */
#include "course/latepersonhash.h"

#include "utils/logentry.h"

LatePersonHash::LatePersonHash() : table(new QHash<QString, Entry>)
{
    LOG_ENTRY(Debug);
}

LatePersonHash::~LatePersonHash()
{
    LOG_ENTRY(Debug);
    delete table;
}

void LatePersonHash::setPersonState(const QString &pid, int stage)
{
    auto it = table->find(pid);
    if (it == table->end()) {
        it = table->insert(pid, Entry());
        // The clock starts only when the entry is first inserted, so later stage changes keep the
        // original start time.
        it->since.start();
    }
    it->stage = stage;
}

bool LatePersonHash::deletePersonState(const QString &pid)
{
    if (table->remove(pid) == 0) {
        qWarning().noquote() << "the pid does not exist! pid:" << pid;
        return false;
    }
    return true;
}

bool LatePersonHash::containsPerson(const QString &pid) const
{
    return table->contains(pid);
}

qint64 LatePersonHash::personAgeMs(const QString &pid) const
{
    const auto it = table->constFind(pid);
    return it == table->constEnd() ? -1 : it->since.elapsed();
}

int LatePersonHash::personState(const QString &pid) const
{
    // A missing id yields a default Entry, so stage 0, the same as a stored stage of 0.
    return table->value(pid).stage;
}
