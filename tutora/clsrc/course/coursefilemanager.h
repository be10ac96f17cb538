#pragma once

#include "message/ctrlmessage.h"
#include "model/userfile.h"

#include <QList>
#include <QObject>
#include <QString>

// Keeps the course-file table and cache folder in step with the downloads of the course-file
// transfer window, and carries the class server's answers about course files to that window.
class CourseFileManager : public QObject
{
    Q_OBJECT

public:
    explicit CourseFileManager(QObject *parent = nullptr);
    ~CourseFileManager() override;

public slots:
    void slotGetFileStart(const QString &fileIdAll, const QString &fileName,
                          const QString &fileUrl);
    void slotGetFileResult(const QString &fileIdAll, bool ok);
    void slotRemoveLocalFile(const QString &fileIdAll);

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
    void removeDBGetFileRecord(const QString &id);
    void removeFileAndDir(const QString &fileIdAll);
};
