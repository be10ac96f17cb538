#pragma once

#include "course/folderage.h"
#include "message/ctrlmessage.h"
#include "model/userfile.h"

#include <QList>
#include <QObject>
#include <QString>

struct CourseFileLine;

// Keeps the course-file table, the process-wide course-file map and the cache folder
// "fileRecv/<user id>" in step: it reads the class server's course-file lines, records the
// downloads of the course-file transfer window, reconciles and prunes the cache, and reports all
// of it by signals. Lives on the GUI thread.
//
// Course-file ids and the user id are checked at this border: a value that is not a plain id
// is logged and dropped before any path, row or message uses it.
class CourseFileManager : public QObject
{
    Q_OBJECT

public:
    // A cache folder this many whole days old is deleted by the reconciliation.
    static constexpr int maxFolderAgeDays = 3;

    explicit CourseFileManager(QObject *parent = nullptr);
    ~CourseFileManager() override;

    // Reconciles the cache folder with the table's downloaded rows.
    void verifyLocalFile();
    // A file found valid in the cache: into the map (announced to the class by the lecturer the
    // first time in this run) and to the course area.
    void addCourseFile(UserFile &file);

    // The clock that dates cache folders; tests move it forward.
    void setClock(FolderAge::Clock now);

    // The unpacked folder of a course file of the logged-in user.
    static QString courseFileDir(const QString &fileIdAll);

public slots:
    void slotProtocolAnalysis(const QString &line);
    void slotGetFileStart(const QString &fileIdAll, const QString &fileName,
                          const QString &fileUrl);
    void slotGetFileResult(const QString &fileIdAll, bool ok);
    void slotRemoveLocalFile(const QString &fileIdAll);
    void slotLocalFileUpdate(const QList<UserFile> &serverFiles);

signals:
    void signalReadFileList(const QList<UserFile> &list);
    void signalCourseFileResult(const QString &uploadId, const QString &fileIdAll,
                                const QString &fileName, int result);
    void signalGetFileResult(const QString &fileIdAll, const QString &fileName,
                             const QString &fileUrl, int result);
    void signalDeleteFileResult(const QString &fileIdAll, int result);
    void signalAddCourseFileOut(const QString &fileIdAll, const QString &fileName);
    void signalCourseFileProgress(const QString &fileIdAll, int progress);
    void signalFileDownloadFinish(const QString &fileIdAll);
    void signalRemoveLocalFileOut(const QString &fileIdAll);
    void signalLateCountInc(CtrlMessage::LateCtrlType type);

private:
    void initial();
    void fileInfoAnswer(const CourseFileLine &line);
    // Whether the file is being downloaded or unpacked in this run.
    static bool isDownloading(const QString &fileIdAll);
    static bool isUserIdUsable();
    void removeDBGetFileRecord(const QString &id);
    void removeFileAndDir(const QString &fileIdAll);

    FolderAge m_folderAge;
};
