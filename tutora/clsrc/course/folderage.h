#pragma once

#include <QDateTime>
#include <QString>

#include <functional>

// The age of a cache folder: from its creation time where the file system records one, else
// from its last status change. The clock is injectable so that age rules can be tested.
class FolderAge
{
public:
    using Clock = std::function<QDateTime()>;

    // The clock of the running program.
    static QDateTime systemNow();

    explicit FolderAge(Clock now = systemNow);

    // When the folder came to be; invalid when the folder cannot be read.
    static QDateTime bornTime(const QString &path);
    // Whether the folder was made at least the given number of whole days before now.
    bool isAtLeastDaysOld(const QString &path, int days) const;

private:
    Clock m_now;
};
