#pragma once

#include <QString>
#include <QWidget>

class CourseFileManager;
class TitleView;
class TransferFileView;

// Owner of the course-file machinery of the course area: the course-file manager and the
// course-file transfer window in its own title frame, wired together.
class CourseFileView : public QWidget
{
    Q_OBJECT

public:
    explicit CourseFileView(QWidget *parent = nullptr);
    ~CourseFileView() override;

    CourseFileManager *manager() const { return m_manager; }
    TransferFileView *transferFileView() const { return m_transferView; }
    TitleView *transferFrame() const { return m_frame; }

public slots:
    // Shows the transfer window's frame (the same one on every call).
    void openCourseList();
    void slotUpdateFileStatus(const QString &fileIdAll);

signals:
    void signalCourseFileStatus(const QString &fileIdAll, int progress);

private:
    void initial();
    void viewInitial();

    CourseFileManager *m_manager = nullptr;
    TransferFileView *m_transferView = nullptr;
    TitleView *m_frame = nullptr;
};
