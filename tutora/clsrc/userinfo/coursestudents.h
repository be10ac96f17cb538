#pragma once

#include <QMap>
#include <QString>
#include <QVariant>

// The students enrolled in the joined course, by user id: "userName,accountId". The roll call
// reads it. Ids are kept whole as text, so large or non-numeric ids never share a key.
extern QMap<QString, QString> g_courseStudents;

class CourseStudents final
{
public:
    CourseStudents() = delete;

    // Stores every student of the web API's reply into g_courseStudents (an existing id is
    // overwritten, nothing is removed). False, with the map unchanged, when the reply is not a
    // list of students.
    static bool storeReply(const QString &json);
    // An id field as text: a whole number in decimal, any other value as it stands.
    static QString idText(const QVariant &value);
};
