#pragma once

#include <QString>

// The upload row of a recording in the local transfer table: written when the recording
// starts (the transfer pages upload it later), removed when no file came of it.
class RecordUploadRow final
{
public:
    RecordUploadRow() = delete;

    // The folder of the recordings and that of uploaded ones, in the working folder.
    static QString mediaFolder();
    static QString finishedFolder();

    // The row of recording `fileName` of the logged-in user: path "./media/" + name, offset 0,
    // the joined class's title. False when it could not be written.
    static bool save(const QString &fileName);
    static bool remove(const QString &fileName);
    // At start, while no recording runs: an empty recording file (a run that ended before its
    // first picture reached the disk) and its upload rows are removed, never offered for upload.
    // The number of files dropped.
    static int dropEmptyRecordings();
};
