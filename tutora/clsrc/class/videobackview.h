#pragma once

#include "class/singleflight.h"
#include "message/groupinfo.h"

#include <QDateTime>
#include <QPointer>
#include <QString>
#include <QWidget>

class ClassListWidget;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QStackedWidget;
class QTabWidget;
class QVBoxLayout;
class TipWidget;
class TitleView;
class TransferRecordView;
class UploadButton;
class VideoListView;
class VideoPlayView;

// The lesson-review page of the class manager: reviewable courses in three tabs of paged card
// lists, the series page of one course, the player window of a recorded lesson and the
// recording-upload window behind a button that shows the upload progress.
class VideobackView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(VideobackView)

public:
    explicit VideobackView(QWidget *parent = nullptr);
    ~VideobackView() override;

    void setUploadActive(bool active);
    void reloadCurrentTab();

    QTabWidget *tabWidget() const { return tabs; }
    ClassListWidget *courseList(int index) const;
    QStackedWidget *stackedWidget() const { return stack; }
    QPushButton *refreshButton() const { return pushButton; }
    UploadButton *uploadButton() const { return uploadBtn; }
    TipWidget *tipWidget() const { return tip; }
    TransferRecordView *uploadPage() const { return transferView; }
    TitleView *uploadWindow() const { return transferWindow; }
    VideoListView *seriesPage() const { return listView; }
    VideoPlayView *player() const { return playView; }
    TitleView *playerWindow() const { return playWindow; }

public slots:
    void slotUploadButtonClicked();
    void slotEnterClassButtonClicked(GroupInfo course);
    void slotVideoOpenButtonClicked(GroupInfo lesson);
    void slotTabWidgetTabChanged(int index);
    void slotReviewCourseProtocol(QString json);
    void slotRequestGroupInfo(QString lessonType, int page);
    void slotReturnButtonClicked();
    void slotShow();

protected:
    void resizeEvent(QResizeEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void setupForm();
    void initial();
    void slotRefreshClicked();
    void slotVideoListReply(const QString &json);

    // Form.
    QHBoxLayout *horizontalLayout = nullptr;
    QStackedWidget *stack = nullptr;
    QHBoxLayout *titleLayout = nullptr;
    QLabel *titleLabel = nullptr;
    QPushButton *pushButton = nullptr;
    UploadButton *uploadBtn = nullptr;
    QTabWidget *tabs = nullptr;
    QVBoxLayout *seriesLayout = nullptr;

    TransferRecordView *transferView = nullptr;
    TitleView *transferWindow = nullptr;
    VideoListView *listView = nullptr;
    VideoPlayView *playView = nullptr;
    TitleView *playWindow = nullptr;
    QDateTime lastRefresh;
    TipWidget *tip = nullptr;

    SingleFlight courseFlight;
    QPointer<ClassListWidget> requestedList; // the list the course request in flight fills
    SingleFlight videoFlight;
    QPointer<QWidget> hiddenWindow;          // the class manager's window while the player shows
};
