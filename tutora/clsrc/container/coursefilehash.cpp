/*
 * Defines the process-wide course file table: inserts take the write lock, while lookups and
 * membership tests share the read lock and may run side by side.
 */
#include "container/coursefilehash.h"

#include <QReadLocker>
#include <QWriteLocker>

CourseFileHash g_courseFileHash;

CourseFileHash::CourseFileHash() = default;

CourseFileHash::~CourseFileHash() = default;

bool CourseFileHash::insertCourseFile(const UserFile &file)
{
    QWriteLocker locker(&lock);
    auto it = table.find(file.fileIdAll());
    if (it == table.end())
        table.insert(file.fileIdAll(), file);
    else
        *it = file;
    // Storing cannot fail, so the result is always true.
    return true;
}

bool CourseFileHash::selectCourseFile(const QString &fileIdAll, UserFile &out)
{
    QReadLocker locker(&lock);
    const auto it = table.constFind(fileIdAll);
    if (it == table.constEnd())
        return false;
    out = it.value();
    return true;
}

bool CourseFileHash::containsCourseFile(const QString &fileIdAll)
{
    QReadLocker locker(&lock);
    return table.contains(fileIdAll);
}
