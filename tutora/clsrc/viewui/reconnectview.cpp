/*
 * The reconnect window shown after the class connection is lost: a picture, a state line and a
 * reconnect button, plus an exit button that starts hidden. A reconnect click takes the shared
 * process lock as ProcessReconnect and starts a login with the stored account. The login and join
 * result slots act only while this view holds the lock; they update the state text, and every
 * failure, timeout or join ending releases the lock. A successful login is handed on through
 * signalLoginSuccessOut, and closing the window also releases the lock.
 */
#include "viewui/reconnectview.h"

#include "connectservermanager.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "window/windowresources.h"

#include <QCloseEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QVBoxLayout>

ReconnectView::ReconnectView(QWidget *parent) : QWidget(parent)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    // Registers the window pictures before any pixmap or style sheet below refers to them.
    windowResourcesInitial();
    setObjectName(QStringLiteral("ReconnectView"));
    setWindowTitle(QStringLiteral("Form"));
    setFixedSize(500, 330);

    auto *grid = new QGridLayout(this);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    auto *column = new QVBoxLayout();
    column->setContentsMargins(0, 0, 0, 25);
    auto *upper = new QVBoxLayout();

    auto *pictureWidget = new QWidget(this);
    auto *pictureLayout = new QVBoxLayout(pictureWidget);
    pictureLayout->setContentsMargins(0, 1, 0, 0);
    stateContentLabel = new QLabel(pictureWidget);
    stateContentLabel->setObjectName(QStringLiteral("stateContentLabel"));
    stateContentLabel->setPixmap(QPixmap(QStringLiteral(":/clsrc/image/reconnectview/404.png")));
    stateContentLabel->setAlignment(Qt::AlignCenter);
    pictureLayout->addWidget(stateContentLabel);

    stateNameLabel = new QLabel(this);
    stateNameLabel->setObjectName(QStringLiteral("stateNameLabel"));
    stateNameLabel->setAlignment(Qt::AlignCenter);
    stateNameLabel->setStyleSheet(
        QStringLiteral("font: 16pt \"微软雅黑\";\ncolor: rgb(102, 102, 102);"));
    stateNameLabel->setText(QStringLiteral("状态："));
    upper->addWidget(pictureWidget, 4);
    upper->addWidget(stateNameLabel, 1);

    auto *buttons = new QHBoxLayout();
    buttons->setSpacing(50);
    reconnectButton = new QPushButton(this);
    reconnectButton->setObjectName(QStringLiteral("reconnectButton"));
    reconnectButton->setFixedSize(122, 40);
    reconnectButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image:url(:/clsrc/image/reconnectview/reconnect.png);"
        "background-color:transparent;}"
        "QPushButton:hover{border-image:url(:/clsrc/image/reconnectview/reconnect.png);}"
        "QPushButton:pressed{border-image:url(:/clsrc/image/reconnectview/reconnect2.png);}"));
    exitButton = new QPushButton(this);
    exitButton->setObjectName(QStringLiteral("exitButton"));
    exitButton->setFixedSize(122, 40);
    exitButton->setStyleSheet(QStringLiteral(
        "QPushButton{border-image:url(:/clsrc/image/reconnectview/relogin.png);"
        "background-color:transparent;}"
        "QPushButton:pressed{border-image:url(:/clsrc/image/reconnectview/relogin2.png);}"));
    exitButton->hide();
    buttons->addWidget(reconnectButton);
    buttons->addWidget(exitButton);

    column->addLayout(upper);
    column->addLayout(buttons);
    grid->addLayout(column, 0, 0);

    connect(reconnectButton, &QPushButton::clicked, this,
            &ReconnectView::slotReconnectButtonClicked);
    connect(exitButton, &QPushButton::clicked, this, &ReconnectView::slotExitButtonClicked);
}

ReconnectView::~ReconnectView()
{
    LOG_ENTRY(Debug);
}

QString ReconnectView::stateText() const
{
    return stateNameLabel->text();
}

bool ReconnectView::isOwner() const
{
    // Every result slot checks this, so results of a login that another process started are
    // ignored.
    return processType() == ProcessReconnect;
}

void ReconnectView::setStateText(const QString &text)
{
    stateNameLabel->setText(text);
}

bool ReconnectView::slotLoginStartIn(const QString &account, const QString &password)
{
    LOG_ENTRY(Debug) << "account:" << account;
    // If another process holds the lock, the attempt is refused and the button and state text stay
    // as they were.
    if (!tryProcessLock(ProcessReconnect)) {
        LOG_ENTRY(Warning);
        return false;
    }
    // The button stays disabled until a failure or timeout enables it again, so a second click
    // cannot start a parallel login.
    reconnectButton->setEnabled(false);
    g_connectServerManager.slotLoginStartIn(account, password);
    setStateText(QStringLiteral("正在登录..."));
    return true;
}

void ReconnectView::slotReconnectButtonClicked()
{
    // Retries with the account and password kept in globals.
    slotLoginStartIn(g_loginAccount, g_loginPassword);
}

void ReconnectView::slotLoginSuccessIn()
{
    if (!isOwner())
        return;
    // The lock stays held for the join that follows.
    emit signalLoginSuccessOut();
}

void ReconnectView::slotLoginFailIn(const QString &text)
{
    if (!isOwner())
        return;
    setStateText(text);
    releaseProcessLock(ProcessReconnect, true);
    reconnectButton->setEnabled(true);
}

void ReconnectView::slotLoginTimeoutIn(const QString &text)
{
    if (!isOwner())
        return;
    // Unlike a plain failure, a timeout first asks the connection manager to log out.
    g_connectServerManager.slotLogoutStartIn();
    setStateText(text);
    releaseProcessLock(ProcessReconnect, true);
    reconnectButton->setEnabled(true);
}

void ReconnectView::slotRequestJoinClassesIn()
{
    if (!isOwner())
        return;
    setStateText(QStringLiteral("正在进入班级..."));
    g_connectServerManager.slotJoinClassesIn();
}

void ReconnectView::slotJoinSuccessIn()
{
    if (!isOwner())
        return;
    // Both join endings release the lock but leave the button disabled, so only a login failure or
    // a timeout makes reconnecting clickable again.
    releaseProcessLock(ProcessReconnect, true);
    reconnectButton->setEnabled(false);
    emit signalJoinSuccessOut();
}

void ReconnectView::slotJoinFailIn(const QString &text)
{
    if (!isOwner())
        return;
    releaseProcessLock(ProcessReconnect, true);
    reconnectButton->setEnabled(false);
    setStateText(text);
}

void ReconnectView::slotJoinTimeoutIn(const QString &text)
{
    // A join timeout is handled like a login timeout: log out, show the text, release the lock and
    // enable the button again.
    slotLoginTimeoutIn(text);
}

void ReconnectView::slotExitButtonClicked()
{
    emit signalExitButtonClicked();
}

void ReconnectView::closeEvent(QCloseEvent *event)
{
    emit signalCloseEventOut();
    // The close releases the lock with false, unlike the result slots' true, and only after
    // signalCloseEventOut has been sent.
    releaseProcessLock(ProcessReconnect, false);
    QWidget::closeEvent(event);
}
