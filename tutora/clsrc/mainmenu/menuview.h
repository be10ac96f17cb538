#pragma once

#include <QString>
#include <QWidget>

#include "userinfo/userinfo.h"

class MenuButton;
class QLabel;
class QMovie;
class QSpacerItem;
class QVBoxLayout;

// The column of large buttons on the left of the main boards: the three pages (video,
// courseware, whiteboard), which the lecturer's choice also switches for every student; the
// answer card, roll call and meeting start; the class's hand-up permission for the lecturer and
// the press-and-hold hand-up for the others; an animated hand with the number of raised hands.
class MenuView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(MenuView)

public:
    struct Form
    {
        QVBoxLayout *verticalLayout_2 = nullptr;
        QVBoxLayout *pageLayout = nullptr;
        MenuButton *videoButton = nullptr;
        MenuButton *courseButton = nullptr;
        MenuButton *painterButton = nullptr;
        MenuButton *answerButton = nullptr;
        MenuButton *handControlButton = nullptr;
        MenuButton *handupButton = nullptr;
        QWidget *handupWidget = nullptr;
        QVBoxLayout *verticalLayout = nullptr;
        QLabel *handup_label = nullptr;
        QLabel *handup_text = nullptr;
        MenuButton *rollcallButton = nullptr;
        QSpacerItem *verticalSpacer = nullptr;
        MenuButton *startButton = nullptr;
        void setupUi(QWidget *widget);
    };

    // UI types of the course area.
    enum UiType { UiCourse = 0, UiPainter = 1, UiVideo = 3 };

    explicit MenuView(QWidget *parent = nullptr);
    ~MenuView() override;

    void resetMenuState();
    void sendLateState(const QString &uid);

    const Form &form() const { return *ui; }
    int currentUiType() const { return uiType; }
    QLabel *countLabel() const { return handupCount; }
    QMovie *handMovie() const { return movie; }

signals:
    void signalCenterPageChange(int page);
    void signalAnswerButtonClicked();
    void signalHideAnsercard();
    void signalRollCallButtonClicked();
    void signalStartOrStopClass();
    void signalHandButtonChanged(QString uid, bool up);
    void signalHandDisable();
    void signalHandControlButtonClicked(int x, int y);

public slots:
    void slotLectOnline(UserInfo info);
    void slotLectOffline(UserInfo info);
    void slotChangeUIType(int type);
    void slotClassesBeginOrEndIn(bool idle, bool enabled, QString text);
    void slotHandControlLock();
    void slotHandUpNum(const int &n);
    void slotEndClass();
    void slotButtonToggled(bool checked);
    void slotButtonClicked();
    void slotButtonPressed();
    void slotButtonReleased();
    void slotSetHandUpLock(bool locked);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void initial();
    void applyVisibility();
    void setPageButtonsEnabled(bool enabled);
    void setHandButton(MenuButton *button, bool allowed);
    // The lecturer has forbidden hand-up ("enable" is "0").
    bool handUpForbidden() const;
    // The hand-up permission ("2" allowed, "3" forbidden) to the class, or to one user.
    void sendHandPermission(const QString &uid = QString());
    // The current page to the class, or to one user.
    void sendPageSwitch(const QString &uid = QString());
    void emitHandControlPosition();

    Form *ui;
    int uiType = UiCourse;
    QMovie *movie;
    QLabel *handupCount;
};
