/*
 * Checks the database file before use and, when SQLite reports it damaged, renames it and its
 * journal files aside. check opens the file on a connection of its own and reads sqlite_master
 * once. recover calls check and, only on Damaged, calls moveAside. moveAside also deletes older
 * damaged copies, so one copy is kept at most.
 */
#include "dao/damageddatabase.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QtDebug>

namespace {

// SQLite's primary result codes for a file that is not a database or is malformed.
constexpr int kSqliteCorrupt = 11;
constexpr int kSqliteNotADatabase = 26;

const QLatin1String kDamagedInfix(".damaged-");
// Files SQLite keeps beside the database; a stale one must not meet the fresh file.
const char *const kJournalSuffixes[] = {"-journal", "-wal", "-shm"};

// Example: an extended code of 267 becomes 267 & 0xff = 11, which counts as corrupt. A native code
// that is not numeric leaves ok false and counts as not damaged.
bool isDamageCode(const QSqlError &error)
{
    bool ok = false;
    // Extended codes carry the primary code in their low byte.
    const int code = error.nativeErrorCode().toInt(&ok) & 0xff;
    return ok && (code == kSqliteCorrupt || code == kSqliteNotADatabase);
}

} // namespace

DamagedDatabase::Health DamagedDatabase::check(const QString &fileName)
{
    // A path that exists but is not a regular file, such as a folder, is Unreadable. A path that
    // does not exist at all is Missing.
    if (!QFileInfo(fileName).isFile())
        return QFileInfo::exists(fileName) ? Unreadable : Missing;
    // The "damage-check:" prefix keeps this name apart from the g_dbName connections DBManager
    // registers.
    const QString connection = QStringLiteral("damage-check:") + fileName;
    Health health = Unreadable;
    {
        // db and query live in this block so they are destroyed before removeDatabase. Qt warns if
        // that connection is still in use when it is removed.
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(fileName);
        if (!db.open()) {
            health = isDamageCode(db.lastError()) ? Damaged : Unreadable;
        } else {
            // The same read the set-up starts with: the whole schema table.
            QSqlQuery query(db);
            if (query.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) && query.next()) {
                health = Sound;
            } else {
                health = isDamageCode(query.lastError()) ? Damaged : Unreadable;
                if (health == Unreadable)
                    qWarning() << "the dataBase check failed! fileName:" << fileName
                               << "sqlError:" << query.lastError().text();
            }
            query.finish();
            db.close();
        }
    }
    QSqlDatabase::removeDatabase(connection);
    return health;
}

QString DamagedDatabase::damagedName(const QString &fileName, const QDateTime &when)
{
    return fileName + kDamagedInfix + when.toString(QStringLiteral("yyyy-MM-dd_hh-mm-ss"));
}

bool DamagedDatabase::moveAside(const QString &fileName, const QDateTime &when, QString *movedTo)
{
    const QString target = damagedName(fileName, when);
    // A copy of the same second is an older one: at most one is kept anyway.
    if (QFileInfo::exists(target) && !QFile::remove(target)) {
        qWarning() << "the old damaged copy cannot be removed! file:" << target;
        return false;
    }
    if (!QFile::rename(fileName, target)) {
        qWarning() << "the damaged dataBase cannot be moved! fileName:" << fileName << "to:" << target;
        return false;
    }
    // Each journal file follows the database under the same new name. If it cannot be renamed, it
    // is deleted. A journal that can be neither renamed nor deleted is only logged and does not
    // change the result.
    for (const char *suffix : kJournalSuffixes) {
        const QString journal = fileName + QLatin1String(suffix);
        if (QFileInfo::exists(journal) && !QFile::rename(journal, target + QLatin1String(suffix))
            && !QFile::remove(journal))
            qWarning() << "the journal of the damaged dataBase stays! file:" << journal;
    }
    const QFileInfo info(fileName);
    QDir folder = info.absoluteDir();
    const QString prefix = info.fileName() + kDamagedInfix;
    const QString kept = QFileInfo(target).fileName();
    const QStringList copies = folder.entryList({prefix + QLatin1Char('*')}, QDir::Files | QDir::Hidden);
    for (const QString &copy : copies) {
        // This skips the copy just made and its own journals, which are the kept name followed by
        // "-". For example, "<kept>-wal" stays. Every other damaged copy and its journals are
        // deleted.
        if (copy == kept || (copy.startsWith(kept) && copy.size() > kept.size() && copy.at(kept.size()) == QLatin1Char('-')))
            continue;
        if (!folder.remove(copy))
            qWarning() << "the old damaged copy cannot be removed! file:" << folder.filePath(copy);
    }
    if (movedTo)
        *movedTo = target;
    return true;
}

bool DamagedDatabase::recover(const QString &fileName)
{
    // Missing, Sound and Unreadable all leave the file alone and count as success.
    if (check(fileName) != Damaged)
        return true;
    const QDateTime now = QDateTime::currentDateTime();
    QString movedTo;
    if (!moveAside(fileName, now, &movedTo))
        return false;
    qWarning() << "the dataBase file is damaged and was moved aside; a fresh one is made! fileName:"
               << QFileInfo(fileName).absoluteFilePath() << "movedTo:" << QFileInfo(movedTo).absoluteFilePath();
    return true;
}
