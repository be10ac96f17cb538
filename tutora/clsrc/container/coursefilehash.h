#pragma once

#include "model/userfile.h"

#include <QHash>
#include <QReadWriteLock>
#include <QString>

// The process-wide table of course files by fileIdAll. Records enter and leave by value; every
// operation takes the lock itself and is safe from any thread. Entries are never removed.
class CourseFileHash
{
public:
    CourseFileHash();
    virtual ~CourseFileHash();

    // Stores a copy for a new fileIdAll, otherwise assigns the record over the stored one.
    bool insertCourseFile(const UserFile &file);
    // Copies the stored record into out; an unknown id returns false and leaves out as it was.
    bool selectCourseFile(const QString &fileIdAll, UserFile &out);
    bool containsCourseFile(const QString &fileIdAll);

private:
    Q_DISABLE_COPY(CourseFileHash)

    QHash<QString, UserFile> table;
    QReadWriteLock lock;
};

extern CourseFileHash g_courseFileHash;
