#pragma once

#include "dao/basedao.h"
#include "model/userfile.h"

#include <QList>
#include <QString>

// Rows of the table "UserFile": the course files downloaded per user. Each operation is one open
// period; a save (test, then update or insert) is two.
class UserFileDao : public BaseDao
{
public:
    // Creates the table, or deletes the rows of unfinished downloads (status 0 or 1).
    static bool initial();
    // Runs inside an open period.
    static bool deleteUnfinished();

    bool saveUserFile(const UserFile &file);
    bool insertUserFile(const UserFile &file);
    bool updateUserFile(const UserFile &file);
    bool deleteUserFile(const QString &id);
    // Reads id, fileName, fileUrl and fileCount of the record's row into it.
    bool selectUserFileById(UserFile &file) const;
    // The user's rows of status 2, and of the given status too when it is not negative.
    bool selectUserFileList(const QString &userId, QList<UserFile> &list, const int status) const;
    // Whether a row with this id and a status other than 0 exists.
    bool verifyUserFileById(const QString &id, bool &exist) const;
};
