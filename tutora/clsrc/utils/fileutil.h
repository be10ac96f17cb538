#pragma once

#include <QString>

// Static folder and file helpers. Paths use "/"; a relative path is relative to the working
// folder (the application-data folder once start-up has entered it).
class FileUtil
{
public:
    static QString absolutePath(const QString &path);
    static bool dirExists(const QString &path);
    // One level only: true when it exists already or could be made.
    static bool dirCreate(const QString &path);
    // Every missing level; later levels are still tried after a failed one.
    static bool dirMakePath(const QString &path);
    // Ordinary files directly in the folder (no folders, no symbolic links).
    static bool dirFileCount(const QString &path, unsigned int &count);
    // Deletes the tree by hand, then removes the folder and every parent that became empty.
    static bool dirDelete(const QString &path);
    static bool dirRemove(const QString &path);
    // Copies source to target (fails when target exists); the source stays in place.
    static bool fileMove(const QString &source, const QString &target);
    static bool fileRemove(const QString &path);
};
