#pragma once

#include <QDateTime>
#include <QString>

// The local database is a cache (course-file rows, transfer progress): when SQLite finds the file
// damaged, losing it costs re-downloads, while keeping it would stop the client at every start.
// This looks at the file before the tables are set up and moves a damaged one aside, under a
// name that keeps it for inspection, so a fresh file can take its place.
class DamagedDatabase final
{
public:
    enum Health {
        Missing = 0,  // no file yet: the set-up creates it
        Sound = 1,    // SQLite reads its schema
        Damaged = 2,  // SQLite says it is not a database, or malformed
        Unreadable = 3 // any other failure (lock, I/O, permissions): not ours to touch
    };

    DamagedDatabase() = delete;

    // Opens the file on a connection of its own and reads its schema once.
    static Health check(const QString &fileName);
    // "<fileName>.damaged-<yyyy-MM-dd_hh-mm-ss>" in the same folder.
    static QString damagedName(const QString &fileName, const QDateTime &when);
    // Moves the file and its journal files aside, then removes every older damaged copy. Returns
    // false, with nothing removed, when the file itself cannot be moved.
    static bool moveAside(const QString &fileName, const QDateTime &when, QString *movedTo = nullptr);
    // check, and moveAside when Damaged. False only when a damaged file had to stay.
    static bool recover(const QString &fileName);
};
