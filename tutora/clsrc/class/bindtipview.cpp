/*
 * Builds and runs the personal-centre page. Form::setupUi lays out a header, an information block
 * of caption rows and a hidden password-change block. The constructor then adds a centred
 * TipWidget, widens some spacers at larger scale factors, and wires the buttons, the three
 * password edits and the HTTP manager's replies. A change runs updateDataInfo, then
 * sendSavePersonalData, then slotSavePersonalData, then slotSaveData. newPassword holds the
 * requested password from the send until the reply is handled, and the sure button stays disabled
 * in between.
 */
#include "class/bindtipview.h"

#include "login/logincharacters.h"
#include "login/loginresources.h"
#include "utils/globalvalues.h"
#include "utils/httpclientmanager.h"
#include "utils/logentry.h"
#include "utils/settingconfig.h"
#include "utils/stringutil.h"
#include "viewui/tipwidget.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// This bottom rule is drawn under each information row. infoRow scopes it to the row by object
// name, so the widgets inside the row do not inherit it.
const QString kRowStyle = QStringLiteral("border-bottom:0.5px solid rgb(219, 219, 219);");

// Makes a plain-text label, so values such as the user's name are shown literally and never read
// as rich text. The object name is set only when one is given.
QLabel *text(const QString &value, QWidget *parent, const char *name = nullptr)
{
    auto *label = new QLabel(value, parent);
    if (name)
        label->setObjectName(QLatin1String(name));
    label->setTextFormat(Qt::PlainText);
    return label;
}

// Builds one of the three masked edits of the change block, fixed at 260×30.
QLineEdit *passwordEdit(const char *name, const QString &placeholder, QWidget *parent)
{
    auto *edit = new QLineEdit(parent);
    edit->setObjectName(QLatin1String(name));
    edit->setEchoMode(QLineEdit::Password);
    edit->setPlaceholderText(placeholder);
    edit->setFixedSize(260, 30);
    edit->setStyleSheet(QStringLiteral("QLineEdit{border:1px solid rgb(221,221,221);border-radius:4px;background:white;}"));
    return edit;
}

// One row of the information block: a caption, a spacer and the value widgets.
QWidget *infoRow(const char *name, QWidget *parent, QLabel *caption, QSpacerItem *spacer,
                 const QList<QWidget *> &values)
{
    auto *row = new QWidget(parent);
    row->setObjectName(QLatin1String(name));
    // WA_StyledBackground lets a plain QWidget paint the style sheet's border. The "QWidget#name"
    // selector keeps the rule off the caption and value widgets inside the row.
    row->setAttribute(Qt::WA_StyledBackground);
    row->setStyleSheet(QStringLiteral("QWidget#%1{%2}").arg(QLatin1String(name), kRowStyle));
    row->setMinimumHeight(40);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(30, 0, 30, 0);
    // Every caption gets the same 80-pixel width. The spacer after it then sets the gap before the
    // values, and the constructor widens that gap for some rows at higher scale factors.
    caption->setFixedWidth(80);
    layout->addWidget(caption);
    layout->addSpacerItem(spacer);
    for (QWidget *w : values)
        layout->addWidget(w);
    layout->addStretch(1);
    return row;
}

// Makes a fixed-size horizontal gap. The Form keeps some of these so their width can be changed
// after setup.
QSpacerItem *spacer(int width)
{
    return new QSpacerItem(width, 10, QSizePolicy::Fixed, QSizePolicy::Fixed);
}

} // namespace

// The page is built at 893×514, the same size the constructor uses to centre the tip, so changing
// one means changing the other.
void BindTipView::Form::setupUi(QWidget *page)
{
    page->setObjectName(QStringLiteral("BindTipView"));
    page->resize(893, 514);
    page->setStyleSheet(QStringLiteral("border:none"));
    auto *layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);

    auto *horizontalWidget = new QWidget(page);
    horizontalWidget->setObjectName(QStringLiteral("horizontalWidget"));
    horizontalWidget->setMaximumHeight(60);
    auto *header = new QHBoxLayout(horizontalWidget);
    header->setContentsMargins(30, 10, 30, 10);
    personLabel = text(QStringLiteral("个人中心"), horizontalWidget, "personLabel");
    personLabel->setStyleSheet(QStringLiteral("font-size:27px;"));
    header->addWidget(personLabel);
    header->addStretch(1);
    layout->addWidget(horizontalWidget);

    auto *verticalWidget = new QWidget(page);
    verticalWidget->setObjectName(QStringLiteral("verticalWidget"));
    verticalWidget->setMaximumHeight(600);
    verticalWidget->setAttribute(Qt::WA_StyledBackground);
    verticalWidget->setStyleSheet(QStringLiteral("QWidget#verticalWidget{background-color:rgb(241, 243, 250);}"));
    auto *info = new QVBoxLayout(verticalWidget);
    info->setContentsMargins(0, 0, 0, 0);
    info->setSpacing(0);
    nameLabel = text(QString(), verticalWidget, "nameLabel");
    info->addWidget(infoRow("nameWiget", verticalWidget, text(QStringLiteral("姓名"), verticalWidget, "userNameLabel"),
                            spacer(20), {nameLabel}));
    phoneLabel = text(QString(), verticalWidget, "phoneLabel");
    phoneSpacer = spacer(20);
    info->addWidget(infoRow("phoneWidget", verticalWidget, text(QStringLiteral("手机号"), verticalWidget, "label_2"),
                            phoneSpacer, {phoneLabel}));
    classNameLabel = text(QString(), verticalWidget, "classNameLabel");
    // The class row is kept in the Form, not only added to the layout, because resetInfo hides it
    // for one user type.
    classWidget = infoRow("classWidget", verticalWidget, text(QStringLiteral("年级"), verticalWidget, "classLabel"),
                          spacer(20), {classNameLabel});
    classWidget->setMinimumSize(400, 40);
    info->addWidget(classWidget);
    // Shows the kept login password masked. The constructor disables this edit, so it only
    // displays the password.
    passwordLineEdit = new QLineEdit(verticalWidget);
    passwordLineEdit->setObjectName(QStringLiteral("passwordLineEdit"));
    passwordLineEdit->setEchoMode(QLineEdit::Password);
    passwordLineEdit->setFixedWidth(200);
    passwordLineEdit->setStyleSheet(QStringLiteral("QLineEdit{background:transparent;border:none;}"));
    resetButton = new QPushButton(QStringLiteral("修改"), verticalWidget);
    resetButton->setObjectName(QStringLiteral("resetButton"));
    resetButton->setCursor(Qt::PointingHandCursor);
    resetButton->setStyleSheet(QStringLiteral("QPushButton{color:rgb(153, 153, 153);background:transparent;}"));
    info->addWidget(infoRow("oldPasswordWidget", verticalWidget,
                            text(QStringLiteral("密码"), verticalWidget, "passwordlabel"), spacer(20),
                            {passwordLineEdit, resetButton}));
    layout->addWidget(verticalWidget);

    // The change block starts hidden. The modify button shows it, and cancel or a successful
    // change hides it again.
    passwordWidget = new QWidget(page);
    passwordWidget->setObjectName(QStringLiteral("passwordWidget"));
    passwordWidget->setMaximumHeight(600);
    passwordWidget->setAttribute(Qt::WA_StyledBackground);
    passwordWidget->setStyleSheet(QStringLiteral("QWidget#passwordWidget{background-color:rgb(235, 236, 241);}"));
    auto *change = new QVBoxLayout(passwordWidget);
    change->setContentsMargins(0, 10, 0, 10);
    // Each tip label sits beside its edit and stays empty until a check in updateDataInfo writes a
    // red message into it.
    const auto tipLabel = [this](const char *name) {
        QLabel *label = text(QString(), passwordWidget, name);
        label->setStyleSheet(QStringLiteral("color:rgb(255, 0, 0);"));
        return label;
    };
    oldPasswordLineEdit = passwordEdit("oldPasswordLineEdit", QStringLiteral("请输入原密码"), passwordWidget);
    oldPasswordTip = tipLabel("oldPasswordTip");
    oldSpacer = spacer(20);
    change->addWidget(infoRow("oldPasswordWidget2", passwordWidget, text(QStringLiteral("原密码"), passwordWidget, "label"),
                              oldSpacer, {oldPasswordLineEdit, oldPasswordTip}));
    newPasswordLineEdit = passwordEdit("newPasswordLineEdit", QStringLiteral("请输入6-16位数字或字母"), passwordWidget);
    newPasswordTip = tipLabel("newPasswordTip");
    newSpacer = spacer(20);
    change->addWidget(infoRow("newPasswordWidget", passwordWidget, text(QStringLiteral("新密码"), passwordWidget, "label_5"),
                              newSpacer, {newPasswordLineEdit, newPasswordTip}));
    surePasswordLineEdit = passwordEdit("surePasswordLineEdit", QStringLiteral("请再次确认新密码"), passwordWidget);
    surePasswordTip = tipLabel("surePasswordTip");
    sureSpacer = spacer(20);
    change->addWidget(infoRow("surePasswordWidget", passwordWidget,
                              text(QStringLiteral("确认密码"), passwordWidget, "label_6"), sureSpacer,
                              {surePasswordLineEdit, surePasswordTip}));
    auto *buttonWidget = new QWidget(passwordWidget);
    buttonWidget->setObjectName(QStringLiteral("buttonWidget"));
    auto *buttons = new QHBoxLayout(buttonWidget);
    buttons->setContentsMargins(130, 10, 30, 0);
    sureButton = new QPushButton(buttonWidget);
    sureButton->setObjectName(QStringLiteral("sureButton"));
    sureButton->setMinimumSize(74, 34);
    sureButton->setStyleSheet(QStringLiteral("border-image: url(:/clsrc/image/person/sure.png);"));
    cancelButton = new QPushButton(buttonWidget);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    cancelButton->setMinimumSize(74, 34);
    cancelButton->setStyleSheet(QStringLiteral("border-image: url(:/clsrc/image/person/cancelhover.png);"));
    buttons->addWidget(sureButton);
    buttons->addSpacing(20);
    buttons->addWidget(cancelButton);
    buttons->addStretch(1);
    change->addWidget(buttonWidget);
    layout->addWidget(passwordWidget);
    layout->addStretch(1);
}

BindTipView::BindTipView(QWidget *parent) : QWidget(parent), ui(new Form), settings(&SettingConfig::getSetting())
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    loginResourcesInitial();
    ui->setupUi(this);

    tip = new TipWidget(this);
    tip->setObjectName(QStringLiteral("personTipWidget"));
    // A factor of 0 or less is treated as 1, so the tip's size never collapses. Example: factor
    // 1.5 gives 300×52.
    const double scale = g_scaleFactor > 0 ? g_scaleFactor : 1.0;
    tip->setFixedSize(int(200 * scale), int(35 * scale));
    tip->hideCloseButton();
    tip->setStyleSheet(QStringLiteral("QWidget{background-color:#ff8214;}"));
    // Centres the tip in the page's 893×514 design size, not its current size. At factor 1.0 it
    // lands at (346, 239).
    tip->move((893 - tip->width()) / 2, (514 - tip->height()) / 2);

    ui->passwordWidget->hide();
    ui->passwordLineEdit->setEnabled(false);
    // The test above 1.3 must come first, because any such factor is also above 1.2. At 1.2 or
    // less, the 20-pixel spacers from setupUi stay. Only the phone row and the three change rows
    // are widened; the name and class rows keep 20.
    if (g_scaleFactor > 1.3) {
        ui->phoneSpacer->changeSize(336, 10, QSizePolicy::Fixed, QSizePolicy::Fixed);
        ui->oldSpacer->changeSize(333, 10, QSizePolicy::Fixed, QSizePolicy::Fixed);
        ui->newSpacer->changeSize(333, 10, QSizePolicy::Fixed, QSizePolicy::Fixed);
        ui->sureSpacer->changeSize(308, 10, QSizePolicy::Fixed, QSizePolicy::Fixed);
    } else if (g_scaleFactor > 1.2) {
        ui->phoneSpacer->changeSize(336, 10, QSizePolicy::Fixed, QSizePolicy::Fixed);
        ui->oldSpacer->changeSize(336, 10, QSizePolicy::Fixed, QSizePolicy::Fixed);
        ui->newSpacer->changeSize(336, 10, QSizePolicy::Fixed, QSizePolicy::Fixed);
        ui->sureSpacer->changeSize(317, 10, QSizePolicy::Fixed, QSizePolicy::Fixed);
    }

    connect(ui->resetButton, &QPushButton::clicked, ui->passwordWidget, &QWidget::show);
    connect(ui->cancelButton, &QPushButton::clicked, ui->passwordWidget, &QWidget::hide);
    // Only the sure button starts a change. Typing in any of the three edits runs verifyPassword
    // on each text change.
    connect(ui->sureButton, &QPushButton::clicked, this, &BindTipView::updateDataInfo);
    connect(ui->oldPasswordLineEdit, &QLineEdit::textChanged, this, &BindTipView::verifyPassword);
    connect(ui->newPasswordLineEdit, &QLineEdit::textChanged, this, &BindTipView::verifyPassword);
    connect(ui->surePasswordLineEdit, &QLineEdit::textChanged, this, &BindTipView::verifyPassword);
    // Without an HTTP manager the checks still run, but no change is sent and no personal data
    // arrives.
    if (g_httpClientManager) {
        connect(g_httpClientManager, &HttpClientManager::signalSavePersonalData, this,
                &BindTipView::slotSavePersonalData);
        connect(g_httpClientManager, &HttpClientManager::signalGetPersonalData, this,
                &BindTipView::slotGetPersonalData);
    }
}

BindTipView::~BindTipView()
{
    // The Form holds only pointers into the page's widget tree, which is destroyed with the page,
    // so deleting ui frees just the struct.
    delete ui;
}

// Also reached through slotGetPersonalData. It drops any half-typed change and refills the labels
// from the login globals.
void BindTipView::resetInfo()
{
    LOG_ENTRY(Debug);
    ui->passwordWidget->hide();
    ui->oldPasswordLineEdit->clear();
    ui->newPasswordLineEdit->clear();
    ui->surePasswordLineEdit->clear();
    // With g_userType 0 the class row is hidden, and no shown code shows it again for another
    // type.
    if (g_userType == 0)
        ui->classWidget->hide();
    ui->nameLabel->setText(g_userName);
    ui->passwordLineEdit->setText(g_loginPassword);
    ui->phoneLabel->setText(g_userPhone);
}

// Checks run in order and stop at the first failure: current password, match of the two new
// entries, minimum length of 6, then difference from the current password. Example: current
// "abc123" with new "abc123" typed twice passes the first three checks and is refused at the last.
void BindTipView::updateDataInfo()
{
    if (ui->oldPasswordLineEdit->text() != g_loginPassword) {
        ui->oldPasswordLineEdit->clear();
        ui->oldPasswordTip->setText(QStringLiteral("原密码输入错误请重新输入"));
        return;
    }
    ui->oldPasswordTip->clear();
    const QString typed = ui->newPasswordLineEdit->text();
    if (ui->surePasswordLineEdit->text() != typed) {
        ui->newPasswordTip->setText(QStringLiteral("两次输入密码不一致，请重新输入"));
        return;
    }
    // Only the lower bound is enforced here. More than 16 characters is merely reported by
    // verifyPassword.
    if (typed.size() < 6) {
        ui->newPasswordTip->setText(QStringLiteral("密码输入低于最小限度"));
        return;
    }
    ui->newPasswordTip->clear();
    if (typed == g_loginPassword) {
        ui->newPasswordTip->setText(QStringLiteral("新密码与原密码相同，请重新输入"));
        return;
    }
    if (!g_httpClientManager)
        return;
    // One change at a time: its password is kept until its own reply has been handled.
    newPassword = typed;
    // The button stays disabled until slotSavePersonalData runs, so a second click cannot
    // overwrite newPassword while a request is outstanding.
    ui->sureButton->setEnabled(false);
    g_httpClientManager->sendSavePersonalData(g_loginPassword, newPassword);
}

void BindTipView::slotSavePersonalData(const QString &reply)
{
    // The reply of the outstanding change (every request gets one, a time-out's "error" too).
    ui->sureButton->setEnabled(true);
    // status starts as "0", so a reply that httpJsonToString cannot parse still counts as not "1".
    QString status = QStringLiteral("0");
    QString body;
    const bool ok = StringUtil::httpJsonToString(reply, status, body);
    // Only a failed parse or a status other than "1" hands body to slotSaveData, which accepts
    // just the text "success".
    if (!ok || status != QLatin1String("1"))
        slotSaveData(body);
    // Cleared after slotSaveData, which needs newPassword to record the change. Clearing it first
    // would make every success look like a reply without a request.
    newPassword.clear();
}

void BindTipView::slotSaveData(const QString &result)
{
    // Any result other than "success", an empty one included, shows the failure tip and leaves the
    // change block and its entries as they are.
    if (result != QLatin1String("success")) {
        tip->showTip(QStringLiteral("  修改密码失败，请稍后再试!"), 5);
        return;
    }
    if (newPassword.isEmpty()) {
        // No change of this page is waiting: the kept password stays as it is.
        qWarning() << "a password change reply without its request dropped";
        return;
    }
    // The new password becomes the login password first, so the next updateDataInfo compares
    // against it.
    g_loginPassword = newPassword;
    // The settings layer protects the password; without "remember me" none is kept on disk.
    if (settings->getValue(QStringLiteral("isread/flag")) == QLatin1String("1"))
        settings->setValue(QStringLiteral("userinfo/password"), newPassword);
    else
        settings->removeValue(QStringLiteral("userinfo/password"));
    tip->showTip(QStringLiteral("   修改成功"), 5);
    // After success the entries are wiped and the block closed, so reopening it starts from empty
    // fields.
    ui->oldPasswordLineEdit->clear();
    ui->newPasswordLineEdit->clear();
    ui->surePasswordLineEdit->clear();
    ui->passwordWidget->hide();
}

// Runs on each text change of the three edits and may also be called directly. The length warning
// does not stop the character check below.
void BindTipView::verifyPassword(const QString &text)
{
    if (text.size() > 16)
        QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("密码输入超过最大限度"), QMessageBox::Ok);
    // The edit that sent the change holds the examined text; called directly, the first
    // edit that holds it.
    auto *edit = qobject_cast<QLineEdit *>(sender());
    // Example: called directly with "ab1" while only the new edit holds "ab1", the loop picks the
    // new edit and so the letters-and-digits alphabet. With no match, edit stays null, the same
    // alphabet applies and no edit is rewritten.
    for (QLineEdit *candidate : {ui->oldPasswordLineEdit, ui->newPasswordLineEdit, ui->surePasswordLineEdit}) {
        if (!edit && candidate->text() == text)
            edit = candidate;
    }
    // The current password is the one the login took, signs and all; new ones are letters
    // and digits.
    const QString &alphabet = edit == ui->oldPasswordLineEdit ? LoginCharacters::passwordAlphabet
                                                              : LoginCharacters::lettersAndDigits;
    QString kept = text;
    // filter works on the copy. A true result means the text may stand and nothing is changed.
    if (LoginCharacters::filter(kept, alphabet))
        return;
    // setText emits textChanged when the text differs, so this slot runs again for the rewritten
    // text before the message box below opens.
    if (edit)
        edit->setText(kept);
    QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("密码存在非法字符"), QMessageBox::Ok);
}

// The reply is parsed into list, and the page is then refreshed through resetInfo, which also
// clears any half-typed change.
void BindTipView::slotGetPersonalData(const QString &reply)
{
    RecordList list;
    StringUtil::httpJsonToList(reply, list);
    resetInfo();
}
