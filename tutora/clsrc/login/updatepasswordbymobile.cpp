/*
 * Builds the password-reset form, filters its fields as the user types, and runs a four-request
 * chain through g_httpClientManager. A click on the code button sends the number check, and its
 * success sends the code request. The confirm button sends the code check, and its success sends
 * the password change. awaiting holds the one step in flight, and stale counts the replies of
 * steps abandoned by hiding, so takeReply drops any reply that doesn't match. A 60-tick timer
 * counts down on the code button once a code is sent, and showEvent clears the form each time the
 * window appears.
 */
#include "login/updatepasswordbymobile.h"

#include "login/logincharacters.h"
#include "login/loginresources.h"
#include "utils/globalvalues.h"
#include "utils/httpclientmanager.h"
#include "utils/logentry.h"
#include "utils/stringutil.h"
#include "viewui/tipwidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QShowEvent>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// The two edit looks differ only in border colour. markWrong swaps between them, and each verify
// slot returns its edit to the normal look on any typing.
const QString kEditNormal =
    QStringLiteral("QLineEdit{border:1px solid rgb(221,221,221);opacity:1;border-radius:4px;font-size:11pt;}");
const QString kEditWrong =
    QStringLiteral("QLineEdit{border:1px solid rgb(255, 65, 16);opacity:1;border-radius:4px;font-size:11pt;}");
// The code button's look while a code can be requested; restoreCodeButton and showEvent put it
// back.
const QString kCodeIdle = QStringLiteral(
    "QPushButton{font-size:15px;border-image:url(:/clsrc/image/login/getVerify.png);}"
    "QPushButton:hover{border-image:url(:/clsrc/image/login/getVerifyhover.png);}");
// Shown while the countdown runs; it has no hover picture, as the button stays disabled from the
// click until it is restored.
const QString kCodeCounting =
    QStringLiteral("QPushButton{font-size:15px;border-image:url(:/clsrc/image/login/verifyBlock.png);}");
// Seconds of the countdown: with a one-second interval the button reads 60s down to 0s before it
// is restored.
constexpr int kCountdownTicks = 60;

// Fixed 72-pixel labels keep the edits of all rows starting at the same x.
QLabel *fieldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("QLabel{font-family:微软雅黑;font-size:11pt;color:rgb(51,51,51);}"));
    label->setFixedWidth(72);
    return label;
}

QLineEdit *fieldEdit(const char *name, const QString &placeholder, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setPlaceholderText(placeholder);
    edit->setStyleSheet(kEditNormal);
    return edit;
}

// A reply step succeeds only when the envelope reads and its body is "success".
bool succeeded(const QString &reply, bool *readable = nullptr)
{
    QString status = QStringLiteral("0");
    QString body;
    // status and body are filled by the parse; when the parse fails, ok is false and the step
    // counts as failed whatever body holds.
    const bool ok = StringUtil::httpJsonToString(reply, status, body);
    // Callers that must tell an unreadable reply from a refused one pass readable.
    if (readable)
        *readable = ok;
    return ok && body == QLatin1String("success");
}

} // namespace

// Builds the rows from top to bottom: a user-name row (hidden by the constructor), the number and
// code rows, the two password rows, the error line, a stretch, then the confirm and cancel
// buttons.
void UpdatePasswordByMobile::Form::setupUi(QWidget *window)
{
    window->setObjectName(QStringLiteral("UpdatePasswordByMobile"));
    window->setWindowTitle(QStringLiteral("Form"));
    window->resize(451, 407);
    auto *layout = new QVBoxLayout(window);
    layout->setContentsMargins(30, 30, 30, 10);
    layout->setSpacing(10);

    userNameWidget = new QWidget(window);
    userNameWidget->setObjectName(QStringLiteral("userNameWidget"));
    auto *userRow = new QHBoxLayout(userNameWidget);
    userRow->setContentsMargins(0, 0, 0, 0);
    usernameLineEdit = fieldEdit("usernameLineEdit", QStringLiteral("请输入用户名"), userNameWidget);
    userRow->addWidget(fieldLabel(QStringLiteral("用户名"), userNameWidget));
    userRow->addWidget(usernameLineEdit);
    layout->addWidget(userNameWidget);

    mobileWidget = new QWidget(window);
    mobileWidget->setObjectName(QStringLiteral("mobileWidget"));
    auto *mobileRows = new QVBoxLayout(mobileWidget);
    mobileRows->setContentsMargins(0, 0, 0, 0);
    mobileRows->setSpacing(10);
    auto *mobileRow = new QHBoxLayout;
    mobilLineEdit = fieldEdit("mobilLineEdit", QStringLiteral(" 请输入手机号"), mobileWidget);
    mobileRow->addWidget(fieldLabel(QStringLiteral("手机号"), mobileWidget));
    mobileRow->addWidget(mobilLineEdit);
    mobileRow->addStretch(1);
    mobileRows->addLayout(mobileRow);
    auto *codeRow = new QHBoxLayout;
    checkLabel = fieldLabel(QStringLiteral("验证码"), mobileWidget);
    checkLabel->setObjectName(QStringLiteral("checkLabel"));
    checkLineEdit = fieldEdit("checkLineEdit", QStringLiteral(" 请输入验证码"), mobileWidget);
    checkPushButton = new QPushButton(mobileWidget);
    checkPushButton->setObjectName(QStringLiteral("checkPushButton"));
    checkPushButton->setFlat(true);
    checkPushButton->setCursor(Qt::PointingHandCursor);
    codeRow->addWidget(checkLabel);
    codeRow->addWidget(checkLineEdit);
    codeRow->addSpacing(12);
    codeRow->addWidget(checkPushButton);
    codeRow->addStretch(1);
    mobileRows->addLayout(codeRow);
    layout->addWidget(mobileWidget);

    passwordWidget = new QWidget(window);
    passwordWidget->setObjectName(QStringLiteral("passwordWidget"));
    auto *passwordRows = new QVBoxLayout(passwordWidget);
    passwordRows->setContentsMargins(0, 0, 0, 0);
    passwordRows->setSpacing(10);
    auto *passwordRow = new QHBoxLayout;
    // The three spacers are kept in Form so the constructor can widen them on scaled screens; here
    // they start at zero width.
    beforePasswordSpacer = new QSpacerItem(0, 10, QSizePolicy::Fixed, QSizePolicy::Fixed);
    passwordSpacer = new QSpacerItem(0, 10, QSizePolicy::Fixed, QSizePolicy::Fixed);
    passwordLineEdit = fieldEdit("passwordLineEdit", QStringLiteral(" 请输入6-16位数字或字母"), passwordWidget);
    passwordLineEdit->setEchoMode(QLineEdit::Password);
    passwordRow->addSpacerItem(beforePasswordSpacer);
    passwordRow->addWidget(fieldLabel(QStringLiteral("密码"), passwordWidget));
    passwordRow->addSpacerItem(passwordSpacer);
    passwordRow->addWidget(passwordLineEdit);
    passwordRow->addStretch(1);
    passwordRows->addLayout(passwordRow);
    auto *sureRow = new QHBoxLayout;
    sureSpacer = new QSpacerItem(0, 10, QSizePolicy::Fixed, QSizePolicy::Fixed);
    surePasswordLineEdit = fieldEdit("surePasswordLineEdit", QStringLiteral(" 再次输入新密码"), passwordWidget);
    surePasswordLineEdit->setEchoMode(QLineEdit::Password);
    sureRow->addWidget(fieldLabel(QStringLiteral("确认密码"), passwordWidget));
    sureRow->addSpacerItem(sureSpacer);
    sureRow->addWidget(surePasswordLineEdit);
    sureRow->addStretch(1);
    passwordRows->addLayout(sureRow);
    layout->addWidget(passwordWidget);

    errorTipWidget = new QWidget(window);
    errorTipWidget->setObjectName(QStringLiteral("errorTipWidget"));
    auto *errorRow = new QHBoxLayout(errorTipWidget);
    // The 76-pixel left margin starts the error text past the 72-pixel label column.
    errorRow->setContentsMargins(76, 0, 0, 0);
    errorLabel = new QLabel(errorTipWidget);
    errorLabel->setObjectName(QStringLiteral("errorLabel"));
    // Plain text, so a message is never read as rich text.
    errorLabel->setTextFormat(Qt::PlainText);
    errorLabel->setStyleSheet(QStringLiteral("QLabel{font-size:10pt;color:rgb(255, 65, 16);}"));
    errorRow->addWidget(errorLabel);
    layout->addWidget(errorTipWidget);
    layout->addStretch(1);

    auto *buttons = new QHBoxLayout;
    surePushButton = new QPushButton(window);
    surePushButton->setObjectName(QStringLiteral("surePushButton"));
    surePushButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image:url(:/clsrc/image/login/sure.png);}"
        "QPushButton:hover{border-image:url(:/clsrc/image/login/surehover.png);}"));
    exitPushButton = new QPushButton(window);
    exitPushButton->setObjectName(QStringLiteral("exitPushButton"));
    exitPushButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image:url(:/clsrc/image/login/cancel.png);}"
        "QPushButton:hover{border-image:url(:/clsrc/image/login/cancelhover.png);}"));
    // Stretches on both sides centre the two buttons, which sit 30 pixels apart.
    buttons->addStretch(1);
    buttons->addWidget(surePushButton);
    buttons->addSpacing(30);
    buttons->addWidget(exitPushButton);
    buttons->addStretch(1);
    layout->addLayout(buttons);
}

// Registers the resources, builds the form, then fixes the widget sizes. It hides the user-name
// row and the password rows, which appear only after a code has been sent.
UpdatePasswordByMobile::UpdatePasswordByMobile(QWidget *parent) : QWidget(parent), ui(new Form)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    loginResourcesInitial();
    ui->setupUi(this);
    ui->userNameWidget->hide();
    ui->mobilLineEdit->setFixedSize(272, 30);
    ui->passwordLineEdit->setFixedSize(272, 30);
    ui->surePasswordLineEdit->setFixedSize(272, 30);
    ui->checkLineEdit->setFixedSize(176, 30);
    ui->checkPushButton->setFixedSize(84, 30);
    ui->surePushButton->setFixedSize(84, 30);
    ui->exitPushButton->setFixedSize(84, 30);
    // Above 1.3 and above 1.2 the password rows get wider leading spacers; at 1.2 or less the
    // spacers stay at the zero width setupUi gave them.
    if (g_scaleFactor > 1.3) {
        ui->passwordSpacer->changeSize(6, 10, QSizePolicy::Fixed, QSizePolicy::Fixed);
        ui->beforePasswordSpacer->changeSize(36, 10, QSizePolicy::Fixed, QSizePolicy::Fixed);
        ui->sureSpacer->changeSize(0, 10, QSizePolicy::Fixed, QSizePolicy::Fixed);
    } else if (g_scaleFactor > 1.2) {
        ui->passwordSpacer->changeSize(6, 10, QSizePolicy::Fixed, QSizePolicy::Fixed);
        ui->beforePasswordSpacer->changeSize(32, 10, QSizePolicy::Fixed, QSizePolicy::Fixed);
        ui->sureSpacer->changeSize(2, 10, QSizePolicy::Fixed, QSizePolicy::Fixed);
    }
    ui->checkPushButton->setStyleSheet(kCodeIdle);
    ui->passwordWidget->hide();

    tip = new TipWidget(this);
    tip->setObjectName(QStringLiteral("resetTipWidget"));
    // A scale of zero or less falls back to 1.0. At 1.5 the tip is 300 by 52 and sits at (75,
    // 177), the centre of the 451 by 407 design size.
    const double scale = g_scaleFactor > 0 ? g_scaleFactor : 1.0;
    tip->setFixedSize(int(200 * scale), int(35 * scale));
    tip->hideCloseButton();
    tip->setStyleSheet(QStringLiteral("QWidget{background-color:#ff8214;}"));
    tip->move((451 - tip->width()) / 2, (407 - tip->height()) / 2);

    // Created without a parent; the destructor stops and deletes it.
    countdown = new QTimer(nullptr);
    countdown->setInterval(1000);
    connect(countdown, &QTimer::timeout, this, &UpdatePasswordByMobile::onUpdateTime);

    connect(ui->checkPushButton, &QPushButton::clicked, this, &UpdatePasswordByMobile::slotGetCheckPushButtonClicked);
    connect(ui->surePushButton, &QPushButton::clicked, this, &UpdatePasswordByMobile::slotSurePushButtonClicked);
    connect(ui->exitPushButton, &QPushButton::clicked, this, &UpdatePasswordByMobile::slotExitPushButtonClicked);
    // Every keystroke runs the live filters. Both password edits share one slot, which tells them
    // apart by sender.
    connect(ui->mobilLineEdit, &QLineEdit::textChanged, this, &UpdatePasswordByMobile::verifymobilePhoneLineEdit);
    connect(ui->checkLineEdit, &QLineEdit::textChanged, this, &UpdatePasswordByMobile::verifyCheckNumberLineEdit);
    connect(ui->passwordLineEdit, &QLineEdit::textChanged, this, &UpdatePasswordByMobile::verifyPassword);
    connect(ui->surePasswordLineEdit, &QLineEdit::textChanged, this, &UpdatePasswordByMobile::verifyPassword);
    // Without the HTTP manager no reply slot is connected and send does nothing.
    if (g_httpClientManager) {
        connect(g_httpClientManager, &HttpClientManager::signalVerificationMobile, this,
                &UpdatePasswordByMobile::slotVerificationMobile);
        connect(g_httpClientManager, &HttpClientManager::signalVerification, this,
                &UpdatePasswordByMobile::slotHttpReturnCheckNumber);
        connect(g_httpClientManager, &HttpClientManager::signalVerificationResult, this,
                &UpdatePasswordByMobile::slotVerificationResult);
        connect(g_httpClientManager, &HttpClientManager::signalModifyUserPassWord, this,
                &UpdatePasswordByMobile::slotHttpUpdatePasswordResult);
    }
}

// ui holds only pointers, and the widgets belong to this window through their parents. The timer
// has no parent and is freed here.
UpdatePasswordByMobile::~UpdatePasswordByMobile()
{
    delete ui;
    countdown->stop();
    delete countdown;
}

bool UpdatePasswordByMobile::countdownRunning() const
{
    return countdown->isActive();
}

// Records the step as the one in flight before sending, so the matching reply passes takeReply.
// The requests use the number, code and password captured by the click slots. With no HTTP manager
// nothing is recorded or sent.
void UpdatePasswordByMobile::send(Step step)
{
    if (!g_httpClientManager)
        return;
    awaiting = step;
    switch (step) {
    case NumberStep:
        g_httpClientManager->sendVerificationMobile(mobileNumber);
        break;
    case CodeSendStep:
        g_httpClientManager->sendGetVerificationCode(mobileNumber);
        break;
    case CodeCheckStep:
        g_httpClientManager->sendCheckVerificationCode(mobileNumber, verificationCode);
        break;
    case PasswordStep:
        g_httpClientManager->sendModifyUserPassWord(mobileNumber, verificationCode, newPassword);
        break;
    // NoStep or StepCount sends nothing and leaves nothing awaited.
    default:
        awaiting = NoStep;
        break;
    }
}

bool UpdatePasswordByMobile::takeReply(Step step)
{
    // Stale counts are checked first. After a hide with the code request in flight,
    // stale[CodeSendStep] is 1, so that late reply is dropped even if the new showing awaits the
    // same step.
    if (stale[step] > 0) {
        --stale[step];
        qInfo() << "a reply of an earlier reset dropped, step:" << int(step);
        return false;
    }
    if (awaiting != step) {
        qWarning() << "an unexpected reply dropped, step:" << int(step);
        return false;
    }
    // Cleared before the handler runs, so a chained send inside the handler can set the next step.
    awaiting = NoStep;
    return true;
}

void UpdatePasswordByMobile::markWrong(QLineEdit *edit, bool wrong)
{
    edit->setStyleSheet(wrong ? kEditWrong : kEditNormal);
}

// Ends any countdown and makes the code button clickable again. It runs on each chain failure and
// after the last step, so the user can ask for a new code.
void UpdatePasswordByMobile::restoreCodeButton()
{
    countdown->stop();
    ui->checkPushButton->setText(QString());
    ui->checkPushButton->setStyleSheet(kCodeIdle);
    ui->checkPushButton->setEnabled(true);
}

void UpdatePasswordByMobile::showBox(const QString &text)
{
    QMessageBox::information(this, QStringLiteral("提示"), text, QMessageBox::Ok);
}

bool UpdatePasswordByMobile::waitingForReply()
{
    if (awaiting == NoStep)
        return false;
    // A new step would take the place of the one on its way and its reply would be dropped:
    // the step on its way is waited for (each request gets a reply, a time-out too).
    qInfo() << "a step asked for while another is on its way, step:" << int(awaiting);
    tip->showTip(QStringLiteral(" 正在处理，请稍候!"), 5);
    return true;
}

void UpdatePasswordByMobile::slotGetCheckPushButtonClicked()
{
    if (waitingForReply())
        return;
    mobileNumber = ui->mobilLineEdit->text();
    // Only the length is checked here; the live filter keeps the field to digits.
    if (mobileNumber.size() == 11) {
        // Stays disabled until the chain fails or the countdown ends, so one click gives one
        // request.
        ui->checkPushButton->setEnabled(false);
        send(NumberStep);
        return;
    }
    markWrong(ui->mobilLineEdit, true);
    ui->errorLabel->setText(QStringLiteral("请输入正确的手机号!"));
    ui->mobilLineEdit->clear();
}

// Step one of the chain: a known number moves straight on to requesting the code. An unreadable or
// refused reply frees the button and marks the number wrong.
void UpdatePasswordByMobile::slotVerificationMobile(QString reply)
{
    if (!takeReply(NumberStep))
        return;
    if (succeeded(reply)) {
        send(CodeSendStep);
        return;
    }
    restoreCodeButton();
    markWrong(ui->mobilLineEdit, true);
    ui->errorLabel->setText(QStringLiteral("手机号不存在!"));
}

void UpdatePasswordByMobile::slotHttpReturnCheckNumber(QString reply)
{
    if (!takeReply(CodeSendStep))
        return;
    bool readable = false;
    const bool ok = succeeded(reply, &readable);
    // Both failure kinds give the same tip and a clickable button; only the log differs.
    if (!readable) {
        qWarning() << "data is error";
        tip->showTip(QStringLiteral(" 获取验证码失败，请稍后再试!"), 5);
        ui->checkPushButton->setEnabled(true);
        return;
    }
    if (!ok) {
        ui->checkPushButton->setEnabled(true);
        tip->showTip(QStringLiteral(" 获取验证码失败，请稍后再试!"), 5);
        return;
    }
    // ticks restarts at zero so onUpdateTime counts down the full 60 again. The code button stays
    // disabled until the countdown restores it.
    ticks = 0;
    countdown->start();
    ui->checkPushButton->setText(QStringLiteral("%1s").arg(kCountdownTicks));
    ui->checkPushButton->setStyleSheet(kCodeCounting);
    ui->passwordLineEdit->clear();
    ui->surePasswordLineEdit->clear();
    ui->errorLabel->clear();
    ui->passwordWidget->show();
}

// Tick 1 shows 59s and tick 60 shows 0s. Tick 61 stops the timer and restores the button.
void UpdatePasswordByMobile::onUpdateTime()
{
    ++ticks;
    if (ticks > kCountdownTicks) {
        restoreCodeButton();
        return;
    }
    ui->checkPushButton->setText(QStringLiteral("%1s").arg(kCountdownTicks - ticks));
}

// Checks in order that a code is given, a password is given and both passwords match. The first
// failure marks its edit and stops. Only then is step three, the code check, sent.
void UpdatePasswordByMobile::slotSurePushButtonClicked()
{
    if (waitingForReply())
        return;
    if (ui->checkLineEdit->text().isEmpty()) {
        markWrong(ui->checkLineEdit, true);
        ui->errorLabel->setText(QStringLiteral("请输入验证码!"));
        return;
    }
    // The code is kept before the password checks, while newPassword is set only after both
    // passwords match.
    verificationCode = ui->checkLineEdit->text();
    if (ui->passwordLineEdit->text().isEmpty()) {
        markWrong(ui->passwordLineEdit, true);
        ui->errorLabel->setText(QStringLiteral("密码不得为空!"));
        return;
    }
    if (ui->surePasswordLineEdit->text() != ui->passwordLineEdit->text()) {
        markWrong(ui->surePasswordLineEdit, true);
        ui->errorLabel->setText(QStringLiteral("两次输入密码不相同!"));
        return;
    }
    newPassword = ui->passwordLineEdit->text();
    send(CodeCheckStep);
}

// A right code chains into the password change with the kept number, code and password. A wrong
// one empties the code field and frees the button so a new code can be asked for.
void UpdatePasswordByMobile::slotVerificationResult(QString reply)
{
    if (!takeReply(CodeCheckStep))
        return;
    if (succeeded(reply)) {
        send(PasswordStep);
        return;
    }
    ui->checkLineEdit->clear();
    markWrong(ui->checkLineEdit, true);
    ui->errorLabel->setText(QStringLiteral("验证码错误!"));
    restoreCodeButton();
}

// Last step: success empties the fields and hides the password rows. An unreadable reply gives a
// generic tip, and any other body is shown as the server sent it.
void UpdatePasswordByMobile::slotHttpUpdatePasswordResult(QString reply)
{
    if (!takeReply(PasswordStep))
        return;
    ui->errorLabel->clear();
    QString status = QStringLiteral("0");
    QString body;
    if (!StringUtil::httpJsonToString(reply, status, body)) {
        qWarning() << "data is error";
        tip->showTip(QStringLiteral(" 修改密码失败，请稍后再试!"), 5);
    } else if (body == QLatin1String("success")) {
        ui->checkLineEdit->clear();
        ui->passwordLineEdit->clear();
        ui->surePasswordLineEdit->clear();
        ui->passwordWidget->hide();
        tip->showTip(QStringLiteral(" 修改密码成功!"), 5);
    } else {
        // The server's own message, shown as plain text.
        tip->showTip(body, 5);
    }
    // The code and password of this reset are no longer needed.
    verificationCode.clear();
    newPassword.clear();
    // Every outcome of the last step ends the countdown, so the next reset starts with a free
    // button.
    restoreCodeButton();
}

// The too-long box is only a notice and does not cut the text. When the filter returns false, text
// as it stands after the call goes back into the edit. setText emits textChanged again when that
// differs, so the verify slot runs once more on the written-back text.
void UpdatePasswordByMobile::filterEdit(QLineEdit *edit, QString text, int longest, const QString &tooLong,
                                        const QString &set, const QString &illegal)
{
    if (text.size() > longest)
        showBox(tooLong);
    if (!LoginCharacters::filter(text, set)) {
        edit->setText(text);
        showBox(illegal);
    }
}

void UpdatePasswordByMobile::verifymobilePhoneLineEdit(QString text)
{
    markWrong(ui->mobilLineEdit, false);
    // Limits: 11 digits for the number, 6 for the code, and 16 letters or digits for each password
    // field.
    filterEdit(ui->mobilLineEdit, text, 11, QStringLiteral("手机号输入超过最大限度"), LoginCharacters::digits,
               QStringLiteral("手机号存在非法字符"));
}

void UpdatePasswordByMobile::verifyCheckNumberLineEdit(QString text)
{
    markWrong(ui->checkLineEdit, false);
    filterEdit(ui->checkLineEdit, text, 6, QStringLiteral("验证码输入超过最大限度"), LoginCharacters::digits,
               QStringLiteral("验证码存在非法字符"));
}

void UpdatePasswordByMobile::verifyPassword(QString text)
{
    markWrong(ui->passwordLineEdit, false);
    markWrong(ui->surePasswordLineEdit, false);
    // The edit that sent the change holds the examined text.
    auto *edit = qobject_cast<QLineEdit *>(sender());
    // Without a sender, as in a direct call, the edit whose text equals text is picked, the
    // password edit first.
    if (!edit)
        edit = ui->passwordLineEdit->text() == text ? ui->passwordLineEdit : ui->surePasswordLineEdit;
    filterEdit(edit, text, 16, QStringLiteral("密码输入超过最大限度"), LoginCharacters::lettersAndDigits,
               QStringLiteral("密码存在非法字符"));
}

// Hides the password rows and leaves closing to whoever receives signalCloseWindow.
void UpdatePasswordByMobile::slotExitPushButtonClicked()
{
    ui->passwordWidget->hide();
    emit signalCloseWindow();
}

void UpdatePasswordByMobile::hideEvent(QHideEvent *event)
{
    // Replies still on their way belong to this showing: closed, the reset is abandoned.
    if (awaiting != NoStep) {
        // The in-flight step's counter goes up by one per abandoned request, so takeReply drops
        // exactly that many late replies of that step.
        ++stale[awaiting];
        awaiting = NoStep;
    }
    QWidget::hideEvent(event);
}

// Each showing starts over: the number, passwords and error text are emptied, the countdown is
// stopped, the code button is restored by hand and the password rows are hidden.
void UpdatePasswordByMobile::showEvent(QShowEvent *event)
{
    ui->mobilLineEdit->clear();
    countdown->stop();
    ui->checkPushButton->setStyleSheet(kCodeIdle);
    ui->checkPushButton->setText(QString());
    ui->checkPushButton->setEnabled(true);
    ui->passwordLineEdit->clear();
    ui->surePasswordLineEdit->clear();
    ui->errorLabel->clear();
    ui->passwordWidget->hide();
    QWidget::showEvent(event);
}
