#include "login/loginclient.h"

#include "login/bannerview.h"
#include "login/codearea.h"
#include "login/coderui.h"
#include "login/logincharacters.h"
#include "login/loginresources.h"
#include "login/updatepasswordbymobile.h"
#include "platform/compositor.h"
#include "socketclientmanager.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "utils/settingconfig.h"
#include "utils/weburl.h"
#include "window/titleview.h"

#include <QCheckBox>
#include <QFile>
#include <QGridLayout>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPainter>
#include <QPushButton>
#include <QRegExpValidator>
#include <QScreen>
#include <QShortcut>
#include <QStackedWidget>
#include <QStyleOption>
#include <QTextStream>

namespace {

const QString kFlagKey = QStringLiteral("isread/flag");
const QString kUserCodeKey = QStringLiteral("userinfo/usercode");
const QString kPasswordKey = QStringLiteral("userinfo/password");
constexpr int kUserCodeLimit = 15;
constexpr int kPasswordLimit = 16;
constexpr int kShadowRadius = 10;

struct RowLook
{
    const char *focusedIcon;
    const char *unfocusedIcon;
};

const RowLook kUserLook = {"background-image: url(:/clsrc/image/login/ico_1.png);border:none;",
                           "background-image: url(:/clsrc/image/login/ico_01.png);border:none;"};
const RowLook kPasswordLook = {"background-image: url(:/clsrc/image/login/ico_2.png);border:none;",
                               "background-image: url(:/clsrc/image/login/ico_02.png);border:none;"};
const RowLook kVerifyLook = {"background-image: url(:/clsrc/image/login/ico_3.png);border:none;",
                             "background-image: url(:/clsrc/image/login/ico_03.png);border:none;"};

// A port as the endpoint table holds it: decimal digits only, 0 to 65535.
bool parsePort(const QString &text, quint16 &port)
{
    if (text.isEmpty() || text.size() > 5)
        return false;
    for (const QChar c : text)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    const uint value = text.toUInt();
    if (value > 65535)
        return false;
    port = quint16(value);
    return true;
}

} // namespace

LoginClient::LoginClient(QWidget *parent)
    : QWidget(parent), ui(new Form), settings(&SettingConfig::getSetting())
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    loginResourcesInitial();
    ui->setupUi(this);
    // Without a compositing manager transparent pixels show black: then the window is white.
    if (Compositor::isRunning()) {
        setAttribute(Qt::WA_TranslucentBackground);
    } else {
        QPalette white = palette();
        white.setColor(QPalette::Window, Qt::white);
        setPalette(white);
        setAutoFillBackground(true);
    }
    setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint);
    setWindowTitle(QStringLiteral("用户登录"));
    initial();
}

LoginClient::~LoginClient()
{
    LOG_ENTRY(Debug);
    // Deleted at once: the window goes when the event loop has already ended.
    delete codeValidator;
    delete forgetFrame;  // and the dialog inside it
    delete ui;
}

void LoginClient::initial()
{
    QFile qss(QStringLiteral(":/qss/login.qss"));
    if (qss.open(QIODevice::ReadOnly | QIODevice::Text)) {
        QTextStream stream(&qss);
        stream.setCodec("UTF-8");
        setStyleSheet(stream.readAll());
    }

    codePicture = new CodeArea(this);
    codePicture->setObjectName(QStringLiteral("codeArea"));
    codePicture->setFixedSize(110, 40);
    ui->gridLayout->addWidget(codePicture, 0, 0);
    codePicture->setAttribute(Qt::WA_MouseTracking);

    codeValidator = new QRegExpValidator(QRegExp(QStringLiteral("[\\d]+$"), Qt::CaseSensitive), nullptr);
    ui->verifyEdit->setValidator(codeValidator);
    ui->passwordEdit->setEchoMode(QLineEdit::Password);

    ui->linkButton01->setCursor(Qt::PointingHandCursor);
    ui->linkButton02->setCursor(Qt::PointingHandCursor);
    ui->loginButton->setCursor(Qt::PointingHandCursor);
    ui->loginButton->setFocus(Qt::OtherFocusReason);
    // The keypad's Enter key clicks the login button.
    ui->loginButton->setShortcut(QKeySequence(Qt::Key_Enter));

    forgetDialog = new UpdatePasswordByMobile(this);
    forgetFrame = new TitleView(forgetDialog, QStringLiteral("忘记密码"), 70, nullptr);
    forgetFrame->setWindowFlags(forgetFrame->windowFlags() | Qt::FramelessWindowHint | Qt::Tool);
    forgetDialog->setFixedSize(450, 310);

    preloadCredentials();

    connect(ui->exitButton, &QPushButton::clicked, this, &LoginClient::closeLogin);
    connect(ui->minButton, &QPushButton::clicked, this, &LoginClient::minLogin);
    connect(ui->userCodeEdit, &QLineEdit::textChanged, this, &LoginClient::verifyUserCode);
    connect(ui->passwordEdit, &QLineEdit::textChanged, this, &LoginClient::verifyPassword);
    connect(ui->verifyEdit, &QLineEdit::textChanged, this, &LoginClient::verifyVeriCode);
    connect(ui->loginButton, &QPushButton::clicked, this, &LoginClient::startLogin);
    connect(ui->checkBox, &QCheckBox::clicked, this, &LoginClient::storageUserCodeAndPassword);
    connect(ui->codeBtn, &QPushButton::clicked, this, &LoginClient::onShowCode);
    connect(forgetDialog, &UpdatePasswordByMobile::signalCloseWindow, forgetFrame, &QWidget::hide);
    connect(ui->forgetPassword, &QPushButton::clicked, this, [this] {
        // The frame's × closes (hides) the dialog with it: show both.
        forgetDialog->show();
        forgetFrame->show();
    });

    // Links by user type; the window is built before any login, so the type is 0 here.
    const QString host = g_socketHost;
    if (g_userType == 0) {
        forgetUrl = QUrl(QStringLiteral("http://%1/no_pass.html?roleType=teacher").arg(host));
        ui->linkButton01->hide();
        ui->linkButton02->setText(QStringLiteral("忘记密码"));
    } else if (g_userType == 1) {
        registerUrl = QUrl(QStringLiteral("http://%1/register.html").arg(host));
        forgetUrl = QUrl(QStringLiteral("http://%1/no_pass.html?roleType=student").arg(host));
        ui->linkButton01->setText(QStringLiteral("立即注册"));
        ui->linkButton02->setText(QStringLiteral("忘记密码"));
    } else {
        ui->linkButton01->setText(QStringLiteral("立即注册"));
        ui->linkButton02->setText(QStringLiteral("忘记密码"));
    }
    connect(ui->linkButton01, &QPushButton::clicked, this, &LoginClient::slotLinkButton);
    connect(ui->linkButton02, &QPushButton::clicked, this, &LoginClient::slotLinkButton);

    domainInitial();

    coder = new CoderUI(this);
    coder->hide();
    banner = new BannerView(this);
    banner->setObjectName(QStringLiteral("bannerView"));
    ui->bannerLayout->addWidget(banner, 0, 0);

    setRowFocused(ui->userCodeEdit, false);
    setRowFocused(ui->passwordEdit, false);
    setRowFocused(ui->verifyEdit, false);
    ui->loginButton->setStyleSheet(QStringLiteral("QPushButton{border-radius:3px;background-color:#1896EA;}"));

    // The panel's grey shadow (offset 0, blur 10) is painted by the window itself: a graphics
    // effect on the panel overdraws the logo that stands above it at every repaint of the form.

    ui->userCodeEdit->installEventFilter(this);
    ui->passwordEdit->installEventFilter(this);
    ui->verifyEdit->installEventFilter(this);
    // Pasting into the password edit is refused in every form: keys, menu and middle button.
    ui->passwordEdit->setContextMenuPolicy(Qt::NoContextMenu);

    ui->verifyWidget->hide();
    ui->errorLabel->hide();
    failures = 0;
    ui->linkButton01->hide();
    ui->linkButton02->hide();
    // The logo stands above the panel.
    ui->label->raise();
}

void LoginClient::preloadCredentials()
{
    rememberFlag = settings->getValue(kFlagKey);
    if (rememberFlag == QLatin1String("1")) {
        ui->checkBox->setChecked(true);
        QString storedCode = settings->getValue(kUserCodeKey);
        const bool codeClean = LoginCharacters::filter(storedCode, LoginCharacters::userCodeAlphabet);
        if (codeClean) {
            userCode = storedCode;
            ui->userCodeEdit->setText(userCode);
        }
        // The settings layer hands back readable text; one it cannot open reads as empty.
        QString storedPassword = settings->getValue(kPasswordKey);
        const bool passwordClean = LoginCharacters::filter(storedPassword, LoginCharacters::passwordAlphabet);
        if (codeClean && passwordClean) {
            password = storedPassword;
            ui->passwordEdit->setText(password);
        }
    } else if (rememberFlag.isEmpty()) {
        ui->checkBox->setChecked(true);
        settings->setValue(kFlagKey, QStringLiteral("1"));
    }
}

void LoginClient::setRowFocused(QLineEdit *edit, bool focused)
{
    QWidget *row = nullptr;
    QLabel *icon = nullptr;
    const RowLook *look = nullptr;
    if (edit == ui->userCodeEdit) {
        row = ui->userWidget, icon = ui->userCodeLabel, look = &kUserLook;
    } else if (edit == ui->passwordEdit) {
        row = ui->pwdWidget, icon = ui->pwdLabel, look = &kPasswordLook;
    } else if (edit == ui->verifyEdit) {
        row = ui->verifyBoxWidget, icon = ui->verifyLabel, look = &kVerifyLook;
    } else {
        return;
    }
    const QString border = focused ? QStringLiteral("border: 1px solid #3199ff") : QStringLiteral("border: 1px solid #d9d9d9");
    row->setStyleSheet(QStringLiteral("QWidget#%1{%2}").arg(row->objectName(), border));
    row->setAttribute(Qt::WA_StyledBackground);
    icon->setStyleSheet(QLatin1String(focused ? look->focusedIcon : look->unfocusedIcon));
}

bool LoginClient::eventFilter(QObject *watched, QEvent *event)
{
    auto *edit = qobject_cast<QLineEdit *>(watched);
    if (edit) {
        if (event->type() == QEvent::FocusIn)
            setRowFocused(edit, true);
        else if (event->type() == QEvent::FocusOut)
            setRowFocused(edit, false);
    }
    if (watched == ui->passwordEdit) {
        if (event->type() == QEvent::KeyPress) {
            auto *key = static_cast<QKeyEvent *>(event);
            if (key->matches(QKeySequence::Paste)) {
                qInfo() << "no allow to paste or Ctrl + V";
                return true;
            }
        } else if (event->type() == QEvent::MouseButtonPress || event->type() == QEvent::MouseButtonRelease) {
            // X11 pastes the selection with the middle button.
            if (static_cast<QMouseEvent *>(event)->button() == Qt::MiddleButton)
                return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void LoginClient::showBox(const QString &text)
{
    QMessageBox::information(this, QStringLiteral("提示"), text, QMessageBox::Ok);
}

void LoginClient::verifyUserCode(QString text)
{
    if (text.size() > kUserCodeLimit) {
        text = text.left(kUserCodeLimit);
        ui->userCodeEdit->setText(text);
    }
    if (!LoginCharacters::filter(text, LoginCharacters::userCodeAlphabet)) {
        ui->userCodeEdit->setText(text);
        showBox(QStringLiteral("用户名存在非法字符"));
    }
}

void LoginClient::verifyPassword(QString text)
{
    if (text.size() > kPasswordLimit) {
        text = text.left(kPasswordLimit);
        ui->passwordEdit->setText(text);
    }
    if (!LoginCharacters::filter(text, LoginCharacters::passwordAlphabet)) {
        ui->passwordEdit->setText(text);
        showBox(QStringLiteral("密码存在非法字符"));
    }
}

void LoginClient::verifyVeriCode(QString text)
{
    if (text.size() > codePicture->codeLength())
        ui->verifyEdit->setText(text.left(codePicture->codeLength()));
}

void LoginClient::storageUserCodeAndPassword()
{
    const bool remember = ui->checkBox->isChecked();
    settings->setValue(kFlagKey, remember ? QStringLiteral("1") : QStringLiteral("0"));
    // Without "remember me" no password stays on disk.
    if (!remember)
        settings->removeValue(kPasswordKey);
}

void LoginClient::startLogin()
{
    LOG_ENTRY(Debug);
    userCode = ui->userCodeEdit->text();
    password = ui->passwordEdit->text();
    if (userCode.isEmpty() || password.isEmpty()) {
        showLoginError(QStringLiteral("用户名或密码不能为空"));
        return;
    }
    if (!LoginCharacters::filter(userCode, LoginCharacters::userCodeAlphabet)
        || !LoginCharacters::filter(password, LoginCharacters::passwordAlphabet)) {
        ui->userCodeEdit->setText(userCode);
        ui->passwordEdit->setText(password);
        showLoginError(QStringLiteral("用户名或密码存在非法字符"));
        return;
    }
    if (!ui->verifyWidget->isHidden() && !codePicture->checkCode(ui->verifyEdit->text())) {
        updateVerifyCodeImage();
        showLoginError(QStringLiteral("验证码不正确"));
        return;
    }
    quint16 port = 0;
    if (!parsePort(g_socketPort, port)) {
        updateVerifyCodeImage();
        showLoginError(QStringLiteral("服务端口错误"));
        return;
    }
    if (g_socketClientManager)
        g_socketClientManager->setServerAddress(g_socketHost, port);
    emit signalLoginStartOut(userCode, password);
}

void LoginClient::showLoginError(const QString &text)
{
    LOG_ENTRY(Debug) << "text:" << text;
    ui->errorLabel->setText(text);
    ui->errorLabel->show();
    ++failures;
    if (failures >= 3)
        ui->verifyWidget->show();
}

void LoginClient::slotLoginSuccessIn()
{
    LOG_ENTRY(Debug);
    settings->setValue(kUserCodeKey, userCode);
    // The settings layer protects the password; it is kept only with "remember me".
    if (ui->checkBox->isChecked())
        settings->setValue(kPasswordKey, password);
    else
        settings->removeValue(kPasswordKey);
    g_loginAccount = userCode;
    g_loginPassword = password;
}

void LoginClient::updateVerifyCodeImage()
{
    ui->verifyEdit->clear();
    codePicture->refresh();
}

void LoginClient::closeLogin()
{
    close();
}

void LoginClient::minLogin()
{
    setWindowState(Qt::WindowMinimized);
}

void LoginClient::onShowCode()
{
    coder->raise();
    coder->show();
}

void LoginClient::slotLinkButton()
{
    if (sender() == ui->linkButton01)
        WebUrl::open(registerUrl);
    else if (sender() == ui->linkButton02)
        WebUrl::open(forgetUrl);
}

void LoginClient::keyPressEvent(QKeyEvent *event)
{
    if (event->key() == Qt::Key_Return && ui->loginStackedWidget->currentIndex() == 0)
        startLogin();
    QWidget::keyPressEvent(event);
}

void LoginClient::mousePressEvent(QMouseEvent *event)
{
    // The press's own place in the window, as the window system reports it with the press:
    // pos() is only what we last heard of the window's place, and the window manager may not
    // have told us yet where it put the window.
    if (event->buttons() & Qt::LeftButton) {
        dragOffset = event->pos();
        dragging = true;
    }
    QWidget::mousePressEvent(event);
}

void LoginClient::mouseMoveEvent(QMouseEvent *event)
{
    if (dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPos() - dragOffset);
    QWidget::mouseMoveEvent(event);
}

void LoginClient::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        dragging = false;
    QWidget::mouseReleaseEvent(event);
}

void LoginClient::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QStyleOption option;
    option.initFrom(this);
    QPainter painter(this);
    style()->drawPrimitive(QStyle::PE_Widget, &option, &painter, this);
    const QRect panel = ui->bgWidget->geometry();
    for (int i = 1; i <= kShadowRadius; ++i) {
        QColor grey(Qt::gray);
        grey.setAlpha(60 * (kShadowRadius - i + 1) / kShadowRadius);
        painter.setPen(grey);
        painter.drawRect(panel.adjusted(-i, -i, i - 1, i - 1));
    }
}

void LoginClient::setVisible(bool visible)
{
    // Centred on the screen the first time; afterwards where the teacher dragged it. Placed
    // before the show makes the native window, which is then made where it belongs: a window
    // moved once made but not yet mapped gets the window system's answer to that move late,
    // and read after the window manager has taken the window into a frame it has not placed
    // yet, that answer leaves the screen's corner as our idea of the window's place, which
    // nothing corrects as the frame is then put where the window already was.
    if (visible && !centred) {
        centred = true;
        const QScreen *screen = QGuiApplication::primaryScreen();
        if (screen) {
            QRect frame(QPoint(0, 0), size());
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QWidget::setVisible(visible);
}

void LoginClient::showEvent(QShowEvent *event)
{
    banner->requestBanner();
    QWidget::showEvent(event);
    QLineEdit *first = ui->userCodeEdit->text().isEmpty() ? ui->userCodeEdit : ui->passwordEdit;
    if (ui->loginStackedWidget->currentIndex() == 0)
        first->setFocus();
    activateWindow();
}

void LoginClient::closeEvent(QCloseEvent *event)
{
    LOG_ENTRY(Debug);
    QWidget::closeEvent(event);
    emit signalCloseOut();
}
