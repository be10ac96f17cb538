#pragma once

#include <string>
#include <vector>

namespace ZQ {

// Moves verified downloaded copies (name + "kvln") into place, all or nothing. Each replaced
// file is first moved aside to name + "delBak". A journal in the working folder records the
// names before anything moves and is replaced by a committed one once every copy is in place,
// so a run that was killed half-way is rolled back (or, once committed, finished) by the next.
class FileSwap final
{
public:
    enum Result {
        Swapped,      // every copy is in place; the backups wait for removeBackups
        BackupFailed, // a file could not be moved aside; everything is back as before
        MoveFailed,   // a copy could not be moved into place; everything is back as before
        JournalFailed // the journal could not be written; nothing was moved
    };

    static const char kCopySuffix[];   // "kvln"
    static const char kBackupSuffix[]; // "delBak"
    static const char kJournalName[];  // the journal, in list form

    // names: list names whose copies were downloaded and checked.
    explicit FileSwap(std::vector<std::string> names);

    Result swap();
    // The name whose move failed (BackupFailed, MoveFailed).
    const std::string &failedName() const { return m_failedName; }
    // Names whose old content could not be put back; their backups and the journal stay.
    const std::vector<std::string> &unrestored() const { return m_unrestored; }
    bool committed() const { return m_committed; }

    // After a committed swap: deletes the backups, except the one of `keep` (may be empty).
    // A backup that cannot be deleted after four attempts 10 ms apart stays, and with it the
    // journal, so the next run deletes it. Returns the names of the backups left.
    std::vector<std::string> removeBackups(const std::string &keep);
    // Deletes the journal once no backup of a committed swap is left.
    void finish();

    // At start: rolls back a swap that was interrupted before it committed, or removes the
    // backups of one interrupted after. False when something could not be restored.
    static bool recover();

private:
    struct Entry
    {
        std::string name;
        bool hadFile = false; // an installed file was moved aside (else the file is new)
    };

    bool writeJournal(bool committed);
    bool commitJournal();
    void rollBack();
    static bool readJournal(std::vector<Entry> *entries, bool *committed);

    std::vector<std::string> m_names;
    std::vector<Entry> m_entries;
    std::string m_failedName;
    std::vector<std::string> m_unrestored;
    bool m_committed = false;
};

} // namespace ZQ
