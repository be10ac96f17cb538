#include "login/loginclient.h"

#include "socketclientmanager.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "utils/settingconfig.h"

#include <QCheckBox>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QRandomGenerator>
#include <QVBoxLayout>

namespace {

constexpr int kCodeLength = 4;

} // namespace

LoginClient::LoginClient(QWidget *parent) : QWidget(parent)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint);
    setObjectName(QStringLiteral("LoginClient"));
    setWindowTitle(QStringLiteral("晨帆学苑"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral(
        "QWidget#LoginClient{background-color:white;border:1px solid #dfe4e9;}"
        "QLineEdit{font:15px;color:#303030;border:none;border-bottom:1px solid #dfe4e9;}"
        "QLabel#errorLabel{color:rgb(255,128,19);font:12px;}"
        "QPushButton#loginButton{background-color:#0081ff;color:white;font:20px;border:none;}"));
    setFixedSize(320, 400);
    initial();
}

LoginClient::~LoginClient()
{
    LOG_ENTRY(Debug);
}

void LoginClient::initial()
{
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 10, 20, 20);
    layout->setSpacing(12);

    exitButton = new QPushButton(QStringLiteral("×"), this);
    exitButton->setObjectName(QStringLiteral("exitButton"));
    exitButton->setFixedSize(30, 30);
    exitButton->setFocusPolicy(Qt::NoFocus);
    exitButton->setFlat(true);
    layout->addWidget(exitButton, 0, Qt::AlignRight);
    layout->addSpacing(20);

    userCodeEdit = new QLineEdit(this);
    userCodeEdit->setObjectName(QStringLiteral("userCodeEdit"));
    userCodeEdit->setPlaceholderText(QStringLiteral("手机号/账号"));
    userCodeEdit->setFixedHeight(45);
    passwordEdit = new QLineEdit(this);
    passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    passwordEdit->setPlaceholderText(QStringLiteral("密码"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    passwordEdit->setFixedHeight(45);
    layout->addWidget(userCodeEdit);
    layout->addWidget(passwordEdit);

    verifyWidget = new QWidget(this);
    verifyWidget->setObjectName(QStringLiteral("verifyWidget"));
    auto *verifyLayout = new QHBoxLayout(verifyWidget);
    verifyLayout->setContentsMargins(0, 0, 0, 0);
    verifyEdit = new QLineEdit(verifyWidget);
    verifyEdit->setObjectName(QStringLiteral("verifyEdit"));
    verifyEdit->setPlaceholderText(QStringLiteral("验证码"));
    verifyEdit->setFixedHeight(45);
    codeLabel = new QLabel(verifyWidget);
    codeLabel->setObjectName(QStringLiteral("codeLabel"));
    codeLabel->setFixedSize(100, 40);
    verifyLayout->addWidget(verifyEdit);
    verifyLayout->addWidget(codeLabel);
    layout->addWidget(verifyWidget);
    verifyWidget->hide();

    checkBox = new QCheckBox(QStringLiteral("记住密码"), this);
    checkBox->setObjectName(QStringLiteral("checkBox"));
    checkBox->setFocusPolicy(Qt::NoFocus);
    layout->addWidget(checkBox);
    errorLabel = new QLabel(QStringLiteral("输入错误"), this);
    errorLabel->setObjectName(QStringLiteral("errorLabel"));
    layout->addWidget(errorLabel);
    errorLabel->hide();
    layout->addStretch(1);

    loginButton = new QPushButton(QStringLiteral("登  录"), this);
    loginButton->setObjectName(QStringLiteral("loginButton"));
    loginButton->setFixedHeight(45);
    layout->addWidget(loginButton);

    connect(loginButton, &QPushButton::clicked, this, &LoginClient::startLogin);
    connect(passwordEdit, &QLineEdit::returnPressed, this, &LoginClient::startLogin);
    connect(verifyEdit, &QLineEdit::returnPressed, this, &LoginClient::startLogin);
    connect(userCodeEdit, &QLineEdit::returnPressed, passwordEdit,
            qOverload<>(&QWidget::setFocus));
    connect(exitButton, &QPushButton::clicked, this, &QWidget::close);

    // Remember-me: "1" fills the form from the last successful login, empty is a first start.
    SettingConfig &settings = SettingConfig::getSetting();
    rememberFlag = settings.getValue(QStringLiteral("isread/flag"));
    if (rememberFlag.isEmpty()) {
        checkBox->setChecked(true);
        settings.setValue(QStringLiteral("isread/flag"), QStringLiteral("1"));
    } else if (rememberFlag == QLatin1String("1")) {
        checkBox->setChecked(true);
        userCode = settings.getValue(QStringLiteral("userinfo/usercode"));
        password = settings.getValue(QStringLiteral("userinfo/password"));
        userCodeEdit->setText(userCode);
        passwordEdit->setText(password);
    }
    connect(checkBox, &QCheckBox::clicked, this, [](bool checked) {
        SettingConfig::getSetting().setValue(QStringLiteral("isread/flag"),
                                             checked ? QStringLiteral("1") : QStringLiteral("0"));
    });
    updateVerifyCodeImage();
}

void LoginClient::closeEvent(QCloseEvent *event)
{
    LOG_ENTRY(Debug);
    QWidget::closeEvent(event);
    emit signalCloseOut();
}

void LoginClient::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    QLineEdit *first = userCodeEdit->text().isEmpty() ? userCodeEdit : passwordEdit;
    first->setFocus();
    activateWindow();
}

void LoginClient::startLogin()
{
    LOG_ENTRY(Debug);
    userCode = userCodeEdit->text().trimmed();
    password = passwordEdit->text();
    if (userCode.isEmpty() || password.isEmpty()) {
        showLoginError(QStringLiteral("请输入账号和密码"));
        return;
    }
    if (verifyWidget->isVisible()
        && verifyEdit->text().compare(code, Qt::CaseInsensitive) != 0) {
        showLoginError(QStringLiteral("验证码错误"));
        updateVerifyCodeImage();
        return;
    }
    bool ok = false;
    const uint port = g_socketPort.toUInt(&ok, 10);
    if (!ok || port > 65535) {
        showLoginError(QStringLiteral("服务端口错误"));
        return;
    }
    errorLabel->hide();
    if (g_socketClientManager)
        g_socketClientManager->setServerAddress(g_socketHost, quint16(port));
    emit signalLoginStartOut(userCode, password);
}

void LoginClient::slotLoginSuccessIn()
{
    LOG_ENTRY(Debug);
    SettingConfig &settings = SettingConfig::getSetting();
    settings.setValue(QStringLiteral("userinfo/usercode"), userCode);
    settings.setValue(QStringLiteral("userinfo/password"), password);
    g_loginAccount = userCode;
    g_loginPassword = password;
    errorLabel->hide();
}

void LoginClient::updateVerifyCodeImage()
{
    verifyEdit->clear();
    static const QString alphabet = QStringLiteral("0123456789");
    code.clear();
    for (int i = 0; i < kCodeLength; ++i)
        code += alphabet.at(QRandomGenerator::global()->bounded(alphabet.size()));
    QPixmap picture(codeLabel->size());
    picture.fill(QColor(240, 244, 250));
    QPainter painter(&picture);
    QFont font = painter.font();
    font.setPixelSize(24);
    font.setBold(true);
    painter.setFont(font);
    for (int i = 0; i < code.size(); ++i) {
        painter.setPen(QColor::fromHsv(QRandomGenerator::global()->bounded(360), 200, 160));
        painter.drawText(QRect(8 + i * 22, 4, 22, 32), Qt::AlignCenter, code.mid(i, 1));
    }
    codeLabel->setPixmap(picture);
}

void LoginClient::showLoginError(const QString &text)
{
    LOG_ENTRY(Debug) << "text:" << text;
    errorLabel->setText(text);
    errorLabel->show();
    ++failures;
    if (failures >= 3)
        verifyWidget->show();
}
