#pragma once

#include "model/userfile.h"

#include <QList>
#include <QString>

// One class-server line of type 4 (course files), read and checked. The reader is a static
// function so the manager, its table of unit cases and the fuzz target share it.
struct CourseFileLine
{
    enum Kind {
        Unknown = -1,
        FileInfo = 0,        // kinds "0" and "1": a file's name, URL and server flag
        FileList = 2,        // the user's course files on the server
        FilePushed = 3,      // a file pushed to the class
        DeleteResult = 5,    // answer to a delete request
        UploadConverted = 6  // an uploaded file was converted (or failed)
    };

    Kind kind = Unknown;
    QString fileIdAll;       // every kind but the list
    QString fileName;        // FileInfo, UploadConverted
    QString fileUrl;         // FileInfo
    int number = 0;          // FileInfo: the server flag; DeleteResult, UploadConverted: result
    QString transferId;      // UploadConverted
    QList<UserFile> files;   // FileList, records composed with the given user id

    // Reads a line whose field 0 is "4". False (with the warning) when the line is dropped;
    // kind then still says which kind the line claimed, once field 1 could be read.
    static bool read(const QString &line, const QString &userId, CourseFileLine &out);

    // A course-file id as the cache may use it: letters and digits, one "_", then the course
    // type in decimal digits. Anything else could name a path outside its folder.
    static bool isFileIdAll(const QString &fileIdAll);
};
