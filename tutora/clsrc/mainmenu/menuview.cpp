/*
 * Builds the class menu column and keeps it in step with the class. Three auto-exclusive page
 * buttons switch the centre page and, on the lecturer's side, send the page to the class. The
 * hand-up permission lives in handControlButton's "enable" property ("1" allowed, "0" forbidden)
 * and is sent through g_socketClientManager. Which buttons show depends on the lecturer role and
 * the meeting class type. While any hand is up, an animated hand with the count replaces the hand
 * control button.
 */
#include "mainmenu/menuview.h"

#include "mainmenu/menubutton.h"
#include "message/ctrlmessage.h"
#include "message/tsprotocolanalysis.h"
#include "socketclientmanager.h"
#include "utils/globalfunc.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QEvent>
#include <QIcon>
#include <QLabel>
#include <QMovie>
#include <QPainter>
#include <QSpacerItem>
#include <QVBoxLayout>

static void initMenuResources()
{
    // The pictures live in the static library; register its resource tree once.
    static const bool done = [] {
        Q_INIT_RESOURCE(menuview);
        return true;
    }();
    Q_UNUSED(done)
}

namespace {

// Payloads sent with kHandType; sendHandPermission picks one from the enable property.
const QString kHandAllowed = QStringLiteral("2");
const QString kHandForbidden = QStringLiteral("3");
// kHandType and kPageType are the type arguments of the forward calls, for hand messages and page
// switches.
const QString kHandType = QStringLiteral("3");
const QString kPageType = QStringLiteral("0");
const QString kHandPicture = QStringLiteral(":clsrc/image/menuview/handup01.png");
const QString kHandForbiddenPicture = QStringLiteral(":clsrc/image/menuview/handup02.png");
const QString kHandText = QStringLiteral("举手");
const QString kHandForbiddenText = QStringLiteral("禁止举手");

// The meeting layout is chosen by this single class-type comparison; visibility, resets and
// default pages all branch on it.
bool isMeeting()
{
    return g_classType == 5;
}

} // namespace

// Lays out from top to bottom: the three page buttons in pageLayout, the answer, hand control and
// hand-up buttons, the hand-up widget, roll call, a stretching spacer, and the start button.
void MenuView::Form::setupUi(QWidget *widget)
{
    widget->setObjectName(QStringLiteral("MenuView"));
    widget->resize(200, 600);
    widget->setWindowTitle(QStringLiteral("Form"));
    verticalLayout_2 = new QVBoxLayout(widget);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    const QMargins outer = verticalLayout_2->contentsMargins();
    // Only the side margins are zeroed; the style's top and bottom margins stay.
    verticalLayout_2->setContentsMargins(0, outer.top(), 0, outer.bottom());

    auto button = [widget](const char *name) {
        auto *b = new MenuButton(widget);
        b->setObjectName(QString::fromLatin1(name));
        b->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        return b;
    };

    pageLayout = new QVBoxLayout();
    pageLayout->setObjectName(QStringLiteral("pageLayout"));
    pageLayout->setSpacing(10);
    const QMargins page = pageLayout->contentsMargins();
    pageLayout->setContentsMargins(page.left(), 0, page.right(), 0);
    videoButton = button("videoButton");
    courseButton = button("courseButton");
    painterButton = button("painterButton");
    // Checkable and auto-exclusive: checking one of these sibling buttons unchecks the one that
    // was checked, which slotButtonToggled relies on.
    for (MenuButton *b : {videoButton, courseButton, painterButton}) {
        b->setCheckable(true);
        b->setAutoExclusive(true);
        pageLayout->addWidget(b);
    }
    verticalLayout_2->addLayout(pageLayout);

    answerButton = button("answerButton");
    handControlButton = button("handControlButton");
    handupButton = button("handupButton");
    verticalLayout_2->addWidget(answerButton);
    verticalLayout_2->addWidget(handControlButton);
    verticalLayout_2->addWidget(handupButton);

    handupWidget = new QWidget(widget);
    handupWidget->setObjectName(QStringLiteral("handupWidget"));
    verticalLayout = new QVBoxLayout(handupWidget);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(8);
    verticalLayout->setContentsMargins(0, 3, 0, 0);
    handup_label = new QLabel(handupWidget);
    handup_label->setObjectName(QStringLiteral("handup_label"));
    handup_label->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(handup_label, 0, Qt::AlignHCenter);
    handup_text = new QLabel(handupWidget);
    handup_text->setObjectName(QStringLiteral("handup_text"));
    handup_text->setText(QStringLiteral("举手"));
    handup_text->setEnabled(false);
    handup_text->setAlignment(Qt::AlignCenter);
    verticalLayout->addWidget(handup_text, 0, Qt::AlignHCenter);
    verticalLayout_2->addWidget(handupWidget);

    rollcallButton = button("rollcallButton");
    verticalLayout_2->addWidget(rollcallButton);
    // The expanding spacer pushes the start button to the bottom of the column.
    verticalSpacer = new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding);
    verticalLayout_2->addItem(verticalSpacer);
    startButton = button("startButton");
    verticalLayout_2->addWidget(startButton);
}

// The movie has no parent, so the destructor deletes it. The count label is a child of
// handupWidget, so slotHandUpNum can raise it over the hand.
MenuView::MenuView(QWidget *parent)
    : QWidget(parent),
      ui(new Form)
{
    initMenuResources();
    ui->setupUi(this);
    movie = new QMovie(QStringLiteral(":/clsrc/image/menuview/handup04.gif"));
    handupCount = new QLabel(ui->handupWidget);
    handupCount->setStyleSheet(QStringLiteral("font:14px;color:#262626;text-align: center;"));
    initial();
}

MenuView::~MenuView()
{
    delete ui;
    delete movie;
}

// Sets each button's text and icon from one table and starts the hand control as allowed. It then
// wires the buttons and class signals, hides the hand-up widget and applies role visibility.
void MenuView::initial()
{
    struct Look
    {
        MenuButton *button;
        const char *text;
        const char *picture;
    };
    const Look looks[] = {
        {ui->videoButton, "视频", ":/clsrc/image/menuview/video01.png"},
        {ui->courseButton, "课件", ":clsrc/image/menuview/course01.png"},
        {ui->painterButton, "白板", ":clsrc/image/menuview/painter01.png"},
        {ui->answerButton, "答题", ":clsrc/image/menuview/answer01.png"},
        {ui->handControlButton, "举手", ":clsrc/image/menuview/handup01.png"},
        {ui->handupButton, "举手", ":clsrc/image/menuview/handup01.png"},
        {ui->rollcallButton, "点名", ":clsrc/image/menuview/rollcall01.png"},
        {ui->startButton, "开始会议", ":clsrc/image/menuview/start01.png"},
    };
    for (const Look &look : looks) {
        look.button->setButtonText(QString::fromUtf8(look.text));
        look.button->setIcon(QIcon(QString::fromLatin1(look.picture)));
    }
    // "1" means hand-up is allowed; sendHandPermission, handUpForbidden and slotButtonClicked read
    // this property.
    ui->handControlButton->setProperty("enable", QStringLiteral("1"));
    setFixedWidth(80);
    ui->handup_label->setMovie(movie);
    handupCount->move(ui->handupWidget->width() / 2 - 14, ui->handupWidget->height() / 2 - 10);
    const QMargins margins = ui->verticalLayout->contentsMargins();
    // The hand column's bottom margin is 1 above scale 1.3, 4 above 1.2, and 7 otherwise.
    const int bottom = g_scaleFactor > 1.3 ? 1 : (g_scaleFactor > 1.2 ? 4 : 7);
    ui->verticalLayout->setContentsMargins(margins.left(), margins.top(), margins.right(), bottom);

    // Page buttons react to toggled, so a setChecked from code switches the page just as a click
    // would.
    for (MenuButton *b : {ui->videoButton, ui->courseButton, ui->painterButton})
        connect(b, &QToolButton::toggled, this, &MenuView::slotButtonToggled);
    for (MenuButton *b : {ui->answerButton, ui->handControlButton, ui->rollcallButton,
                          ui->startButton})
        connect(b, &QToolButton::clicked, this, &MenuView::slotButtonClicked);
    // The hand-up button uses press and release, so the hand is up only while the button is held.
    connect(ui->handupButton, &QToolButton::pressed, this, &MenuView::slotButtonPressed);
    connect(ui->handupButton, &QToolButton::released, this, &MenuView::slotButtonReleased);
    if (g_socketClientManager) {
        connect(g_socketClientManager, &SocketClientManager::signalHandUpLock, this,
                &MenuView::slotSetHandUpLock);
        connect(g_socketClientManager, &SocketClientManager::signalEndClass, this,
                &MenuView::slotEndClass);
    }
    // The filter catches clicks on the hand widget and its resizes.
    ui->handupWidget->installEventFilter(this);
    ui->handupWidget->hide();
    applyVisibility();
}

// A lecturer outside a meeting gets answer, hand control and roll call; a lecturer in a meeting
// gets start. A listener outside a meeting gets hand-up. Video shows only in a meeting; course and
// painter are left visible.
void MenuView::applyVisibility()
{
    const bool lecturer = GlobalFunc::isCurrentUserLect();
    const bool meeting = isMeeting();
    ui->videoButton->setVisible(meeting);
    ui->answerButton->setVisible(lecturer && !meeting);
    ui->handControlButton->setVisible(lecturer && !meeting);
    ui->rollcallButton->setVisible(lecturer && !meeting);
    ui->startButton->setVisible(lecturer && meeting);
    ui->handupButton->setVisible(!lecturer && !meeting);
}

void MenuView::setPageButtonsEnabled(bool enabled)
{
    // Walks the items of pageLayout; an item without a widget is skipped.
    for (int i = 0; i < ui->pageLayout->count(); ++i) {
        if (QWidget *w = ui->pageLayout->itemAt(i)->widget())
            w->setEnabled(enabled);
    }
}

void MenuView::setHandButton(MenuButton *button, bool allowed)
{
    button->setIcon(QIcon(allowed ? kHandPicture : kHandForbiddenPicture));
    button->setButtonText(allowed ? kHandText : kHandForbiddenText);
}

bool MenuView::handUpForbidden() const
{
    return ui->handControlButton->property("enable").toString() == QLatin1String("0");
}

// An enable value other than "1" or "0" sends nothing. An empty uid goes to the whole class, a
// non-empty one to that user alone.
void MenuView::sendHandPermission(const QString &uid)
{
    const QString enable = ui->handControlButton->property("enable").toString();
    QString data;
    if (enable == QLatin1String("1"))
        data = kHandAllowed;
    else if (enable == QLatin1String("0"))
        data = kHandForbidden;
    else
        return;
    if (!g_socketClientManager) {
        qWarning() << "MenuView::sendHandPermission no class-server link";
        return;
    }
    if (uid.isEmpty())
        g_socketClientManager->sendServerForwardSchoolClass(data, kHandType);
    else
        g_socketClientManager->sendServerForwardPersonal(uid, data, kHandType);
}

// Packs the current uiType into a UI control message; if packing fails, nothing is sent. It uses
// the same class-or-one-user routing as the hand permission.
void MenuView::sendPageSwitch(const QString &uid)
{
    CtrlMessage message;
    message.setCmType(CtrlMessage::UICtrl);
    message.setUiCtrlType(uiType);
    message.setUserId(g_userId);
    QString packet;
    if (!TSProtocolAnalysis::sendCtrlMessage(message, packet))
        return;
    if (!g_socketClientManager) {
        qWarning() << "MenuView::sendPageSwitch no class-server link";
        return;
    }
    if (uid.isEmpty())
        g_socketClientManager->sendServerForwardSchoolClass(packet, kPageType);
    else
        g_socketClientManager->sendServerForwardPersonal(uid, packet, kPageType);
}

void MenuView::emitHandControlPosition()
{
    // The hand control button's top-left in menu coordinates; a press on the hand widget reports
    // this same point.
    const QPoint at = ui->handControlButton->mapTo(this, QPoint(0, 0));
    emit signalHandControlButtonClicked(at.x(), at.y());
}

// setChecked emits toggled only when the state changes, so if the default page is already checked,
// no page switch is emitted or sent here.
void MenuView::resetMenuState()
{
    LOG_ENTRY(Debug);
    if (isMeeting()) {
        ui->videoButton->setChecked(true);
        return;
    }
    ui->courseButton->setChecked(true);
    if (GlobalFunc::isCurrentUserLect())
        sendHandPermission();
}

// Brings one user up to date: the current hand permission first, then the current page.
void MenuView::sendLateState(const QString &uid)
{
    LOG_ENTRY(Debug) << "uid:" << uid;
    sendHandPermission(uid);
    sendPageSwitch(uid);
}

void MenuView::slotLectOnline(UserInfo info)
{
    LOG_ENTRY(Debug) << "lecturer:" << info.getUserId();
    // Listeners follow the lecturer's pages while he is present.
    if (!GlobalFunc::isCurrentUserLect())
        setPageButtonsEnabled(false);
}

// Listeners get their page buttons back and fall to the default page: video in a meeting, course
// otherwise.
void MenuView::slotLectOffline(UserInfo info)
{
    LOG_ENTRY(Debug) << "lecturer:" << info.getUserId();
    if (GlobalFunc::isCurrentUserLect())
        return;
    setPageButtonsEnabled(true);
    (isMeeting() ? ui->videoButton : ui->courseButton)->setChecked(true);
}

// Checking a page button runs slotButtonToggled, which switches the centre page and, on the
// lecturer's side, sends the page on; unknown types change nothing.
void MenuView::slotChangeUIType(int type)
{
    LOG_ENTRY(Debug) << "type:" << type;
    switch (type) {
    case UiCourse:
        ui->courseButton->setChecked(true);
        break;
    case UiPainter:
        ui->painterButton->setChecked(true);
        break;
    case UiVideo:
        ui->videoButton->setChecked(true);
        break;
    default:
        break;
    }
}

// idle true shows the start label and picture, false the end ones; enabled sets whether the button
// can be clicked.
void MenuView::slotClassesBeginOrEndIn(bool idle, bool enabled, QString text)
{
    Q_UNUSED(text)
    ui->startButton->setButtonText(idle ? QStringLiteral("开始会议") : QStringLiteral("结束会议"));
    ui->startButton->setIcon(QIcon(idle ? QStringLiteral(":clsrc/image/menuview/start01.png")
                                        : QStringLiteral(":clsrc/image/menuview/start02.png")));
    ui->startButton->setEnabled(enabled);
}

// Forbids hand-up for the class: the property becomes "0", the button takes the forbidden look and
// its tag is cleared, then the forbidden payload goes to the whole class.
void MenuView::slotHandControlLock()
{
    LOG_ENTRY(Info);
    ui->handControlButton->setProperty("enable", QStringLiteral("0"));
    setHandButton(ui->handControlButton, false);
    ui->handControlButton->setTagText(QString());
    sendHandPermission();
    emit signalHandDisable();
}

// An n of 0 or less stops the animation, hides the hand widget and brings back the hand control
// for a lecturer outside a meeting. An n of 3 shows the animated hand with "3" and hides the
// control.
void MenuView::slotHandUpNum(const int &n)
{
    LOG_ENTRY(Debug) << " num " << n;
    if (n < 1) {
        movie->stop();
        // The button comes back showing the class's permission, which its text still tells.
        setHandButton(ui->handControlButton, !handUpForbidden());
        handupCount->clear();
        // Only the lecturer's side has the hand control.
        ui->handControlButton->setVisible(GlobalFunc::isCurrentUserLect() && !isMeeting());
        ui->handupWidget->hide();
        return;
    }
    ui->handupWidget->show();
    movie->start();
    handupCount->setText(QStringLiteral("%1").arg(n));
    handupCount->adjustSize();
    handupCount->raise();
    ui->handControlButton->hide();
}

void MenuView::slotEndClass()
{
    LOG_ENTRY(Debug);
    (isMeeting() ? ui->videoButton : ui->courseButton)->setChecked(true);
}

// Auto-exclusive switching toggles the old button off and the new one on, and only the on-toggle
// acts. Page indices: course 0, painter 1, video 2.
void MenuView::slotButtonToggled(bool checked)
{
    if (!checked)
        return;
    const QObject *from = sender();
    int page = 0;
    if (from == ui->videoButton) {
        uiType = UiVideo;
        page = 2;
    } else if (from == ui->courseButton) {
        uiType = UiCourse;
        page = 0;
    } else if (from == ui->painterButton) {
        uiType = UiPainter;
        page = 1;
    } else {
        return;
    }
    emit signalCenterPageChange(page);
    if (GlobalFunc::isCurrentUserLect())
        sendPageSwitch();
}

void MenuView::slotButtonClicked()
{
    const QObject *from = sender();
    LOG_ENTRY(Debug) << "sender:" << (from ? from->objectName() : QString());
    if (from == ui->answerButton) {
        emit signalAnswerButtonClicked();
    } else if (from == ui->handControlButton) {
        const QString enable = ui->handControlButton->property("enable").toString();
        // When allowed, the click reports the button's position. When forbidden, the click
        // re-allows hand-up and sends the allowed payload to the class.
        if (enable == QLatin1String("1")) {
            emitHandControlPosition();
        } else if (enable == QLatin1String("0")) {
            ui->handControlButton->setProperty("enable", QStringLiteral("1"));
            setHandButton(ui->handControlButton, true);
            sendHandPermission();
        } else {
            qWarning() << "unknow handControl property" << enable;
        }
    } else if (from == ui->rollcallButton) {
        emit signalRollCallButtonClicked();
    } else if (from == ui->startButton) {
        emit signalStartOrStopClass();
    }
}

// The payload is the user id followed by "@1" while the button is held, and "@0" on release in
// slotButtonReleased, sent to the whole class.
void MenuView::slotButtonPressed()
{
    if (sender() != ui->handupButton)
        return;
    emit signalHandButtonChanged(g_userId, true);
    if (g_socketClientManager)
        g_socketClientManager->sendServerForwardSchoolClass(g_userId + QStringLiteral("@1"),
                                                            kHandType);
}

void MenuView::slotButtonReleased()
{
    if (sender() != ui->handupButton)
        return;
    emit signalHandButtonChanged(g_userId, false);
    if (g_socketClientManager)
        g_socketClientManager->sendServerForwardSchoolClass(g_userId + QStringLiteral("@0"),
                                                            kHandType);
}

// A lock shows the forbidden look and disables the listener's hand-up button; an unlock restores
// both.
void MenuView::slotSetHandUpLock(bool locked)
{
    LOG_ENTRY(Debug) << "locked:" << locked;
    setHandButton(ui->handupButton, !locked);
    ui->handupButton->setEnabled(!locked);
    if (locked)
        emit signalHandDisable();
}

bool MenuView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui->handupWidget) {
        if (event->type() == QEvent::MouseButtonPress)
            emitHandControlPosition();
        else if (event->type() == QEvent::Resize)
            // Keep the count in the middle of the hand as the column is laid out.
            handupCount->move(ui->handupWidget->width() / 2 - 14,
                              ui->handupWidget->height() / 2 - 10);
    }
    // The base result is returned, so these events still reach the hand widget.
    return QWidget::eventFilter(watched, event);
}

// Fills the whole menu with a flat light colour before the base painting; the pen has the same
// colour, so no border shows.
void MenuView::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const QColor fill(235, 239, 248);
    painter.setPen(QPen(fill, 1));
    painter.setBrush(fill);
    painter.drawRect(rect());
    painter.end();
    QWidget::paintEvent(event);
}
