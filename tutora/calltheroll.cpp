/*
 * Runs the teacher's timed roll call. onStartCallRoll forwards a start payload stamped with
 * startTime, copies the enrolled students into notAnswered and starts a one-second timer;
 * onUpdateTime counts down on the button and calls onFinshCallRoll at tickLimit. onStudentResponse
 * accepts only answers carrying the current start seconds, counting each id once, and
 * onAddStudentList re-sends the start to a newcomer with the time left by the nowMs clock. The
 * finish shows a summary, lists who did not answer and forwards the end.
 */
#include "calltheroll.h"
#include "ui_calltheroll.h"

#include "container/userinfohash.h"
#include "socketclientmanager.h"
#include "userinfo/coursestudents.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QCloseEvent>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>

namespace {

const char kStartStyle[] = "QPushButton{border-image:url(:/image/call/start_1.png);}"
                           "QPushButton:hover{border-image:url(:/image/call/start_2.png);}";
const char kCountStyle[] =
    "QPushButton{border-image:url(:/image/call/count.png);color:#fff;font:bold 19px;}"
    "QPushButton:hover{border-image:url(:/image/call/count.png);color:#fff;font:bold 19px;}";
const char kHeaderStyle[] =
    "QHeaderView::section{background-color:#eeeeee;height:35px; border:0px;font:15px }";
const char kRollCallType[] = "10";
constexpr unsigned int kTipSeconds = 5;
constexpr int kColumnWidth = 180;
const QColor kPresentColour(0, 129, 255);

// The static timer starts on first use, so readings count from that call; only differences between
// readings are used.
qint64 monotonicMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}

} // namespace

CallTheRoll::CallTheRoll(QWidget *parent)
    : QWidget(parent), ui(new Ui::CallTheRoll), nowMs(&monotonicMs)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    ui->setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint);
    setFixedSize(400, 300);
    ui->pushButton->setFixedSize(148, 148);
    ui->pushButton->setStyleSheet(QString::fromLatin1(kStartStyle));
    ui->label->setAlignment(Qt::AlignCenter);
    ui->label->setText(QStringLiteral("点击开始"));
    auto *gap = new QLabel(this);
    gap->setFixedSize(10, 20);
    ui->gridLayout->addWidget(gap, 2, 1);
    ui->gridLayout->setContentsMargins(10, 20, 0, 0);

    QTableWidget *t = ui->tableWidget;
    t->hide();
    t->setHorizontalHeaderLabels({QStringLiteral("  序号"), QStringLiteral("  学生姓名")});
    QHeaderView *header = t->horizontalHeader();
    header->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    header->setSectionResizeMode(QHeaderView::Fixed);
    for (int c = 0; c < t->columnCount(); ++c)
        t->setColumnWidth(c, kColumnWidth);
    header->setStyleSheet(QString::fromLatin1(kHeaderStyle));
    QFont bold = header->font();
    bold.setWeight(75);
    header->setFont(bold);
    t->setStyleSheet(QStringLiteral(
        "border-width: 1px; border-style: solid;border-color: rgb(238, 238, 238);"));
    t->setFrameShape(QFrame::NoFrame);
    t->setShowGrid(false);
    t->verticalHeader()->hide();
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);

    // Both labels stay parentless and off the grid until the first finish adds them.
    resultLabel = new QLabel(nullptr);
    resultLabel->setObjectName(QStringLiteral("rollCallResult"));
    listCaption = new QLabel(nullptr);
    listCaption->setObjectName(QStringLiteral("rollCallListCaption"));

    // Ticks every second, so tickLimit ticks make up the 20 seconds.
    tickTimer.setInterval(1000);
    tickTimer.setSingleShot(false);
    connect(ui->pushButton, &QPushButton::clicked, this, &CallTheRoll::onStartCallRoll);
    connect(&tickTimer, &QTimer::timeout, this, &CallTheRoll::onUpdateTime);
}

CallTheRoll::~CallTheRoll()
{
    // Until the first end puts them on the grid they have no parent.
    if (!resultLabel->parent())
        delete resultLabel;
    if (!listCaption->parent())
        delete listCaption;
    delete ui;
}

void CallTheRoll::setClock(const std::function<qint64()> &now)
{
    nowMs = now;
}

QPushButton *CallTheRoll::startButton() const
{
    return ui->pushButton;
}

QLabel *CallTheRoll::statusLabel() const
{
    return ui->label;
}

QTableWidget *CallTheRoll::table() const
{
    return ui->tableWidget;
}

// For a start at epoch second 1000 with 20000 ms left this gives g_userId + "@0@1000@20000", and
// callers append "@" and the stream id. onStudentResponse matches answers against those seconds.
QString CallTheRoll::startPayload(qint64 leftMs) const
{
    return g_userId + QStringLiteral("@0@") + QString::number(startTime.toSecsSinceEpoch())
           + QLatin1Char('@') + QString::number(leftMs);
}

void CallTheRoll::setStartLook()
{
    ui->pushButton->setStyleSheet(QString::fromLatin1(kStartStyle));
    ui->pushButton->setText(QString());
    ui->label->setText(QStringLiteral("点击开始"));
}

void CallTheRoll::onStartCallRoll()
{
    LOG_ENTRY(Debug) << "running:" << running;
    if (running)
        return;
    // A roll call the class never heard of does not start: with no own stream id or with the
    // link down the button stays and the board's tip says why.
    if (g_pushStreamId.isEmpty()) {
        qWarning() << "未生成视频Id";
        emit showMessageTip(QStringLiteral("视频尚未推流，点名未能发起!"), kTipSeconds);
        return;
    }
    // startPayload reads startTime, so it is set first. A failed send restores it, so startTime
    // keeps describing the last roll call that went out.
    const QDateTime now = QDateTime::currentDateTime();
    const QDateTime previous = startTime;
    startTime = now;
    const QString payload = startPayload(rollCallMs) + QLatin1Char('@') + g_pushStreamId;
    if (!g_socketClientManager
        || !g_socketClientManager->sendServerForwardSchoolClass(payload,
                                                                QString::fromLatin1(kRollCallType))) {
        startTime = previous;
        emit showMessageTip(QStringLiteral("网络已断开，点名未能发起!"), kTipSeconds);
        return;
    }
    // Counters reset only after a successful send. notAnswered is a copy taken now;
    // onStudentResponse removes answerers by id, which works only where its keys are the ids the
    // answers carry.
    notAnswered = g_courseStudents;
    answeredIds.clear();
    absentStudents.clear();
    answered = 0;
    expected = notAnswered.size();
    ui->tableWidget->setRowCount(0);
    running = true;
    tickCount = 0;
    tickTimer.start();
    startMs = nowMs();
    ui->pushButton->setStyleSheet(QString::fromLatin1(kCountStyle));
    ui->label->setText(QStringLiteral("答到进度：<font color=#0081FF>0</font>/")
                       + QString::number(expected));
}

// The button shows the seconds left: tick 1 shows 19, and tick 20 shows 0 and finishes, which
// stops the timer. tickCount then returns to 0 for the next start.
void CallTheRoll::onUpdateTime()
{
    ++tickCount;
    if (tickCount > tickLimit)
        return;
    ui->pushButton->setText(QString::number(tickLimit - tickCount));
    if (tickCount == tickLimit) {
        onFinshCallRoll();
        tickCount = 0;
    }
}

// The first @-field is the id and the second the start seconds: an answer stamped 990 when this
// roll call began at 1000 is dropped, and a repeat from one id is ignored. An id outside
// notAnswered is still counted.
void CallTheRoll::onStudentResponse(QString payload)
{
    if (!running)
        return;
    const QString id = payload.section(QLatin1Char('@'), 0, 0);
    const QString time = payload.section(QLatin1Char('@'), 1, 1);
    if (time != QString::number(startTime.toSecsSinceEpoch())) {
        qDebug() << "callroll: answer of another roll call, time:" << time;
        return;
    }
    if (answeredIds.contains(id)) {
        qWarning() << "Error:callroll:student response repeat!";
        return;
    }
    ++answered;
    ui->label->setText(QStringLiteral("答到进度：<font color=#0081FF >") + QString::number(answered)
                       + QStringLiteral("</font>/") + QString::number(expected));
    answeredIds.append(id);
    notAnswered.remove(id);
}

void CallTheRoll::onAddStudentList(UserInfo user)
{
    if (!running || answeredIds.contains(user.getUserId()))
        return;
    // The newcomer gets the original start time with the time left, never below minimumLeftMs:
    // 7500 ms in, that is 12500, and at 19800 it is 1000.
    const qint64 left = std::max<qint64>(rollCallMs - (nowMs() - startMs), minimumLeftMs);
    if (g_pushStreamId.isEmpty()) {
        qWarning() << "未生成视频Id";
        return;
    }
    if (g_socketClientManager)
        g_socketClientManager->sendServerForwardPersonal(
            user.getUserId(), startPayload(left) + QLatin1Char('@') + g_pushStreamId,
            QString::fromLatin1(kRollCallType));
}

// The result view is built whether or not a roll call runs; only a running one stops the timer and
// forwards the end to the class.
void CallTheRoll::onFinshCallRoll()
{
    LOG_ENTRY(Debug) << "answered:" << answered << "expected:" << expected;
    setStartLook();
    ui->label->hide();
    ui->pushButton->hide();
    // Clamped at zero because answers from ids outside the enrolled list also raise answered.
    const int absent = std::max(expected - answered, 0);
    if (g_scaleFactor > 1.2)
        resultLabel->setText(QStringLiteral("本次点名已结束！已答到<font color=#0081FF size=5>")
                             + QString::number(answered)
                             + QStringLiteral("</font>人,未答到<font color=#0081FF size=5>")
                             + QString::number(absent) + QStringLiteral("</font>人"));
    else
        resultLabel->setText(QStringLiteral("本次点名已结束！已答到 <font color=#0081FF size=6>")
                             + QString::number(answered)
                             + QStringLiteral(" </font> 人,未答到 <font color=#0081FF size=6>")
                             + QString::number(absent) + QStringLiteral("</font> 人"));
    listCaption->setText(QStringLiteral("未答到学生名单:"));
    ui->gridLayout->setContentsMargins(10, 20, 0, 0);
    ui->gridLayout->addWidget(resultLabel, 0, 0);
    ui->gridLayout->addWidget(listCaption, 3, 0);
    // Shown only once on the grid: without a parent they would open as windows of their own.
    resultLabel->show();
    listCaption->show();
    ui->tableWidget->show();
    ui->tableWidget->verticalHeader()->hide();
    // Asks the container for the taller size that fits the table; closeEvent asks for 400 by 300
    // again.
    emit signalsReSetSize(400, 500);
    noTableShow();
    if (running) {
        running = false;
        tickTimer.stop();
        if (g_socketClientManager)
            g_socketClientManager->sendServerForwardSchoolClass(g_userId + QStringLiteral("@1@@"),
                                                                QString::fromLatin1(kRollCallType));
    }
}

void CallTheRoll::appendRow(const QString &name, const QColor *colour)
{
    QTableWidget *t = ui->tableWidget;
    const int row = t->rowCount();
    t->insertRow(row);
    auto *number = new QTableWidgetItem(QStringLiteral("  ") + QString::number(row + 1));
    auto *who = new QTableWidgetItem(QStringLiteral("  ") + name);
    number->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    who->setTextAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    if (colour)
        who->setForeground(*colour);
    t->setItem(row, 0, number);
    t->setItem(row, 1, who);
}

// Walks notAnswered in key order and takes the value's text before its first comma as the name.
// Students reported in the lesson get a blue row at once, the others collect in absentStudents and
// follow with a suffix. With three unanswered and one in the lesson, that one is row 1.
void CallTheRoll::noTableShow()
{
    for (auto it = notAnswered.constBegin(); it != notAnswered.constEnd(); ++it) {
        const QString name = it.value().section(QLatin1Char(','), 0, 0);
        if (g_userInfoHash.selectUserState(it.key()))
            appendRow(name, &kPresentColour);
        else
            absentStudents.insert(it.key(), name);
    }
    for (auto it = absentStudents.constBegin(); it != absentStudents.constEnd(); ++it)
        appendRow(it.value() + QStringLiteral("(未出勤)"), nullptr);
}

void CallTheRoll::reSetSize()
{
    emit signalsReSetSize(400, 500);
}

// State "1" hides the start button and any result view behind a notice sized by the scale factor;
// any other state brings the button and label back. Neither branch touches running.
void CallTheRoll::slotClassCallRoll(QString state)
{
    LOG_ENTRY(Debug) << "state:" << state;
    if (state == QLatin1String("1")) {
        assistantRunning = true;
        emit showMessageTip(QStringLiteral("助教正在发起签到!"), kTipSeconds);
        ui->pushButton->hide();
        resultLabel->hide();
        listCaption->hide();
        ui->tableWidget->hide();
        ui->label->setText(g_scaleFactor > 1.3
                               ? QStringLiteral("<font size= 4>尊敬的老师您好，助教正在点名。</font>")
                               : QStringLiteral("<font size= 5>尊敬的老师您好，助教正在点名。</font>"));
    } else {
        assistantRunning = false;
        emit showMessageTip(QStringLiteral("助教签到已结束"), kTipSeconds);
        ui->pushButton->show();
        ui->label->setText(QStringLiteral("点击开始"));
    }
    ui->label->show();
}

// Leaves the timer alone, so a running roll call still finishes; only when none runs are the rows
// dropped and the small size requested.
void CallTheRoll::closeEvent(QCloseEvent *event)
{
    LOG_ENTRY(Debug) << "running:" << running;
    resultLabel->hide();
    listCaption->hide();
    ui->tableWidget->hide();
    if (!assistantRunning)
        ui->pushButton->show();
    ui->label->show();
    if (!running) {
        emit signalsReSetSize(400, 300);
        ui->tableWidget->setRowCount(0);
    }
    QWidget::closeEvent(event);
}
