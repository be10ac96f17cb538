#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QPushButton;
class QSpacerItem;
class QTimer;
class TipWidget;

// The forgotten-password window of the login screen: the mobile number of the account gets an
// SMS code, and code plus new password set the password through the web API, as a chain of
// four requests (number known, code sent, code right, password set). It runs before any login
// and touches no stored setting. Passwords and codes never reach the log.
class UpdatePasswordByMobile : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(UpdatePasswordByMobile)

public:
    struct Form
    {
        QWidget *userNameWidget = nullptr;
        QLineEdit *usernameLineEdit = nullptr;
        QWidget *mobileWidget = nullptr;
        QLineEdit *mobilLineEdit = nullptr;
        QLabel *checkLabel = nullptr;
        QLineEdit *checkLineEdit = nullptr;
        QPushButton *checkPushButton = nullptr;
        QWidget *passwordWidget = nullptr;
        QLineEdit *passwordLineEdit = nullptr;
        QLineEdit *surePasswordLineEdit = nullptr;
        QSpacerItem *passwordSpacer = nullptr;
        QSpacerItem *beforePasswordSpacer = nullptr;
        QSpacerItem *sureSpacer = nullptr;
        QWidget *errorTipWidget = nullptr;
        QLabel *errorLabel = nullptr;
        QPushButton *surePushButton = nullptr;
        QPushButton *exitPushButton = nullptr;
        void setupUi(QWidget *window);
    };

    explicit UpdatePasswordByMobile(QWidget *parent = nullptr);
    ~UpdatePasswordByMobile() override;

    const Form &form() const { return *ui; }
    TipWidget *tipWidget() const { return tip; }
    bool countdownRunning() const;

signals:
    void signalCloseWindow();

public slots:
    void slotGetCheckPushButtonClicked();
    void slotSurePushButtonClicked();
    void slotExitPushButtonClicked();
    void verifymobilePhoneLineEdit(QString text);
    void verifyCheckNumberLineEdit(QString text);
    void verifyPassword(QString text);
    void onUpdateTime();
    void slotVerificationMobile(QString reply);
    void slotHttpReturnCheckNumber(QString reply);
    void slotVerificationResult(QString reply);
    void slotHttpUpdatePasswordResult(QString reply);

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // The four requests of a reset; a reply is taken only for the step it answers.
    enum Step { NoStep, NumberStep, CodeSendStep, CodeCheckStep, PasswordStep, StepCount };

    void send(Step step);
    // False for a reply to a request of an earlier showing of the window (dropped).
    bool takeReply(Step step);
    // True, with a notice, while a request of this reset is on its way.
    bool waitingForReply();
    void markWrong(QLineEdit *edit, bool wrong);
    void restoreCodeButton();
    void showBox(const QString &text);
    // The live filter of one edit: the too-long box, then the illegal-character cleaning.
    void filterEdit(QLineEdit *edit, QString text, int longest, const QString &tooLong, const QString &set,
                    const QString &illegal);

    Form *ui;
    TipWidget *tip = nullptr;
    QTimer *countdown = nullptr;
    QString verificationCode;
    QString mobileNumber;
    QString newPassword;
    int ticks = 0;
    Step awaiting = NoStep;
    int stale[StepCount] = {};
};
