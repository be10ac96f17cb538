/*
 * Shows the lesson's praise notice and passes praise counts on. The constructor builds a
 * frameless, translucent tool-tip window centred on the primary screen, with a picture over one
 * line of text, and connects the socket manager's praise messages. Each message re-emits its count
 * for the student list. A message of type "1" also sets the name line, shows the window and fades
 * the picture from opacity 1 to 0; when the fade finishes, the window hides. sendLateState sends
 * the stored counts to one newcomer.
 */
#include "view/praiseview.h"

#include "container/userinfohash.h"
#include "socketclientmanager.h"
#include "userinfo/userinfo.h"
#include "utils/globalfunc.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QGraphicsOpacityEffect>
#include <QGuiApplication>
#include <QLabel>
#include <QPropertyAnimation>
#include <QScreen>
#include <QVBoxLayout>

namespace {

// The forward type sent with each replayed count; kShowToast is the message type that asks for the
// notice.
const QString kPraiseForwardType = QStringLiteral("4");
const QString kShowToast = QStringLiteral("1");

} // namespace

PraiseView::PraiseView(QWidget *parent)
    : QWidget(parent)
{
    LOG_ENTRY(Debug);
    initial();
}

PraiseView::~PraiseView()
{
    LOG_ENTRY(Debug);
    // The animation drives the effect, which belongs to the picture label.
    delete animation;
    delete layout;
    delete picture;
    delete text;
}

void PraiseView::initial()
{
    LOG_ENTRY(Debug);
    picture = new QLabel(this);
    picture->setObjectName(QStringLiteral("praisePictureLabel"));
    text = new QLabel(this);
    text->setObjectName(QStringLiteral("praiseTextLabel"));
    // The name is the server's text: never read as rich text.
    text->setTextFormat(Qt::PlainText);
    text->setAlignment(Qt::AlignCenter);

    const QScreen *screen = QGuiApplication::primaryScreen();
    // Without a primary screen the area is the window's own size, which puts it at (0, 0); on a
    // 1920×1080 screen it lands at (892, 431).
    const QSize area = screen ? screen->size() : QSize(kWidth, kHeight);
    setGeometry(area.width() / 2 - kWidth / 2, area.height() / 2 - kHeight / 2, kWidth, kHeight);

    layout = new QVBoxLayout(this);
    layout->addWidget(picture, 1);
    layout->addWidget(text, 0);

    // The effect belongs to the picture, so only the picture fades; the text line keeps full
    // opacity until the window hides.
    opacity = new QGraphicsOpacityEffect(picture);
    opacity->setOpacity(1.0);
    picture->setGraphicsEffect(opacity);
    animation = new QPropertyAnimation(opacity, "opacity");
    animation->setDuration(kFadeMs);
    animation->setStartValue(1.0);
    animation->setEndValue(0.0);

    picture->setStyleSheet(QStringLiteral(
        "background-color:transparent;border-image:url(:/clsrc/image/otherview/praise01.png);"));
    text->setStyleSheet(QStringLiteral("font:16px 微软雅黑;color:red;"));
    setStyleSheet(QStringLiteral("background-color:transparent;"));

    connect(animation, &QPropertyAnimation::finished, this, &PraiseView::slotAnimationFinished);
    // If the socket manager does not exist when this runs, no praise message ever reaches this
    // view.
    if (g_socketClientManager)
        connect(g_socketClientManager, &SocketClientManager::signalPraiseMessage, this,
                &PraiseView::readPraiseMessage);

    setWindowFlags(Qt::FramelessWindowHint | Qt::ToolTip);
    setAttribute(Qt::WA_TranslucentBackground);
}

void PraiseView::readPraiseMessage(QString userId, QString count, QString type)
{
    LOG_ENTRY(Debug) << "id:" << userId << "count:" << count << "type:" << type;
    // The count is emitted before the type check, so the list updates even when no notice is
    // shown; a non-numeric count becomes 0.
    emit signalPraiseBtnChanged(userId, count.toInt(nullptr, 10));
    if (type != kShowToast)
        return;
    UserInfo info;
    g_userInfoHash.selectUserInfo(userId, info);
    const QString name = info.getUserName();
    // The local user's own name is shown as "你" (you), giving "老师表扬了 你".
    showToast(name == g_userName ? QStringLiteral("你") : name);
}

void PraiseView::showToast(const QString &name)
{
    text->setText(QStringLiteral("老师表扬了 ") + name);
    // Stopping first makes a second praise during a running fade start again from full opacity and
    // get the whole 3 s.
    animation->stop();
    show();
    animation->start();
}

void PraiseView::slotAnimationFinished()
{
    hide();
}

void PraiseView::sendLateState(const QString &userId)
{
    LOG_ENTRY(Debug) << "userId:" << userId;
    // Lecturer ids get no replay, and students whose count is 0 are skipped.
    if (GlobalFunc::isUserLect(userId) || !g_socketClientManager)
        return;
    for (const QString &id : g_userInfoHash.selectUserIdList()) {
        UserInfo info;
        if (!g_userInfoHash.selectUserInfo(id, info) || info.getPraiseCount() == 0)
            continue;
        // Each payload is id@count@0, for example "s12@3@0" for a student praised three times; its
        // last field is "0", not the "1" of kShowToast.
        const QString payload =
            QStringLiteral("%1@%2@%3").arg(id, QString::number(info.getPraiseCount()),
                                           QStringLiteral("0"));
        g_socketClientManager->sendServerForwardPersonal(userId, payload, kPraiseForwardType);
    }
}
