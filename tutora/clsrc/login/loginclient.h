#pragma once

#include <QString>
#include <QUrl>
#include <QWidget>

class BannerView;
class CodeArea;
class CoderUI;
class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPushButton;
class QRegExpValidator;
class QStackedWidget;
class SettingConfig;
class TitleView;
class UpdatePasswordByMobile;

// The client's first window, "用户登录": the banner on the left, the login form on the right
// (account, password, after three failures the picture code, remember-me, the failure line),
// the school-domain pages behind "切换平台" and the forgotten-password dialog. Pressing login
// checks the input and hands account and password to the login flow through
// signalLoginStartOut; the application object answers with slotLoginSuccessIn or
// showLoginError.
class LoginClient : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(LoginClient)

public:
    // Widgets of the form, by their object names.
    struct Form
    {
        QLabel *label = nullptr;
        QWidget *bgWidget = nullptr;
        QWidget *bannerWidget = nullptr;
        QGridLayout *bannerLayout = nullptr;
        QStackedWidget *loginStackedWidget = nullptr;
        QWidget *loginStackedWidgetPage1 = nullptr;
        QPushButton *exitButton = nullptr;
        QWidget *userWidget = nullptr;
        QLabel *userCodeLabel = nullptr;
        QLineEdit *userCodeEdit = nullptr;
        QWidget *pwdWidget = nullptr;
        QLabel *pwdLabel = nullptr;
        QLineEdit *passwordEdit = nullptr;
        QWidget *changeWidget = nullptr;
        QWidget *verifyWidget = nullptr;
        QWidget *verifyBoxWidget = nullptr;
        QLabel *verifyLabel = nullptr;
        QLineEdit *verifyEdit = nullptr;
        QGridLayout *gridLayout = nullptr;
        QCheckBox *checkBox = nullptr;
        QPushButton *forgetPassword = nullptr;
        QLabel *errorLabel = nullptr;
        QPushButton *loginButton = nullptr;
        QLabel *label_2 = nullptr;
        QPushButton *linkButton01 = nullptr;
        QPushButton *linkButton02 = nullptr;
        QPushButton *changeDnsBtn = nullptr;
        QPushButton *minButton = nullptr;
        QPushButton *codeBtn = nullptr;
        // The school-domain pages.
        QWidget *inputDnsWidget = nullptr;
        QWidget *dnsWidget = nullptr;
        QLabel *schoolDnsLabel = nullptr;
        QLineEdit *dnsEdit = nullptr;
        QPushButton *setDnsBtn = nullptr;
        QPushButton *exitButton_2 = nullptr;
        QWidget *DnsUrlWidget = nullptr;
        QLabel *dnsName = nullptr;
        QLabel *dnsUrl = nullptr;
        QPushButton *turnLoginBtn = nullptr;
        void setupUi(QWidget *window);
    };

    explicit LoginClient(QWidget *parent = nullptr);
    ~LoginClient() override;

    // Centres the window on the screen before its first show.
    void setVisible(bool visible) override;

    // The application object passes the failure text of the server links.
    void showLoginError(const QString &text);

    // Failures shown since set-up.
    int failureCount() const { return failures; }
    const Form &form() const { return *ui; }
    CodeArea *codeArea() const { return codePicture; }
    BannerView *bannerView() const { return banner; }
    TitleView *forgetPasswordFrame() const { return forgetFrame; }
    UpdatePasswordByMobile *forgetPasswordDialog() const { return forgetDialog; }

public slots:
    void slotLoginSuccessIn();
    void updateVerifyCodeImage();
    // The school-lookup reply.
    void slotGetProvider(QString reply);
    void closeLogin();
    void minLogin();
    void verifyUserCode(QString text);
    void verifyPassword(QString text);
    void verifyVeriCode(QString text);
    void storageUserCodeAndPassword();
    void startLogin();
    void onShowCode();
    void slotLinkButton();
    void clearDns();

signals:
    void signalLoginStartOut(QString account, QString password);
    // The user closed the window (its × or the window manager); a login success only hides it.
    void signalCloseOut();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;

private:
    void initial();
    void domainInitial();
    void preloadCredentials();
    void setRowFocused(QLineEdit *edit, bool focused);
    void startDomainLookup();
    void showBox(const QString &text);

    Form *ui;
    SettingConfig *settings;
    CodeArea *codePicture = nullptr;
    QRegExpValidator *codeValidator = nullptr;
    bool dragging = false;
    // Where in the window the drag's press was.
    QPoint dragOffset;
    QString userCode;
    QString password;
    QString rememberFlag;
    int failures = 0;
    QUrl registerUrl;
    QUrl forgetUrl;
    CoderUI *coder = nullptr;
    BannerView *banner = nullptr;
    TitleView *forgetFrame = nullptr;
    UpdatePasswordByMobile *forgetDialog = nullptr;
    // The web-API base before a school lookup, put back when the lookup stores nothing.
    QString baseBeforeLookup;
    bool centred = false;
};
