#pragma once

#include "message/ctrlmessage.h"

#include <QString>
#include <QWidget>

namespace Ui {
class CourseFileView;
}

class CourseFileManager;
class QToolButton;
class TitleView;
class TransferFileView;

// The course area's course-file panel: one button ("课件", or "资料" in a meeting) that opens the
// course-file transfer window, seen only on the lecturer's side. It owns the course-file manager
// and the transfer window in its own title frame, wires them together and forwards the
// manager's news to the course area.
class CourseFileView : public QWidget
{
    Q_OBJECT

public:
    explicit CourseFileView(QWidget *parent = nullptr);
    ~CourseFileView() override;

    CourseFileManager *manager() const { return m_manager; }
    TransferFileView *transferFileView() const { return m_transferView; }
    TitleView *transferFrame() const { return m_frame; }
    QToolButton *fileButton() const;

public slots:
    // Shows the transfer window's frame (the same one on every call).
    void openCourseList();
    void slotUpdateFileStatus(const QString &fileIdAll);

signals:
    void signalLateCountInc(CtrlMessage::LateCtrlType type);
    void signalAddCourseFileOut(const QString &fileIdAll, const QString &fileName);
    void signalRemoveLocalFileOut(const QString &fileIdAll);
    void signalCourseFileStatus(const QString &fileIdAll, int progress);
    void signalFileDownloadFinish(const QString &fileIdAll);
    // Inbound: the course area asks for a local course file to be removed.
    void signalRemoveLocalFileIn(const QString &fileIdAll);

private:
    void initial();
    void viewInitial();

    Ui::CourseFileView *ui;
    CourseFileManager *m_manager = nullptr;
    TransferFileView *m_transferView = nullptr;
    TitleView *m_frame = nullptr;
};
