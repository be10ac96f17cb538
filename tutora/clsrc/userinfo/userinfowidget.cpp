/*
 * Builds and updates one participant row. setupUi lays out the head picture, the name, a
 * stretching spacer and the hand-up, camera and praise buttons; initial adds the mute menu, sizes
 * and styles; setUserInfo fills in the identity; updateUserInfo maps a presence record onto
 * pictures, enabled states and visibility. The constructor must keep this order, because later
 * steps use the widgets and menu actions that earlier steps create, and updateUserInfo compares
 * the uid that setUserInfo stores. Clicks and menu choices leave the row only as signals carrying
 * the row's uid. The row keeps its own muted and cameraActive state so the lock and unlock slots
 * pick head pictures that match the last update.
 */
#include "userinfo/userinfowidget.h"

#include "utils/globalvalues.h"
#include "utils/stringutil.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QCursor>
#include <QHBoxLayout>
#include <QLabel>
#include <QMenu>
#include <QPalette>
#include <QPushButton>
#include <QSpacerItem>

// This is called from every row constructor, but the function-local static runs the registration
// only on the first call, and the language guards that first initialisation.
static void initRowResources()
{
    // The pictures live in the static library; register its resource tree (once is enough,
    // a second registration of the same tree is ignored).
    static const bool done = [] {
        Q_INIT_RESOURCE(userinfoview);
        return true;
    }();
    // This only silences the unused-variable warning for the guard value.
    Q_UNUSED(done)
}

namespace {

// Every row picture is loaded from under this resource prefix, so picture("praise_01.png") yields
// ":/clsrc/image/userinfoview/praise_01.png".
const QString kPictures = QStringLiteral(":/clsrc/image/userinfoview/");
// The %1 placeholder takes the full path returned by picture().
const QString kPictureStyle =
    QStringLiteral("border-image:url(%1);background-color:transparent;");

QString picture(const QString &name)
{
    return kPictures + name;
}

int scaled(int side)
{
    return g_scaleFactor > 1.2 ? int(side * g_scaleFactor) : side;
}

} // namespace

void UserInfoWidget::Form::setupUi(QWidget *widget)
{
    widget->setObjectName(QStringLiteral("UserInfoWidget"));
    widget->resize(500, 100);
    userInfoWidgetLayout = new QHBoxLayout(widget);
    userInfoWidgetLayout->setObjectName(QStringLiteral("userInfoWidgetLayout"));
    userInfoWidgetLayout->setSpacing(10);
    userInfoWidgetLayout->setContentsMargins(15, 0, 15, 0);
    userImgLabel = new QLabel(widget);
    userImgLabel->setObjectName(QStringLiteral("userImgLabel"));
    userInfoWidgetLayout->addWidget(userImgLabel);
    userNameLabel = new QLabel(widget);
    userNameLabel->setObjectName(QStringLiteral("userNameLabel"));
    // Names come from the class server: shown as typed, never as markup.
    userNameLabel->setTextFormat(Qt::PlainText);
    userInfoWidgetLayout->addWidget(userNameLabel);
    horizontalSpacer = new QSpacerItem(321, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    userInfoWidgetLayout->addItem(horizontalSpacer);
    // Index 2 is the spacer, after the head (0) and the name (1), so all extra width goes to it
    // and pushes the buttons to the right edge.
    userInfoWidgetLayout->setStretch(2, 1);
    // Buttons land in the layout in call order, so the row reads hand-up, camera, praise from left
    // to right.
    auto button = [widget, this](const char *name) {
        auto *b = new QPushButton(widget);
        b->setObjectName(QString::fromLatin1(name));
        userInfoWidgetLayout->addWidget(b);
        return b;
    };
    handUpButton = button("handUpButton");
    cameraButton = button("cameraButton");
    praiseButton = button("praiseButton");
}

UserInfoWidget::UserInfoWidget(const UserInfo &info, QWidget *parent)
    : QWidget(parent)
{
    initRowResources();
    ui.setupUi(this);
    initial();
    setUserInfo(info);
    updateUserInfo(info);
}

UserInfoWidget::~UserInfoWidget() = default;

void UserInfoWidget::initial()
{
    // The menu and both actions are children of the row and are destroyed with it; both actions
    // stay enabled until updateUserInfo sets them from the mute flag.
    menu = new QMenu(this);
    lockSpeak = new QAction(QStringLiteral("禁言"), this);
    unlockSpeak = new QAction(QStringLiteral("取消禁言"), this);
    menu->addAction(lockSpeak);
    menu->addAction(unlockSpeak);
    connect(lockSpeak, &QAction::triggered, this, &UserInfoWidget::soltLockSpeak);
    connect(unlockSpeak, &QAction::triggered, this, &UserInfoWidget::soltUnlockSpeak);
    // Right-clicks on the head reach eventFilter only while this filter is installed; setRowMode
    // removes it for simple rows and puts it back otherwise.
    ui.userImgLabel->installEventFilter(this);

    ui.userImgLabel->setFixedSize(40, 40);
    // The three buttons follow the scale factor, but the head label stays a fixed 40 by 40.
    const int side = scaled(20);
    for (QPushButton *b : {ui.handUpButton, ui.cameraButton, ui.praiseButton})
        b->setFixedSize(side, side);

    ui.praiseButton->setStyleSheet(
        QStringLiteral("QPushButton{border-image:url(%1);background-color:transparent;}"
                       "QPushButton::hover{border-image:url(%2);}")
            .arg(picture(QStringLiteral("praise_01.png")), picture(QStringLiteral("praise_02.png"))));
    // The praise count is drawn as red button text over the picture, set for every colour group so
    // it stays red while the button is disabled on non-lecturer clients.
    QPalette palette = ui.praiseButton->palette();
    for (QPalette::ColorGroup group : {QPalette::Active, QPalette::Inactive, QPalette::Disabled})
        palette.setColor(group, QPalette::ButtonText, QColor(255, 0, 0));
    ui.praiseButton->setPalette(palette);

    connect(ui.cameraButton, &QPushButton::clicked, this, &UserInfoWidget::slotCameraButtonClicked);
    connect(ui.praiseButton, &QPushButton::clicked, this, &UserInfoWidget::slotPraiseButtonClicked);
}

void UserInfoWidget::setUserInfo(const UserInfo &info)
{
    uid = info.getUserId();
    ui.userImgLabel->setPixmap(
        info.getHeadPicture().scaled(42, 42, Qt::KeepAspectRatio, Qt::SmoothTransformation));
    ui.userNameLabel->setStyleSheet(QStringLiteral("QLabel{color:black;}"));
    QFont font(QStringLiteral("微软雅黑"));
    font.setPixelSize(scaled(12));
    ui.userNameLabel->setFont(font);
    // The local user's own row gets a suffix after the name, and the tooltip is built from the
    // same text.
    const QString name = uid == g_userId ? QStringLiteral("%1 (我)").arg(info.getUserName())
                                         : info.getUserName();
    ui.userNameLabel->setText(name);
    setToolTip(StringUtil::plainToolTip(name));
}

void UserInfoWidget::setHeadPicture(const QString &name, int side)
{
    // A side of zero or less keeps the picture at its natural size.
    const QPixmap head(picture(name));
    ui.userImgLabel->setPixmap(
        side > 0 ? head.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation) : head);
}

void UserInfoWidget::updateUserInfo(const UserInfo &info)
{
    muted = info.getMuted();
    lockSpeak->setEnabled(!muted);
    unlockSpeak->setEnabled(muted);

    // Without a picture the button must draw nothing at all, not a default frame.
    ui.handUpButton->setStyleSheet(
        info.getHandUp() ? kPictureStyle.arg(picture(QStringLiteral("handup_01.png")))
                         : kPictureStyle.arg(QString()) + QStringLiteral("border:none;"));

    // The camera is usable only when the record reports 3; any other value shows a disabled camera
    // and leaves cameraActive as it was, which the head picture below still reads.
    if (info.getCameraEnabled() != 3) {
        ui.cameraButton->setStyleSheet(kPictureStyle.arg(picture(QStringLiteral("camera_02.png"))));
        ui.cameraButton->setEnabled(false);
    } else if (info.getCameraOn()) {
        ui.cameraButton->setStyleSheet(kPictureStyle.arg(picture(QStringLiteral("camera_04.png"))));
        cameraActive = true;
        ui.cameraButton->setEnabled(true);
    } else {
        ui.cameraButton->setStyleSheet(kPictureStyle.arg(picture(QStringLiteral("camera_03.png"))));
        cameraActive = false;
        ui.cameraButton->setEnabled(true);
    }

    // For user type 1 the head picture shows mute and camera together: muted with an active camera
    // gives head_05, unmuted without one gives head_02, the same mapping the lock and unlock slots
    // use.
    if (info.getUserType().toInt() == 1) {
        const char *head = muted ? (cameraActive ? "head_05.png" : "head_04.png")
                                 : (cameraActive ? "head_03.png" : "head_02.png");
        setHeadPicture(QString::fromLatin1(head), 35);
    }

    const int praise = info.getPraiseCount();
    // A praise count of zero shows no number at all.
    ui.praiseButton->setText(praise == 0 ? QString() : QString::number(praise));

    // On the lecturer's client the buttons are shown for other users, while the lecturer's own row
    // and type "5" rows hide all three and shift their margins. Elsewhere praise is disabled, the
    // camera is hidden and the lecturer's row hides hand-up and praise. Simple rows never have
    // their hand-up and praise buttons re-shown here.
    const bool lecturerHere = g_userId == g_lectId;
    const bool ownOrType5 = uid == g_userId || info.getUserType() == QLatin1String("5");
    if (lecturerHere) {
        ui.praiseButton->setEnabled(true);
        if (!ownOrType5) {
            ui.cameraButton->show();
            if (!simpleRow) {
                ui.praiseButton->show();
                ui.handUpButton->show();
            }
        } else {
            ui.userImgLabel->setContentsMargins(-2, 0, 0, 0);
            ui.userNameLabel->setContentsMargins(2, 0, 0, 0);
            ui.handUpButton->hide();
            ui.cameraButton->hide();
            ui.praiseButton->hide();
        }
    } else {
        ui.praiseButton->setEnabled(false);
        ui.cameraButton->hide();
        if (uid == g_lectId) {
            ui.handUpButton->hide();
            ui.praiseButton->hide();
        } else if (!simpleRow) {
            ui.praiseButton->show();
            ui.handUpButton->show();
        }
    }
    // These class-type checks run last, so they override every show() call above.
    if (g_classType == 6 || g_classType == 7)
        ui.cameraButton->hide();
    if (g_classType == 5)
        ui.praiseButton->hide();
}

void UserInfoWidget::setRowMode(const QString &mode)
{
    // Only "1" selects the simple row; any other value restores the filter and the praise button.
    // The hand-up button is left to updateUserInfo, which reads simpleRow.
    if (mode == QLatin1String("1")) {
        ui.userImgLabel->removeEventFilter(this);
        ui.praiseButton->hide();
        simpleRow = true;
    } else {
        ui.userImgLabel->installEventFilter(this);
        ui.praiseButton->show();
        simpleRow = false;
    }
}

void UserInfoWidget::slotCameraButtonClicked()
{
    emit signalCameraButtonClicked(uid);
}

void UserInfoWidget::slotPraiseButtonClicked()
{
    emit signalPraiseButtonClicked(uid);
}

void UserInfoWidget::soltLockSpeak()
{
    // A repeated lock changes nothing and emits nothing, so signalBoolLuck reports only real
    // changes.
    if (muted)
        return;
    muted = true;
    setHeadPicture(cameraActive ? QStringLiteral("head_05.png") : QStringLiteral("head_04.png"), 35);
    lockSpeak->setEnabled(false);
    unlockSpeak->setEnabled(true);
    emit signalBoolLuck(uid, true);
}

void UserInfoWidget::soltUnlockSpeak()
{
    if (!muted)
        return;
    muted = false;
    lockSpeak->setEnabled(true);
    unlockSpeak->setEnabled(false);
    setHeadPicture(cameraActive ? QStringLiteral("head_03.png") : QStringLiteral("head_02.png"), 35);
    emit signalBoolLuck(uid, false);
}

bool UserInfoWidget::eventFilter(QObject *watched, QEvent *event)
{
    // The menu opens at the cursor's screen position, and never on the lecturer's row. The event
    // then still goes to the base class, so the label keeps receiving it.
    if (watched == ui.userImgLabel && event->type() == QEvent::ContextMenu && uid != g_lectId) {
        menu->move(QCursor::pos());
        menu->show();
    }
    return QWidget::eventFilter(watched, event);
}
