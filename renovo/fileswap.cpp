#include "fileswap.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

#include <fcntl.h>
#include <unistd.h>

#include "logentry.h"
#include "nfile.h"

namespace ZQ {

const char FileSwap::kCopySuffix[] = "kvln";
const char FileSwap::kBackupSuffix[] = "delBak";
const char FileSwap::kJournalName[] = ".\\\\swap.journal";

namespace {

const char kJournalHeader[] = "renovo swap 1";
const char kCommitLine[] = "commit";

std::string copyOf(const std::string &name)
{
    return name + FileSwap::kCopySuffix;
}

std::string backupOf(const std::string &name)
{
    return name + FileSwap::kBackupSuffix;
}

// Flushes the working folder's file system, so that what was written or renamed before
// survives a power cut in the order it was done.
void syncWorkingFolder()
{
    const int fd = open(".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return;
    syncfs(fd);
    close(fd);
}

bool writeWhole(const std::string &path, const std::string &text)
{
    const int flags = O_WRONLY | O_CLOEXEC | O_CREAT | O_TRUNC;
    const int fd = open(path.c_str(), flags, 0644);
    if (fd < 0)
        return false;
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t n = write(fd, text.data() + done, text.size() - done);
        if (n <= 0) {
            close(fd);
            return false;
        }
        done += static_cast<std::size_t>(n);
    }
    const bool synced = fsync(fd) == 0;
    return close(fd) == 0 && synced;
}

} // namespace

FileSwap::FileSwap(std::vector<std::string> names)
    : m_names(std::move(names))
{
}

FileSwap::Result FileSwap::swap()
{
    m_entries.clear();
    m_unrestored.clear();
    m_failedName.clear();
    m_committed = false;

    for (const std::string &name : m_names) {
        Entry entry;
        entry.name = name;
        entry.hadFile = NFile::exists(name);
        if (entry.hadFile) {
            // A replaced client or updater must stay executable.
            NFile::copyMode(name, copyOf(name));
            // An older backup in the way: only a backup made by this swap may be restored.
            if (NFile::exists(backupOf(name)) && !NFile::removeFile(backupOf(name))) {
                m_failedName = name;
                logEntry("can't rename to  delbak files");
                return BackupFailed;
            }
        }
        m_entries.push_back(entry);
    }

    syncWorkingFolder();
    if (!writeJournal(false))
        return JournalFailed;

    // Backup pass: one failure count for the whole pass.
    int failures = 0;
    for (const Entry &entry : m_entries) {
        if (!entry.hadFile)
            continue;
        while (!NFile::renameFile(entry.name, backupOf(entry.name))) {
            NFile::removeFile(backupOf(entry.name));
            if (++failures >= 3) {
                m_failedName = entry.name;
                logEntry("can't rename to  delbak files");
                rollBack();
                return BackupFailed;
            }
        }
    }

    // Move-in pass.
    for (const Entry &entry : m_entries) {
        if (!NFile::renameFile(copyOf(entry.name), entry.name)) {
            m_failedName = entry.name;
            logEntry(entry.name, "can't rename to  realy files");
            rollBack();
            return MoveFailed;
        }
    }

    syncWorkingFolder();
    if (!commitJournal()) {
        logEntry("can't commit the swap journal");
        rollBack();
        return MoveFailed;
    }
    m_committed = true;
    return Swapped;
}

void FileSwap::rollBack()
{
    logEntry("start back...!");
    m_unrestored.clear();
    // Newest first, so each name ends with the content it had before the swap.
    for (auto it = m_entries.rbegin(); it != m_entries.rend(); ++it) {
        const Entry &entry = *it;
        if (entry.hadFile) {
            // No backup: the installed file was never moved aside.
            if (NFile::exists(backupOf(entry.name))
                && !NFile::renameFile(backupOf(entry.name), entry.name)) {
                logEntry("can't restore ", entry.name);
                m_unrestored.push_back(entry.name);
            }
        } else if (NFile::exists(entry.name) && !NFile::removeFile(entry.name)) {
            // A file new to the folder that was already moved in.
            logEntry("can't remove ", entry.name);
            m_unrestored.push_back(entry.name);
        }
    }
    // Any backup that could not be put back stays, and so does the journal that names it.
    if (m_unrestored.empty())
        NFile::removeFile(kJournalName);
    logEntry("end back...!");
}

std::vector<std::string> FileSwap::removeBackups(const std::string &keep)
{
    std::vector<std::string> left;
    if (!m_committed)
        return left;
    int attempts = 0;
    for (const Entry &entry : m_entries) {
        const std::string backup = backupOf(entry.name);
        if (!NFile::exists(backup))
            continue;
        if (entry.name == keep) {
            left.push_back(entry.name);
            continue;
        }
        for (;;) {
            if (NFile::removeFile(backup))
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            if (attempts++ > 2) {
                logEntry("can't del temp files", backup);
                left.push_back(entry.name);
                attempts = 0;
                break;
            }
        }
    }
    return left;
}

void FileSwap::finish()
{
    if (!m_committed)
        return;
    for (const Entry &entry : m_entries) {
        if (NFile::exists(backupOf(entry.name)))
            return;
    }
    NFile::removeFile(kJournalName);
}

bool FileSwap::writeJournal(bool committed)
{
    std::string text = std::string(kJournalHeader) + "\n";
    for (const Entry &entry : m_entries)
        text += (entry.hadFile ? "O " : "N ") + entry.name + "\n";
    if (committed)
        text += std::string(kCommitLine) + "\n";
    const std::string journal = NFile::toLocalPath(kJournalName);
    const std::string temporary = journal + ".new";
    if (!writeWhole(temporary, text) || std::rename(temporary.c_str(), journal.c_str()) != 0) {
        std::remove(temporary.c_str());
        logEntry("can't write the swap journal");
        return false;
    }
    syncWorkingFolder();
    return true;
}

bool FileSwap::commitJournal()
{
    // The committed journal replaces the old one whole, by a rename once it is on disk: a commit
    // not yet synced, or cut short, is never read, and a roll-back leaves an uncommitted journal.
    return writeJournal(true);
}

bool FileSwap::readJournal(std::vector<Entry> *entries, bool *committed)
{
    std::ifstream file(NFile::toLocalPath(kJournalName), std::ios::binary);
    if (!file)
        return false;
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::istringstream in(text);
    std::string line;
    if (!std::getline(in, line) || line != kJournalHeader)
        return false;
    // Only a whole commit line at the very end counts.
    const std::string commit = std::string("\n") + kCommitLine + "\n";
    *committed = text.size() >= commit.size()
                 && text.compare(text.size() - commit.size(), commit.size(), commit) == 0;
    while (std::getline(in, line)) {
        if (line == kCommitLine) {
            continue;
        } else if (line.size() > 2 && (line[0] == 'O' || line[0] == 'N') && line[1] == ' ') {
            const std::string name = line.substr(2);
            // The journal lives in the folder it describes; still, never act on a name
            // that could lead out of it.
            if (!NFile::isSafeListName(name))
                return false;
            Entry entry;
            entry.name = name;
            entry.hadFile = line[0] == 'O';
            entries->push_back(entry);
        }
    }
    return true;
}

bool FileSwap::recover()
{
    const std::string journal = NFile::toLocalPath(kJournalName);
    std::remove((journal + ".new").c_str());
    if (!NFile::exists(kJournalName))
        return true;

    std::vector<Entry> entries;
    bool committed = false;
    if (!readJournal(&entries, &committed)) {
        // Written whole and renamed into place, so a bad one was not written by us.
        logEntry("unreadable swap journal left alone");
        return false;
    }

    FileSwap swap({});
    swap.m_entries = entries;
    swap.m_committed = committed;
    if (committed) {
        logEntry("finishing an interrupted swap");
        swap.removeBackups(std::string());
        swap.finish();
    } else {
        logEntry("rolling back an interrupted swap");
        swap.rollBack();
    }
    for (const Entry &entry : entries)
        NFile::removeFile(copyOf(entry.name));
    return swap.m_unrestored.empty();
}

} // namespace ZQ
