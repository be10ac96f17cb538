/*
 * Builds the login window's widget tree. A white 850 x 400 panel sits below a 54-pixel top strip,
 * with the banner area on its left and a three-page stacked widget on its right: the login form,
 * the school-domain entry and the school found. A logo label is raised over both. Each page is
 * made without a parent and handed to the stacked widget, and most children get fixed geometry
 * with box layouts inside them. Every Form pointer starts null, so setupUi must run on the window
 * before other code uses them.
 */
#include "login/loginclient.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

namespace {

// Creates a T under parent and sets its object name from a Latin-1 C string. The name matters
// because style sheets select by it, as in QWidget#bgWidget.
template <typename T>
T *make(QWidget *parent, const char *name)
{
    auto *w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

// Shared by the account, password and picture-code edits, each of which goes through inputRow.
const QString kEditStyle =
    QStringLiteral("QLineEdit{font-size:15px;font-family:微软雅黑;color:#303030;border:none;}");

// One input row: a 20 x 20 icon and an edit.
void inputRow(QWidget *row, QLabel *icon, QLineEdit *edit)
{
    // The layout is installed on row with 10-pixel side margins and spacing. In a 280-wide row the
    // edit gets 280 - 10 - 20 - 10 - 10 = 230 pixels.
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(10, 0, 10, 0);
    layout->setSpacing(10);
    icon->setFixedSize(20, 20);
    edit->setStyleSheet(kEditStyle);
    edit->setFixedHeight(40);
    layout->addWidget(icon);
    layout->addWidget(edit);
}

} // namespace

void LoginClient::Form::setupUi(QWidget *window)
{
    window->setObjectName(QStringLiteral("LoginClient"));
    // The panel below runs from y 54 to 454 and from x 1 to 851, leaving one pixel of the 852 x
    // 455 window on each side and at the bottom.
    window->resize(852, 455);

    bgWidget = make<QWidget>(window, "bgWidget");
    bgWidget->setGeometry(1, 54, 850, 400);
    bgWidget->setFixedSize(850, 400);
    // Makes the plain widget fill its background from its style sheet, so the panel is white.
    bgWidget->setAttribute(Qt::WA_StyledBackground);
    bgWidget->setStyleSheet(QStringLiteral("QWidget#bgWidget{background-color:white;}"));
    auto *horizontalLayout_5 = new QHBoxLayout(bgWidget);
    horizontalLayout_5->setObjectName(QStringLiteral("horizontalLayout_5"));
    horizontalLayout_5->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_5->setSpacing(0);

    bannerWidget = make<QWidget>(bgWidget, "bannerWidget");
    bannerWidget->setMaximumSize(530, 400);
    bannerWidget->setFixedWidth(530);
    bannerLayout = new QGridLayout(bannerWidget);
    bannerLayout->setObjectName(QStringLiteral("bannerLayout"));
    bannerLayout->setContentsMargins(0, 0, 0, 0);

    loginStackedWidget = make<QStackedWidget>(bgWidget, "loginStackedWidget");
    loginStackedWidget->setMaximumSize(320, 400);
    loginStackedWidget->setFixedWidth(320);
    // This unscoped QWidget rule cascades to every page and child widget unless a child's own
    // sheet overrides it.
    loginStackedWidget->setStyleSheet(QStringLiteral("QWidget{background-color:white;}"));
    // Widths 530 + 320 give exactly the panel's 850 pixels, because the layout has zero margins
    // and spacing.
    horizontalLayout_5->addWidget(bannerWidget);
    horizontalLayout_5->addWidget(loginStackedWidget);

    // Page 0: the login form.
    QWidget *page = loginStackedWidgetPage1 = make<QWidget>(nullptr, "loginStackedWidgetPage1");
    exitButton = make<QPushButton>(page, "exitButton");
    // At x 290 and 30 wide, the close button ends on the stack's 320-pixel right edge.
    exitButton->setGeometry(290, 0, 30, 30);
    exitButton->setFocusPolicy(Qt::NoFocus);

    userWidget = make<QWidget>(page, "userWidget");
    userWidget->setGeometry(20, 70, 280, 45);
    userCodeLabel = make<QLabel>(userWidget, "userCodeLabel");
    userCodeEdit = make<QLineEdit>(userWidget, "userCodeEdit");
    userCodeEdit->setPlaceholderText(QStringLiteral("手机号/账号"));
    inputRow(userWidget, userCodeLabel, userCodeEdit);

    pwdWidget = make<QWidget>(page, "pwdWidget");
    pwdWidget->setGeometry(20, 130, 280, 45);
    pwdLabel = make<QLabel>(pwdWidget, "pwdLabel");
    passwordEdit = make<QLineEdit>(pwdWidget, "passwordEdit");
    passwordEdit->setPlaceholderText(QStringLiteral("密码"));
    passwordEdit->setEchoMode(QLineEdit::Password);
    inputRow(pwdWidget, pwdLabel, passwordEdit);

    changeWidget = make<QWidget>(page, "changeWidget");
    changeWidget->setGeometry(20, 190, 301, 111);
    auto *changeLayout = new QVBoxLayout(changeWidget);
    changeLayout->setContentsMargins(0, 0, 0, 0);
    changeLayout->setSpacing(6);

    verifyWidget = make<QWidget>(changeWidget, "verifyWidget");
    // Fixed at 280 x 45 to match the account and password rows above it.
    verifyWidget->setFixedSize(280, 45);
    auto *verifyLayout = new QHBoxLayout(verifyWidget);
    verifyLayout->setContentsMargins(0, 0, 0, 0);
    verifyLayout->setSpacing(10);
    verifyBoxWidget = make<QWidget>(verifyWidget, "verifyBoxWidget");
    verifyLabel = make<QLabel>(verifyBoxWidget, "verifyLabel");
    verifyEdit = make<QLineEdit>(verifyBoxWidget, "verifyEdit");
    verifyEdit->setPlaceholderText(QStringLiteral("验证码"));
    inputRow(verifyBoxWidget, verifyLabel, verifyEdit);
    // The grid is left empty here. With stretch factor 1, verifyBoxWidget takes whatever width the
    // grid's contents leave.
    gridLayout = new QGridLayout;
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setContentsMargins(0, 0, 0, 0);
    verifyLayout->addWidget(verifyBoxWidget, 1);
    verifyLayout->addLayout(gridLayout);
    changeLayout->addWidget(verifyWidget);

    auto *rememberRow = new QHBoxLayout;
    // The 20-pixel right margin stops the forget button at x 281 of the 301-wide container, near
    // the right edge of the 280-pixel rows.
    rememberRow->setContentsMargins(0, 0, 20, 0);
    checkBox = make<QCheckBox>(changeWidget, "checkBox");
    checkBox->setText(QStringLiteral("记住密码"));
    checkBox->setFocusPolicy(Qt::NoFocus);
    checkBox->setStyleSheet(QStringLiteral("QCheckBox{color:rgb(170,170,170);font-size:15px;font-family:微软雅黑;}"));
    forgetPassword = make<QPushButton>(changeWidget, "forgetPassword");
    forgetPassword->setText(QStringLiteral("忘记密码?"));
    forgetPassword->setFlat(true);
    forgetPassword->setFocusPolicy(Qt::NoFocus);
    forgetPassword->setCursor(Qt::PointingHandCursor);
    forgetPassword->setStyleSheet(QStringLiteral(
        "QPushButton{color:rgb(170,170,170);font-size:15px;border:none;}QPushButton:hover{color:rgb(0,129,255);}"));
    rememberRow->addWidget(checkBox);
    rememberRow->addStretch(1);
    rememberRow->addWidget(forgetPassword);
    changeLayout->addLayout(rememberRow);

    errorLabel = make<QLabel>(changeWidget, "errorLabel");
    errorLabel->setText(QStringLiteral("输入错误"));
    // Plain text keeps any failure text put on this label from being read as HTML.
    errorLabel->setTextFormat(Qt::PlainText);
    errorLabel->setStyleSheet(QStringLiteral("QLabel{color:rgb(255,128,19);font-size:12px;font-family:微软雅黑;}"));
    changeLayout->addWidget(errorLabel);
    // The stretch keeps the verify row, the remember row and the error line at the top of the
    // 111-pixel block.
    changeLayout->addStretch(1);

    label_2 = make<QLabel>(page, "label_2");
    label_2->setGeometry(128, 300, 64, 18);
    label_2->setStyleSheet(QStringLiteral("border-image: url(:/clsrc/image/login/teacherlogo.png);"));

    loginButton = make<QPushButton>(page, "loginButton");
    // Spans y 320 to 365, so the link row at y 370 sits 5 pixels below it.
    loginButton->setGeometry(20, 320, 280, 45);
    loginButton->setText(QStringLiteral("登  录"));

    const QString linkStyle =
        QStringLiteral("QPushButton{color:rgb(153,153,153);font-size:12px;background:transparent;border:none;}");
    // The three links at x 20, 130 and 240, each 60 wide, cover the 280-pixel row. The middle one
    // is centred at 160, half of the page's 320.
    linkButton01 = make<QPushButton>(page, "linkButton01");
    linkButton01->setGeometry(20, 370, 60, 20);
    linkButton01->setStyleSheet(linkStyle);
    linkButton02 = make<QPushButton>(page, "linkButton02");
    linkButton02->setGeometry(240, 370, 60, 20);
    linkButton02->setStyleSheet(linkStyle);
    changeDnsBtn = make<QPushButton>(page, "changeDnsBtn");
    changeDnsBtn->setGeometry(130, 370, 60, 20);
    changeDnsBtn->setText(QStringLiteral("切换平台"));
    changeDnsBtn->setFlat(true);
    changeDnsBtn->setFocusPolicy(Qt::NoFocus);
    minButton = make<QPushButton>(page, "minButton");
    minButton->setGeometry(1130, 610, 30, 30);
    codeBtn = make<QPushButton>(page, "codeBtn");
    codeBtn->setGeometry(1110, 660, 41, 41);
    loginStackedWidget->addWidget(page);

    // Page 1: typing the school's domain.
    inputDnsWidget = page = make<QWidget>(nullptr, "inputDnsWidget");
    dnsWidget = make<QWidget>(page, "dnsWidget");
    dnsWidget->setGeometry(40, 130, 251, 38);
    dnsWidget->setStyleSheet(QStringLiteral("QWidget{border: 1px solid gray;border-radius:4px;}"));
    auto *horizontalLayout_7 = new QHBoxLayout(dnsWidget);
    horizontalLayout_7->setObjectName(QStringLiteral("horizontalLayout_7"));
    horizontalLayout_7->setContentsMargins(0, 0, 0, 0);
    horizontalLayout_7->setSpacing(0);
    schoolDnsLabel = make<QLabel>(dnsWidget, "schoolDnsLabel");
    schoolDnsLabel->setText(QStringLiteral("<font color=blue size=4>网校域名: </font>"));
    // Zero border width overrides the container's QWidget border rule, which would otherwise also
    // draw a box around this label and the edit.
    schoolDnsLabel->setStyleSheet(QStringLiteral("color:#CCCCCC;border-width:0;margin:1 1 1 1;"));
    dnsEdit = make<QLineEdit>(dnsWidget, "dnsEdit");
    dnsEdit->setPlaceholderText(QStringLiteral("请输入正确域名！"));
    dnsEdit->setStyleSheet(QStringLiteral("background:transparent;border-width:0;border-style:outset"));
    dnsEdit->setFont(QFont(QStringLiteral("PingFang SC"), 14));
    horizontalLayout_7->addWidget(schoolDnsLabel);
    horizontalLayout_7->addWidget(dnsEdit);
    const QString blueButton =
        QStringLiteral("QPushButton{border-radius:3px;background-color:#1896EA;color:white;}");
    setDnsBtn = make<QPushButton>(page, "setDnsBtn");
    setDnsBtn->setGeometry(40, 186, 250, 32);
    setDnsBtn->setText(QStringLiteral("输入域名"));
    setDnsBtn->setStyleSheet(blueButton);
    exitButton_2 = make<QPushButton>(page, "exitButton_2");
    exitButton_2->setGeometry(290, 0, 30, 30);
    exitButton_2->setFocusPolicy(Qt::NoFocus);
    exitButton_2->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/clsrc/image/login/guan.png);}"
        "QPushButton:hover {border-image: url(:/clsrc/image/login/guan1.png);}"));
    loginStackedWidget->addWidget(page);

    // Page 2: the school found.
    DnsUrlWidget = page = make<QWidget>(nullptr, "DnsUrlWidget");
    dnsName = make<QLabel>(page, "dnsName");
    dnsName->setGeometry(40, 110, 250, 20);
    dnsName->setTextFormat(Qt::PlainText);
    dnsName->setText(QStringLiteral("网校域名："));
    dnsUrl = make<QLabel>(page, "dnsUrl");
    dnsUrl->setGeometry(40, 150, 241, 20);
    dnsUrl->setTextFormat(Qt::PlainText);
    dnsUrl->setText(QStringLiteral("网校名称：晨帆学苑"));
    turnLoginBtn = make<QPushButton>(page, "turnLoginBtn");
    turnLoginBtn->setGeometry(36, 186, 250, 32);
    turnLoginBtn->setText(QStringLiteral("确认"));
    turnLoginBtn->setStyleSheet(blueButton);
    loginStackedWidget->addWidget(page);
    // Opens on the login form whatever page was added last.
    loginStackedWidget->setCurrentIndex(0);

    // The logo stands above the panel.
    label = make<QLabel>(window, "label");
    label->setGeometry(637, 0, 108, 108);
    label->setStyleSheet(QStringLiteral("background-image: url(:/clsrc/image/login/logo_1.png);"));
    label->raise();
}
