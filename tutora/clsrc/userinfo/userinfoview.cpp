/*
 * Builds the lecturer's user panel. It has a header with the class name and an online count, a
 * stage area of UserInfoWidget rows for teachers and students with their camera on, and a
 * UserInfoListView below for the other students. Presence slots add or remove users and keep
 * studentSum and userSum, which feed the count label. Camera slots move a student between the list
 * and the stage and mirror the stage in g_teacherInfoList. Slots for hand, praise and mute read
 * the user's record from g_userInfoHash, change it, store it back, and then refresh the row that
 * shows it.
 */
#include "userinfo/userinfoview.h"

#include "container/userinfohash.h"
#include "socketclientmanager.h"
#include "userinfo/userinfolistmodel.h"
#include "userinfo/userinfolistview.h"
#include "userinfo/userinfomanager.h"
#include "userinfo/userinfowidget.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "utils/thinscrollbarstyle.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QScrollBar>
#include <QVBoxLayout>

namespace {

const QString kStudent = QStringLiteral("1");
const QString kFurtherTeacher = QStringLiteral("5");

void decrease(unsigned int &count)
{
    // A departure the panel never counted must not wrap the count round.
    if (count > 0)
        --count;
}

} // namespace

// Widget tree: a header bar holding the two labels, then a body layout with the stage widget
// qwidget above the list view.
void UserInfoView::Form::setupUi(QWidget *widget)
{
    widget->setObjectName(QStringLiteral("UserInfoView"));
    widget->resize(200, 400);
    verticalLayout_2 = new QVBoxLayout(widget);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    verticalLayout_2->setSpacing(0);
    verticalLayout_2->setContentsMargins(0, 0, 0, 0);

    qLabel = new QWidget(widget);
    qLabel->setObjectName(QStringLiteral("qLabel"));
    qLabel->setStyleSheet(QStringLiteral("background-color: rgb(248, 248, 248);"));
    groupLayout = new QHBoxLayout(qLabel);
    groupLayout->setObjectName(QStringLiteral("groupLayout"));
    groupLayout->setSpacing(0);
    const QMargins header = groupLayout->contentsMargins();
    // Keeps the style's side margins and narrows the top and bottom margins to 1 and 6 pixels.
    groupLayout->setContentsMargins(header.left(), 1, header.right(), 6);
    groupNameLabel = new QLabel(qLabel);
    groupNameLabel->setObjectName(QStringLiteral("groupNameLabel"));
    groupNameLabel->setTextFormat(Qt::PlainText);
    groupLayout->addWidget(groupNameLabel);
    groupCountLabel = new QLabel(qLabel);
    groupCountLabel->setObjectName(QStringLiteral("groupCountLabel"));
    groupCountLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    groupLayout->addWidget(groupCountLabel);
    verticalLayout_2->addWidget(qLabel);

    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    const QMargins body = verticalLayout->contentsMargins();
    verticalLayout->setContentsMargins(body.left(), 0, body.right(), body.bottom());
    qwidget = new QWidget(widget);
    qwidget->setObjectName(QStringLiteral("qwidget"));
    qwidget->setStyleSheet(QStringLiteral("QWidget{background-color: rgb(248, 248, 248);}"));
    userInfoLayout = new QVBoxLayout(qwidget);
    userInfoLayout->setObjectName(QStringLiteral("userInfoLayout"));
    userInfoLayout->setSpacing(15);
    userInfoLayout->setContentsMargins(0, 6, 0, 6);
    verticalLayout->addWidget(qwidget);
    listView = new UserInfoListView(widget);
    listView->setObjectName(QStringLiteral("listView"));
    listView->setFrameShape(QFrame::NoFrame);
    verticalLayout->addWidget(listView);
    verticalLayout_2->addLayout(verticalLayout);
}

UserInfoView::UserInfoView(QWidget *parent)
    : QWidget(parent)
{
    ui.setupUi(this);
    initial();
}

UserInfoView::~UserInfoView()
{
    // g_teacherInfoList is global and outlives the panel; it is emptied so that a later panel
    // starts with no teachers from this one.
    g_teacherInfoList.clear();
    for (UserInfoWidget *row : stageRows())
        row->deleteLater();
}

void UserInfoView::initial()
{
    studentSum = 0;
    userSum = 0;
    ui.groupNameLabel->setFixedHeight(30);
    ui.groupNameLabel->setMargin(5);
    ui.groupNameLabel->setStyleSheet(QStringLiteral("QLabel{font-family:微软雅黑;color:#222222;}"));
    ui.groupNameLabel->setText(QStringLiteral("%1").arg(g_className));
    ui.groupCountLabel->setFixedHeight(30);
    ui.groupCountLabel->setMargin(5);
    ui.groupCountLabel->setStyleSheet(QStringLiteral("QLabel{font-family:微软雅黑;color:#666666;}"));
    ui.listView->verticalScrollBar()->setStyleSheet(QLatin1String(kThinScrollBarStyle));
    connect(ui.listView, &UserInfoListView::signalCameraButtonClicked, this,
            &UserInfoView::slotCameraButtonClicked);
    connect(ui.listView, &UserInfoListView::signalPraiseButtonClicked, this,
            &UserInfoView::slotPraiseButtonClicked);
    connect(ui.listView, &UserInfoListView::signalBoolLuck, this, &UserInfoView::slotBoolLuck);
    setAutoFillBackground(true);
    QPalette palette = this->palette();
    palette.setColor(QPalette::Window, Qt::white);
    setPalette(palette);
    updateCountLabel();
}

void UserInfoView::updateCountLabel()
{
    // Class type 5 counts every user; any other type counts students only.
    if (g_classType == 5)
        ui.groupCountLabel->setText(QStringLiteral("在线人数:%1").arg(userSum));
    else
        ui.groupCountLabel->setText(QStringLiteral("在线学生:%1").arg(studentSum));
}

// A student (type "1") raises both counts; any other type raises only userSum. This is the only
// place where the counts go up.
void UserInfoView::countEntered(const UserInfo &info)
{
    if (info.getUserType() == kStudent)
        ++studentSum;
    ++userSum;
}

QList<UserInfoWidget *> UserInfoView::stageRows() const
{
    QList<UserInfoWidget *> rows;
    // Items in the layout that are not rows are skipped, so the indices used by findStageRow and
    // removeStageRow count stage rows only, not layout items.
    for (int i = 0; i < ui.userInfoLayout->count(); ++i) {
        if (auto *row = qobject_cast<UserInfoWidget *>(ui.userInfoLayout->itemAt(i)->widget()))
            rows.append(row);
    }
    return rows;
}

int UserInfoView::findStageRow(const QString &uid) const
{
    // The lecturer's row is never found, wherever it stands. The meeting board keeps no teacher
    // list on the stage, so there the first student put on it is row 0 and must be found too.
    if (uid == g_lectId)
        return -1;
    const QList<UserInfoWidget *> rows = stageRows();
    for (int i = 0; i < rows.size(); ++i) {
        if (rows.at(i)->userId() == uid)
            return i;
    }
    return -1;
}

bool UserInfoView::isOnStage(const QString &uid) const
{
    // Unlike findStageRow, this also finds the lecturer.
    for (const UserInfoWidget *row : stageRows()) {
        if (row->userId() == uid)
            return true;
    }
    return false;
}

void UserInfoView::removeStageRow(int row)
{
    // row must be a valid index into stageRows().
    UserInfoWidget *widget = stageRows().at(row);
    // Out of the layout now, so later searches no longer find it; deleted when idle.
    ui.userInfoLayout->removeWidget(widget);
    widget->hide();
    widget->deleteLater();
}

void UserInfoView::removeFromTeacherList(const QString &uid)
{
    // A record holding only the id is enough, since UserInfo equality compares ids.
    g_teacherInfoList.removeAll(UserInfo(uid, QString(), QString()));
}

UserInfoWidget *UserInfoView::addStageRow(const UserInfo &info)
{
    auto *row = new UserInfoWidget(info, ui.qwidget);
    // Only student rows get their buttons wired; a further teacher's row is switched to the simple
    // mode, and other types keep the default.
    if (info.getUserType() == kStudent) {
        connect(row, &UserInfoWidget::signalCameraButtonClicked, this,
                &UserInfoView::slotCameraButtonClicked);
        connect(row, &UserInfoWidget::signalPraiseButtonClicked, this,
                &UserInfoView::slotPraiseButtonClicked);
        connect(row, &UserInfoWidget::signalBoolLuck, this, &UserInfoView::signalBoolLuck);
        row->updateUserInfo(info);
    } else if (info.getUserType() == kFurtherTeacher) {
        row->setRowMode(QStringLiteral("1"));
    }
    ui.userInfoLayout->addWidget(row);
    return row;
}

void UserInfoView::slotAddUserInfoList(QList<UserInfo> infos)
{
    LOG_ENTRY(Debug) << "size:" << infos.size();
    // Only users that actually enter the list are counted: the server may repeat users that
    // are listed already or stand on the stage.
    QList<UserInfo> fresh;
    for (const UserInfo &info : infos) {
        // For example, [A, B, A] with B on the stage: A is listed and counted once, and B not at
        // all.
        if (isOnStage(info.getUserId()) || fresh.contains(info)
            || ui.listView->listModel()->findRow(info.getUserId()) >= 0) {
            qDebug() << "UserInfoView::slotAddUserInfoList already shown:" << info.getUserId();
            continue;
        }
        fresh.append(info);
        countEntered(info);
    }
    updateCountLabel();
    ui.listView->appendUserInfoList(fresh);
}

void UserInfoView::slotAddUserInfo(UserInfo info)
{
    LOG_ENTRY(Debug) << "uid:" << info.getUserId();
    if (isOnStage(info.getUserId())) {
        qDebug() << "UserInfoView::slotAddUserInfo on the stage already:" << info.getUserId();
        return;
    }
    // A refused append means the user is already listed, so the counts stay as they are.
    if (!ui.listView->appendUserInfo(info))
        return;
    countEntered(info);
    updateCountLabel();
}

void UserInfoView::slotAddTeacherInfoList(QList<UserInfo> infos)
{
    LOG_ENTRY(Debug) << "size:" << infos.size();
    const QList<UserInfoWidget *> rows = stageRows();
    // Removed from the end because removeStageRow reads stageRows() afresh: going forward through
    // four rows, after two removals index 2 would be past the end.
    for (int i = rows.size() - 1; i >= 0; --i)
        removeStageRow(i);
    QList<UserInfo> shown;
    for (const UserInfo &info : infos) {
        if (shown.contains(info))
            continue; // once on the stage, however often the list repeats a user
        shown.append(info);
        addStageRow(info);
    }
}

void UserInfoView::slotRemoveUserInfo(UserInfo info)
{
    LOG_ENTRY(Debug) << "uid:" << info.getUserId();
    const QString uid = info.getUserId();
    if (info.getUserType() == kStudent) {
        // A listed student is removed and counted down; otherwise the student is looked for on the
        // stage, and is counted down only when a stage row existed.
        if (ui.listView->listModel()->findRow(uid) >= 0 && ui.listView->removeUserInfo(info)) {
            decrease(studentSum);
        } else {
            removeFromTeacherList(uid);
            const int row = findStageRow(uid);
            if (row >= 0) {
                removeStageRow(row);
                decrease(studentSum);
            }
        }
    } else if (info.getUserType() == kFurtherTeacher) {
        removeFromTeacherList(uid);
        const int row = findStageRow(uid);
        if (row >= 0)
            removeStageRow(row);
    }
    // Every departure counts down userSum, whatever the user type.
    decrease(userSum);
    updateCountLabel();
    // A departure under this client's own account id is reported separately; an empty g_accountId
    // never matches.
    if (!g_accountId.isEmpty() && info.getAccountId() == g_accountId)
        emit signalRelativeUserOffline();
}

void UserInfoView::slotRelativeInfoUpdate(UserInfo info)
{
    // The sort rebuilds every row widget from g_userInfoHash, which brings in the changed relative
    // state.
    Q_UNUSED(info)
    ui.listView->startSortTimer();
}

void UserInfoView::slotCameraButtonClicked(QString uid)
{
    UserInfo info;
    // The result is not checked: for an unknown uid, the blank record has cameraEnabled 0, so only
    // the log line follows.
    g_userInfoHash.selectUserInfo(uid, info);
    if (info.getCameraEnabled() != 0)
        emit signalSendAVRequest(uid);
    else
        qInfo() << "CameraType is None!" << uid;
}

void UserInfoView::slotCameraButtonChanged(QString uid, bool on)
{
    LOG_ENTRY(Debug) << "uid:" << uid << "on:" << on;
    UserInfo info;
    if (g_userInfoHash.selectUserInfo(uid, info)) {
        info.setCameraOn(on);
        g_userInfoHash.insertUserInfo(info);
        // Putting a user on the stage adds the stage row and the teacher-list entry only once,
        // then drops the list row; onCameraButtonClicked does this only when such a row exists.
        if (on) {
            if (!isOnStage(uid)) {
                addStageRow(info);
                if (!g_teacherInfoList.contains(info))
                    g_teacherInfoList.append(info);
            }
            ui.listView->onCameraButtonClicked(info);
        } else {
            const int row = findStageRow(uid);
            if (row >= 0)
                removeStageRow(row);
            // A user switched off before the presence list reached the panel enters the list
            // here, and is counted here: the presence list skips users already shown.
            const bool unseen = row < 0 && ui.listView->listModel()->findRow(uid) < 0;
            // For example, a student moved off the stage had a stage row (row >= 0) and was
            // counted before, so is not counted again; a student never shown is counted once.
            if (ui.listView->appendUserInfo(info) && unseen) {
                countEntered(info);
                updateCountLabel();
            }
            removeFromTeacherList(uid);
        }
    }
    // Forwarded even when the uid is not stored.
    emit signalCameraButtonChanged(uid, on);
}

void UserInfoView::slotCameraButtonEnable(QString uid, bool enabled)
{
    UserInfo info;
    if (!g_userInfoHash.selectUserInfo(uid, info))
        return;
    if (enabled) {
        // Any non-zero value lets slotCameraButtonClicked send stage requests.
        info.setCameraEnabled(3);
    } else {
        info.setCameraEnabled(0);
        info.setCameraOn(false);
        emit signalSendAVClose(uid);
        // This runs on the record stored before this call; the insert below then writes this copy,
        // which has the camera enabled value 0 and the camera off.
        slotCameraButtonChanged(uid, false);
    }
    g_userInfoHash.insertUserInfo(info);
    // After the call above the user is in the list again, so this refreshes that row.
    ui.listView->updateUserInfo(info);
}

// Read, change, store back, then refresh the list row; an id missing from g_userInfoHash changes
// nothing and returns false. Stage rows are not refreshed here.
template<typename Change>
bool UserInfoView::changeStored(const QString &uid, Change change)
{
    UserInfo info;
    if (!g_userInfoHash.selectUserInfo(uid, info))
        return false;
    change(info);
    g_userInfoHash.insertUserInfo(info);
    ui.listView->updateUserInfo(info);
    return true;
}

template<typename Change>
void UserInfoView::changeEveryStored(Change change)
{
    for (const QString &uid : g_userInfoHash.selectUserIdList())
        changeStored(uid, change);
}

void UserInfoView::slotResetCameraButton()
{
    changeEveryStored([](UserInfo &info) { info.setCameraOn(false); });
}

void UserInfoView::slotHandUpButtonChanged(QString uid, bool up)
{
    changeStored(uid, [up](UserInfo &info) { info.setHandUp(up); });
}

void UserInfoView::slotResetHandUpButton()
{
    changeEveryStored([](UserInfo &info) { info.setHandUp(false); });
}

void UserInfoView::slotPraiseButtonClicked(QString uid)
{
    UserInfo info;
    if (!g_userInfoHash.selectUserInfo(uid, info))
        return;
    // The count goes up before the message is sent: a user with 2 praises is sent as "uid@3@1"
    // with "4".
    const int count = info.getPraiseCount() + 1;
    info.setPraiseCount(count);
    const int teacherIndex = g_teacherInfoList.indexOf(info);
    // The copy in g_teacherInfoList is replaced too, so a stage rebuilt from that list shows the
    // new count.
    if (teacherIndex >= 0)
        g_teacherInfoList[teacherIndex] = info;
    g_userInfoHash.insertUserInfo(info);
    if (g_socketClientManager)
        g_socketClientManager->sendServerForwardSchoolClass(
            QStringLiteral("%1@%2@%3").arg(uid).arg(count).arg(1), QStringLiteral("4"));
    else
        qWarning() << "UserInfoView::slotPraiseButtonClicked no class-server link";
    // findStageRow never finds the lecturer's row, so the lecturer takes the list path.
    const int row = findStageRow(uid);
    if (row >= 0)
        stageRows().at(row)->updateUserInfo(info);
    else
        ui.listView->updateUserInfo(info);
}

void UserInfoView::slotPraiseButtonChanged(QString uid, int count)
{
    changeStored(uid, [count](UserInfo &info) { info.setPraiseCount(count); });
}

void UserInfoView::slotResetPraiseButton()
{
    changeEveryStored([](UserInfo &info) { info.setPraiseCount(0); });
}

void UserInfoView::slotBoolLuck(QString uid, bool muted)
{
    UserInfo info;
    // Only the stored record changes here, and no row is refreshed; the signal goes out even for
    // an unknown uid.
    if (g_userInfoHash.selectUserInfo(uid, info)) {
        info.setMuted(muted);
        g_userInfoHash.insertUserInfo(info);
    }
    emit signalBoolLuck(uid, muted);
}

void UserInfoView::sendNoTalkPersonalMessage(QString uid, QString name, bool muted)
{
    Q_UNUSED(name)
    changeStored(uid, [muted](UserInfo &info) { info.setMuted(muted); });
}

void UserInfoView::sendNoTalkAllClassMessage(bool muted)
{
    LOG_ENTRY(Info) << "muted:" << muted;
    // Listed users are only redrawn from their stored records; only stage users get muted set and
    // stored, in the loop below.
    for (const QString &uid : g_userInfoHash.selectUserIdList()) {
        UserInfo info;
        if (g_userInfoHash.selectUserInfo(uid, info)
            && ui.listView->listModel()->findRow(uid) >= 0)
            ui.listView->updateUserInfo(info);
    }
    for (UserInfoWidget *row : stageRows()) {
        // The class-wide mute is for the listeners; the lecturer keeps his voice.
        if (row->userId() == g_lectId)
            continue;
        UserInfo info;
        if (!g_userInfoHash.selectUserInfo(row->userId(), info))
            continue;
        info.setMuted(muted);
        g_userInfoHash.insertUserInfo(info);
        row->updateUserInfo(info);
    }
}

void UserInfoView::slotPersonalQuit(QString data)
{
    // Expects at least four $-separated fields: field 0 equal to "1" means mute, and field 3 is
    // the uid; for example, "1$a$b$u7" mutes u7.
    const QStringList fields = data.split(QLatin1Char('$'));
    if (fields.size() < 4) {
        qWarning() << "data is error!" << data;
        return;
    }
    const QString uid = fields.at(3);
    const bool mute = fields.at(0) == QLatin1String("1");
    UserInfo info;
    if (g_userInfoHash.selectUserInfo(uid, info))
        emit showMessageTip((mute ? QStringLiteral("助教将%1禁言!") : QStringLiteral("助教将%1解除禁言!"))
                                .arg(info.getUserName()),
                            5);
    // Sent even when the uid is unknown; only the tip needs the stored name.
    emit signalBoolLuck(uid, mute);
}

void UserInfoView::slotResetUserInfoView()
{
    // Stage rows and g_teacherInfoList are left as they are; only the counts and the list are
    // emptied.
    studentSum = 0;
    userSum = 0;
    ui.listView->clearUserInfo();
    updateCountLabel();
}

void UserInfoView::getOnlineSum()
{
    // Reports studentSum, whichever count the label shows for the class type.
    emit signalOnlineSum(studentSum);
}
