#pragma once

#include "interface/mainviewinterface.h"
#include "profession/boardcolumns.h"

#include <QString>
#include <QWidget>

class CenterView;
class ChatView;
class DeviceSetMini;
class ExitConfirmation;
class MediaViewInterface;
class MenuView;
class QHBoxLayout;
class QVBoxLayout;
class TipWidget;
class TitleView;
class ToolView;
class UserInfoView;

// The main board of meetings: the menu, the course area with the meeting video panel on its
// meeting page, the students and chat stacked on the right, and the tool bar. A smaller
// sibling of the school-class board: no recording, hand-up list or enrolled students.
class TeacherClassView : public QWidget, public MainViewInterface
{
    Q_OBJECT
    Q_DISABLE_COPY(TeacherClassView)

public:
    struct Form : BoardColumns
    {
        QVBoxLayout *userLayout = nullptr;
        QVBoxLayout *chatLayout = nullptr;
        QVBoxLayout *toolLayout = nullptr;
        void setupUi(QWidget *board);
    };

    explicit TeacherClassView(QWidget *parent = nullptr);
    ~TeacherClassView() override;

    void initialLater();
    void clientOnline() override;
    void clientOffline() override;
    // What the close (closeEvent) does to the own push and the class server, for an end without
    // the event loop (the display is gone): no widget is shown, closed or drawn, and the page's
    // state is not kept (the process ends).
    void endMediaWithoutEventLoop();

    const Form &form() const { return ui; }
    TitleView *frame() const { return titleView; }
    MenuView *menu() const { return menuView; }
    UserInfoView *users() const { return userInfoView; }
    ChatView *chat() const { return chatView; }
    CenterView *center() const { return centerView; }
    MediaViewInterface *mediaPanel() const { return mediaView; }
    ToolView *toolBar() const { return toolView; }
    TipWidget *tipLine() const { return tipWidget; }
    ExitConfirmation *exitQuestion() const { return exitConfirmation; }

public slots:
    void sendLateState(QString uid);
    void slotShowTip(QString text, uint seconds);
    void slotShowTip(QString text);

signals:
    void signalCloseOut();

protected:
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void frameInitial();
    void menuInitial();
    void userInitial();
    void chatInitial();
    void centerInitial();
    void mediaInitial();
    void toolInitial();
    void tipInitial();

    // Remote device check (teacherclassviewtools.cpp).
public:
    DeviceSetMini *deviceCheck() const { return deviceSetMini; }
    TitleView *deviceFrame() const { return deviceTitle; }

private:
    void deviceInitial();
    DeviceSetMini *deviceSetMini = nullptr;
    TitleView *deviceTitle = nullptr;
    // End of the remote device check.

    Form ui;
    TitleView *titleView = nullptr;
    MenuView *menuView = nullptr;
    UserInfoView *userInfoView = nullptr;
    ChatView *chatView = nullptr;
    CenterView *centerView = nullptr;
    MediaViewInterface *mediaView = nullptr;
    ToolView *toolView = nullptr;
    TipWidget *tipWidget = nullptr;
    ExitConfirmation *exitConfirmation = nullptr;
};
