#pragma once

#include <QDateTime>
#include <QWidget>

#include <functional>

class BindTipView;
class DeviceSetView;
class QPushButton;
class QStackedWidget;
class SelectClassView;
class SettingConfig;
class VideobackView;

// The window a teacher sees after logging in and between lessons: a column of tab buttons
// switching the pages of live classes, lesson review, homework, personal centre and the device
// check. On the first run it opens on the device check with the column disabled until the check
// is finished. It relays the class page's join request and tells the application object when
// it is closed.
class ClassManagerView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(ClassManagerView)

public:
    explicit ClassManagerView(QWidget *parent = nullptr);
    ~ClassManagerView() override;

    void clearClassList();
    void reloadClassList();
    // The review reload guard: true (and the time stored) when at least 31 whole seconds
    // passed since the last accepted reload.
    bool updateTable(int table);

    // Replaces the clock of the reload guard (tests).
    void setClock(std::function<QDateTime()> clock);

    SelectClassView *selectClassView() const { return selectView; }
    DeviceSetView *deviceSetView() const { return deviceView; }
    BindTipView *bindTipView() const { return personView; }
    VideobackView *videobackView() const { return playView; }
    QWidget *leftColumn() const { return leftWidget; }
    QStackedWidget *pages() const { return stackedWidget; }
    QPushButton *classTabButton() const { return classButton; }
    QPushButton *playTabButton() const { return playButton; }
    QPushButton *homeworkTabButton() const { return homeworkButton; }
    QPushButton *personTabButton() const { return personButton; }
    QPushButton *deviceTabButton() const { return deviceButton; }

signals:
    void signalRequestJoinClassesOut();
    void signalCloseEventOut();

public slots:
    void slotTabButtonClicked(bool checked);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void setupForm();
    void initial();
    void slotTestFinished();

    SettingConfig *settings;
    std::function<QDateTime()> now;
    QDateTime lastReviewReload;
    QWidget *leftWidget = nullptr;
    QStackedWidget *stackedWidget = nullptr;
    QPushButton *classButton = nullptr;
    QPushButton *playButton = nullptr;
    QPushButton *homeworkButton = nullptr;
    QPushButton *personButton = nullptr;
    QPushButton *deviceButton = nullptr;
    SelectClassView *selectView = nullptr;
    DeviceSetView *deviceView = nullptr;
    VideobackView *playView = nullptr;
    BindTipView *personView = nullptr;
    QWidget *homeworkView = nullptr;
};
