/*
 * Measures a folder's age against an injected clock, counting from its birth time or, where the
 * file system records none, from its last metadata change.
 */
#include "course/folderage.h"

#include <QFileInfo>

QDateTime FolderAge::systemNow()
{
    return QDateTime::currentDateTimeUtc();
}

FolderAge::FolderAge(Clock now) : m_now(std::move(now)) {}

QDateTime FolderAge::bornTime(const QString &path)
{
    const QFileInfo info(path);
    if (!info.exists())
        return QDateTime();
    const QDateTime born = info.birthTime();
    return born.isValid() ? born : info.metadataChangeTime();
}

bool FolderAge::isAtLeastDaysOld(const QString &path, int days) const
{
    const QDateTime born = bornTime(path);
    if (!born.isValid())
        return false;
    // Compares whole seconds, in 64 bits so large day counts do not overflow: 7 days needs 604800
    // s. A folder that is missing or unreadable never counts as old.
    return born.secsTo(m_now()) >= qint64(days) * 24 * 60 * 60;
}
