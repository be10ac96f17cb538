#pragma once

#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QLineEdit;
class QPushButton;

// The client's first window: account and password, the remember-me box, the failure line and,
// after repeated failures, a picture-code row. Pressing login hands the credentials to the
// login flow through signalLoginStartOut; the application object answers with
// slotLoginSuccessIn or showLoginError.
class LoginClient : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(LoginClient)

public:
    explicit LoginClient(QWidget *parent = nullptr);
    ~LoginClient() override;

    // Failures shown since set-up.
    int failureCount() const { return failures; }
    QString verifyCode() const { return code; }

public slots:
    void startLogin();
    void slotLoginSuccessIn();
    void updateVerifyCodeImage();
    void showLoginError(const QString &text);

signals:
    void signalLoginStartOut(const QString &account, const QString &password);
    // The user closed the window (its × or the window manager); a login success only hides it.
    void signalCloseOut();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void initial();

    QLineEdit *userCodeEdit = nullptr;
    QLineEdit *passwordEdit = nullptr;
    QWidget *verifyWidget = nullptr;
    QLineEdit *verifyEdit = nullptr;
    QLabel *codeLabel = nullptr;
    QCheckBox *checkBox = nullptr;
    QLabel *errorLabel = nullptr;
    QPushButton *loginButton = nullptr;
    QPushButton *exitButton = nullptr;

    QString userCode;
    QString password;
    QString rememberFlag;
    int failures = 0;
    QString code;
};
