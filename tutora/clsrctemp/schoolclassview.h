#pragma once

#include "interface/mainviewinterface.h"
#include "profession/boardcolumns.h"
#include "profession/handuplist.h"
#include "userinfo/userinfo.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

class AnswerCard;
class CallTheRoll;
class CenterView;
class ChatView;
class DeviceSetMini;
class IntegralView;
class PraiseView;
class ExitConfirmation;
class LogoutView;
class MediaViewInterface;
class MenuView;
class QGridLayout;
class QHBoxLayout;
class QTabWidget;
class QVBoxLayout;
class RecordUI;
class ResultAnalysis;
class TipLabel;
class TipWidget;
class TitleView;
class ToolView;
class UserInfoHandUpListView;
class UserInfoView;

// The main board of the school-class lessons: the menu on the left, the course area in the
// middle and, on the right, the video panel, the students and chat tabs and the tool bar. It
// builds its parts in a fixed order, wires them to each other and to the class server and
// presence manager, and runs the lesson: on- and offline, the enrolled students, late joiners,
// raised hands, the frame lock while recording, and leaving (after a running recording ends).
class SchoolClassView : public QWidget, public MainViewInterface
{
    Q_OBJECT
    Q_DISABLE_COPY(SchoolClassView)

public:
    struct Form : BoardColumns
    {
        QVBoxLayout *mediaLayout = nullptr;
        QGridLayout *rightMidLayout = nullptr;
        QTabWidget *userChatWidget = nullptr;
        QWidget *userWidget = nullptr;
        QVBoxLayout *userLayout = nullptr;
        QWidget *chatWidget = nullptr;
        QVBoxLayout *chatLayout = nullptr;
        QVBoxLayout *toolLayout = nullptr;
        void setupUi(QWidget *board);
    };

    explicit SchoolClassView(QWidget *parent = nullptr);
    ~SchoolClassView() override;

    void initialLater();
    void clientOnline() override;
    void clientOffline() override;
    // The lesson's media end as the board's close ends them, with no event loop left to run (the
    // display was lost): the recording is stopped and waited for here, at most waitMs, and the
    // streams are stopped.
    void endMediaWithoutEventLoop(int waitMs);

    // Parts of the board, for tests and the window flow.
    const Form &form() const { return ui; }
    TitleView *frame() const { return titleView; }
    MenuView *menu() const { return menuView; }
    UserInfoView *users() const { return userInfoView; }
    CenterView *center() const { return centerView; }
    MediaViewInterface *mediaPanel() const { return mediaView; }
    ToolView *toolBar() const { return toolView; }
    TipWidget *tipLine() const { return tipWidget; }
    RecordUI *recordBar() const;
    TipLabel *chatTabMarker() const { return chatTip; }
    ChatView *chat() const { return chatView; }
    TitleView *handUpFrame() const { return handUpTitle; }
    UserInfoHandUpListView *handUpView() const { return handUpListView; }
    ExitConfirmation *exitQuestion() const { return exitConfirmation; }
    TitleView *noticeFrame() const { return noticeTitle; }
    const HandUpList &handUps() const { return handUpList; }
    bool isRecording() const { return recording; }
    bool isHandUpListShown() const { return handUpListShown; }

public slots:
    void sendLateState(QString uid);
    void slotClassBeginOrEnd(bool begun);
    void slotRecordStateChange(bool on);
    void slotLockStateChange(bool locked);
    void slotTitleMainViewEnable();
    void slotShowTip(QString text, uint seconds);
    void slotShowTip(QString text);
    void slotUserChatTip(QString target, bool show);
    void slotSaveUserList(QString json);
    void slotRequestUserList();
    void slotRecordEnd();
    void slotLogoutClose();
    void slotHandControlButtonClicked(int x, int y);
    void slotUserInfoHandUpChange(QString uid, bool up);
    void slotForceClassEnd();

signals:
    void singalsetOnlineSum(uint sum);
    void signalStartQustion();
    void signalCloseOut();
    void signalClassBeginOrEnd(bool begun);
    void signalUserLogout(UserInfo info);
    void signalClose();
    void signalHandControlLock();
    void signalShowHandUpNum(int count);
    void signalShowHandUpListView(QList<UserInfo> users);
    void signalMouseClicked();
    void signalSendClassFile();
    // The recording bar's upload request, for the page that uploads recordings.
    void signalShowUpload(bool show);

    // ---- Answer card, its result window and the roll call (schoolclassviewanswer.cpp) ----
    // Build steps of the board; each builds once, a second call does nothing. The framed
    // windows have no parent and go with the board.
public:
    void answerInitial();
    void callRollInitial();
    // For the late-joiner step: a newcomer gets the running question.
    void sendAnswerLateState(const QString &uid);
    AnswerCard *answerCardView() const { return answerCard; }
    TitleView *answerFrame() const { return answerTitle; }
    ResultAnalysis *resultView() const { return resultAnalysis; }
    TitleView *resultFrame() const { return resultTitle; }
    CallTheRoll *callRollView() const { return callTheRoll; }
    TitleView *callRollFrame() const { return callRollTitle; }
public slots:
    void reSetCallTheRollSize(int width, int height);
private:
    AnswerCard *answerCard = nullptr;
    TitleView *answerTitle = nullptr;
    ResultAnalysis *resultAnalysis = nullptr;
    TitleView *resultTitle = nullptr;
    CallTheRoll *callTheRoll = nullptr;
    TitleView *callRollTitle = nullptr;
    // ---- end of the answer card and roll call ----

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void frameInitial();
    void menuInitial();
    void userInitial();
    void chatInitial();
    void centerInitial();
    void logoutInitial();
    void recordInitial();
    void mediaInitial();
    void webrtcPanelInitial();
    void classPanelInitial();
    void toolInitial();
    void tipInitial();
    void handUpInitial();
    // Classroom tools: praise toast, points window and remote device check
    // (schoolclassviewtools.cpp).
public:
    PraiseView *praise() const { return praiseView; }
    IntegralView *integral() const { return integralView; }
    TitleView *integralFrame() const { return integralTitle; }
    DeviceSetMini *deviceCheck() const { return deviceSetMini; }
    TitleView *deviceFrame() const { return deviceTitle; }

private:
    void praiseInitial();
    void integralInitial();
    void deviceInitial();
    PraiseView *praiseView = nullptr;
    IntegralView *integralView = nullptr;
    TitleView *integralTitle = nullptr;
    DeviceSetMini *deviceSetMini = nullptr;
    TitleView *deviceTitle = nullptr;
    // End of the classroom tools.

    // The connections of initialLater that need the board's frame.
    void frameLater();
    void applyFrameLock();
    void slotHandUpListClosed();
    void slotNoticeConfirmed();
    // Stops a running recording and the own push and keeps the course page; true when the
    // board has to wait for the recording's end before it closes.
    bool stopRecordingBeforeClose();

    Form ui;
    TitleView *titleView = nullptr;
    MenuView *menuView = nullptr;
    UserInfoView *userInfoView = nullptr;
    UserInfoHandUpListView *handUpListView = nullptr;
    TitleView *handUpTitle = nullptr;
    TipLabel *chatTip = nullptr;
    ChatView *chatView = nullptr;
    CenterView *centerView = nullptr;
    MediaViewInterface *mediaView = nullptr;
    ToolView *toolView = nullptr;
    TipWidget *tipWidget = nullptr;
    ExitConfirmation *exitConfirmation = nullptr;
    LogoutView *noticeView = nullptr;
    TitleView *noticeTitle = nullptr;
    // In the frame's title bar it may be deleted with the frame before the board.
    QPointer<RecordUI> recordUI;
    bool recording = false;
    bool screenLocked = false;
    bool handUpListShown = false;
    HandUpList handUpList;
};
