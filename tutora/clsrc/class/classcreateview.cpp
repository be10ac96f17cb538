/*
 * A fixed 500×400 dialog that collects a course name, a class from the subject list the socket
 * server sends, a start date and time on a five-minute grid, and a duration, then sends them as a
 * one-record JSON create request. Each show ends any stale waiting state, resets the start time to
 * the next five-minute mark and asks for the subject list. Submit validates, enters the waiting
 * state that disables the dialog, and sends. slotRecvCreateProtocol ends the wait and then either
 * asks to close through signalCloseOut or reports failure.
 */
#include "class/classcreateview.h"

#include "class/classselectresources.h"
#include "socketclientmanager.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "utils/stringutil.h"
#include "view/combobox.h"

#include <QCloseEvent>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Parses the begin string built in slotSubmitButtonClicked, so both must keep the same layout.
const char kBeginFormat[] = "yyyy-MM-dd HH:mm:ss";
// These are the normal and error borders for the name edit. The error border is also applied to
// the class box's line edit.
const char kNameStyle[] = "QLineEdit{border:1px solid #dfe4e9;}";
const char kRedBorderStyle[] = "QLineEdit{border:1px solid red;}";

const char kComboStyle[] =
    "QComboBox{border:1px solid #dfe4e9;padding-left:8px;}"
    "QComboBox::drop-down{subcontrol-origin:padding;subcontrol-position:top right;width:30px;"
    "border:none;background:transparent;}"
    "QComboBox::down-arrow{image:url(:/clsrc/image/classmanagerview/down_arrow.png);}"
    "QComboBox QAbstractItemView QScrollBar:vertical{width:6px;background:transparent;}"
    "QComboBox QAbstractItemView QScrollBar::handle:vertical{border-radius:3px;"
    "background:rgba(0,0,0,20%);min-height:20px;}";
const char kDateStyle[] =
    "QDateEdit{border:1px solid #dfe4e9;padding-left:8px;}"
    "QDateEdit::drop-down{subcontrol-origin:padding;subcontrol-position:top right;width:30px;"
    "border:none;background:transparent;}"
    "QDateEdit::down-arrow{image:url(:/clsrc/image/classmanagerview/down_arrow.png);}";

// Every input shares this height so the rows line up.
constexpr int kInputHeight = 45;

QLabel *rowLabel(const QString &name, const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
}

// Rows get 40-pixel side margins and no parent. The constructor adds each one to the main layout
// at its end, and that layout takes ownership.
QHBoxLayout *formRow(const QString &name)
{
    auto *row = new QHBoxLayout();
    row->setObjectName(name);
    row->setContentsMargins(40, 0, 40, 0);
    return row;
}

// Pads a one-character hour or minute: "5" becomes "05", while "10" stays as it is. Longer and
// empty texts pass unchanged.
QString twoDigits(const QString &text)
{
    return text.size() == 1 ? QStringLiteral("0") + text : text;
}

} // namespace

ClassCreateView::ClassCreateView(QWidget *parent) : QWidget(parent)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    classSelectResourcesInitial();
    setObjectName(QStringLiteral("ClassCreateView"));
    setFixedSize(500, 400);
    setStyleSheet(QStringLiteral("font:14px;font-family:微软雅黑;"));

    auto *classCreateLayout = new QVBoxLayout(this);
    classCreateLayout->setObjectName(QStringLiteral("classCreateLayout"));
    classCreateLayout->setSpacing(15);
    classCreateLayout->setContentsMargins(0, 20, 0, 30);

    auto *titleLayout = new QHBoxLayout();
    titleLayout->setObjectName(QStringLiteral("titleLayout"));
    titleLabel = new QLabel(QStringLiteral("新建课程"), this);
    titleLabel->setObjectName(QStringLiteral("titleLabel"));
    titleLabel->setAlignment(Qt::AlignCenter);
    titleLabel->setStyleSheet(QStringLiteral("QLabel{\n    font:22px}"));
    titleLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    titleLayout->addWidget(titleLabel);
    titleLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    QHBoxLayout *classNameLayout = formRow(QStringLiteral("classNameLayout"));
    classNameLineEdit = new QLineEdit(this);
    classNameLineEdit->setObjectName(QStringLiteral("classNameLineEdit"));
    // nameMaxLength caps typing. The lower bound nameMinLength is only checked on submit.
    classNameLineEdit->setMaxLength(nameMaxLength);
    classNameLineEdit->setPlaceholderText(QStringLiteral("2-20个字"));
    classNameLineEdit->setStyleSheet(QStringLiteral("QLineEdit{\n    border:1px solid #dfe4e9;}"));
    classNameLineEdit->setFixedHeight(kInputHeight);
    classNameLayout->addWidget(rowLabel(QStringLiteral("classNameLabel"),
                                        QStringLiteral("课程名称："), this));
    classNameLayout->addWidget(classNameLineEdit, 1);

    QHBoxLayout *classGradeLayout = formRow(QStringLiteral("classGradeLayout"));
    classGradeComboBox = new ComboBox(this);
    classGradeComboBox->setObjectName(QStringLiteral("classGradeComboBox"));
    classGradeComboBox->setPlaceholderText(QStringLiteral("请选择班级"));
    classGradeComboBox->setStyleSheet(QString::fromLatin1(kComboStyle));
    classGradeComboBox->setFixedHeight(kInputHeight);
    classGradeLayout->addWidget(rowLabel(QStringLiteral("classGradeLabel"),
                                         QStringLiteral("上课班级："), this));
    classGradeLayout->addWidget(classGradeComboBox, 1);

    QHBoxLayout *classDateLayout = formRow(QStringLiteral("classDateLayout"));
    startDateEdit = new QDateEdit(this);
    startDateEdit->setObjectName(QStringLiteral("startDateEdit"));
    startDateEdit->setCalendarPopup(true);
    startDateEdit->setDisplayFormat(QStringLiteral("yyyy年M月d日"));
    startDateEdit->setStyleSheet(QString::fromLatin1(kDateStyle));
    startDateEdit->setFixedHeight(kInputHeight);
    // Room for the longest date, "2026年12月31日", beside the drop-down.
    startDateEdit->setMinimumWidth(startDateEdit->fontMetrics().horizontalAdvance(
                                       QStringLiteral("8888年88月88日")) + 50);
    startComboBox_1 = new QComboBox(this);
    startComboBox_1->setObjectName(QStringLiteral("startComboBox_1"));
    // Each item's index equals its hour, 0 to 23. resetStartTime relies on this when it selects by
    // index.
    for (int hour = 0; hour < 24; ++hour)
        startComboBox_1->addItem(QString::number(hour));
    startComboBox_2 = new QComboBox(this);
    startComboBox_2->setObjectName(QStringLiteral("startComboBox_2"));
    // Twelve items: 0, 5, and so on up to 55. Index equals minute / 5, and minutes off this grid
    // cannot be chosen.
    for (int minute = 0; minute < 60; minute += 5)
        startComboBox_2->addItem(QString::number(minute));
    for (QComboBox *box : {startComboBox_1, startComboBox_2}) {
        box->setStyleSheet(QString::fromLatin1(kComboStyle));
        box->setFixedHeight(kInputHeight);
    }
    classDateLayout->addWidget(rowLabel(QStringLiteral("startDateLabel_1"),
                                        QStringLiteral("开课时间："), this));
    classDateLayout->addWidget(startDateEdit, 1);
    classDateLayout->addWidget(startComboBox_1);
    classDateLayout->addWidget(new QLabel(QStringLiteral("时"), this));
    classDateLayout->addWidget(startComboBox_2);
    classDateLayout->addWidget(new QLabel(QStringLiteral("分"), this));

    QHBoxLayout *classTimeLayout = formRow(QStringLiteral("classTimeLayout"));
    classTimeComboBox = new QComboBox(this);
    classTimeComboBox->setObjectName(QStringLiteral("classTimeComboBox"));
    // Eleven durations, 20 to 120 minutes in steps of 10. The chosen text is sent unchanged as
    // actualTime.
    for (int minutes = 20; minutes <= 120; minutes += 10)
        classTimeComboBox->addItem(QString::number(minutes));
    classTimeComboBox->setStyleSheet(QString::fromLatin1(kComboStyle));
    classTimeComboBox->setFixedHeight(kInputHeight);
    classTimeLayout->addWidget(rowLabel(QStringLiteral("classTimeLabel_1"),
                                        QStringLiteral("课节时长："), this));
    classTimeLayout->addWidget(classTimeComboBox);
    classTimeLayout->addWidget(new QLabel(QStringLiteral("分"), this));
    classTimeLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    auto *tipLayout = new QHBoxLayout();
    tipLayout->setObjectName(QStringLiteral("tipLayout"));
    tipLabel = new QLabel(this);
    tipLabel->setObjectName(QStringLiteral("tipLabel"));
    tipLabel->setAlignment(Qt::AlignCenter);
    tipLabel->setStyleSheet(QStringLiteral("QLabel{\n    color:red;}"));
    tipLayout->addWidget(tipLabel);

    auto *classSubmitLayout = new QHBoxLayout();
    classSubmitLayout->setObjectName(QStringLiteral("classSubmitLayout"));
    cancelPushButton = new QPushButton(QStringLiteral("取消"), this);
    cancelPushButton->setObjectName(QStringLiteral("cancelPushButton"));
    cancelPushButton->setFixedSize(95, 40);
    cancelPushButton->setStyleSheet(QStringLiteral(
        "QPushButton{background:transparent;border:1px solid #e3e3e3;border-radius:2px;}"));
    submitPushButton = new QPushButton(QStringLiteral("确定"), this);
    submitPushButton->setObjectName(QStringLiteral("submitPushButton"));
    submitPushButton->setFixedSize(95, 40);
    submitPushButton->setStyleSheet(QStringLiteral(
        "QPushButton{color:white;background-color:#0081ff;border:none;border-radius:2px;}"));
    classSubmitLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    classSubmitLayout->addWidget(cancelPushButton);
    classSubmitLayout->addWidget(submitPushButton);
    classSubmitLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));

    classCreateLayout->addLayout(titleLayout);
    classCreateLayout->addLayout(classNameLayout);
    classCreateLayout->addLayout(classGradeLayout);
    classCreateLayout->addLayout(classDateLayout);
    classCreateLayout->addLayout(classTimeLayout);
    classCreateLayout->addLayout(tipLayout);
    classCreateLayout->addLayout(classSubmitLayout);

    initial();
}

ClassCreateView::~ClassCreateView()
{
    LOG_ENTRY(Debug);
}

void ClassCreateView::initial()
{
    connect(submitPushButton, &QPushButton::clicked, this, &ClassCreateView::slotSubmitButtonClicked);
    connect(cancelPushButton, &QPushButton::clicked, this, &ClassCreateView::slotCancelButtonClicked);
    // Without g_socketClientManager the dialog still validates, but it never receives subjects or
    // create replies.
    if (g_socketClientManager) {
        connect(g_socketClientManager, &SocketClientManager::signalRecvSubjectInfo, this,
                &ClassCreateView::slotRecvSubjectInfo);
        connect(g_socketClientManager, &SocketClientManager::signalCreateClassProtocol, this,
                &ClassCreateView::slotRecvCreateProtocol);
    }
}

// Rounds up to the next five-minute mark and keeps the seconds. Example: 10:07:30 has rest 2, so
// 180 s are added, giving 10:10:30. 23:58 gives 00:00 of the next day, which is why the date is
// taken from the result.
QDateTime ClassCreateView::nextFiveMinutes(const QDateTime &t)
{
    const int rest = t.time().minute() % 5;
    return rest == 0 ? t : t.addSecs(300 - rest * 60);
}

void ClassCreateView::resetStartTime()
{
    const QDateTime t = nextFiveMinutes(QDateTime::currentDateTime());
    const QDate today = QDate::currentDate();
    // The picker allows one year either side of today. The start goes on the rounded date, which
    // may be tomorrow.
    startDateEdit->setDateRange(today.addYears(-1), today.addYears(1));
    startDateEdit->setDate(t.date());
    // Selecting by index matches the combo contents built in the constructor. The minute is a
    // multiple of 5 here, so minute / 5 is exact.
    startComboBox_1->setCurrentIndex(t.time().hour());
    startComboBox_2->setCurrentIndex(t.time().minute() / 5);
}

void ClassCreateView::setWaiting(bool waiting)
{
    // Disabling the whole dialog blocks edits and clicks while a create request is out. The button
    // text shows the loading state.
    waitingForReply = waiting;
    setEnabled(!waiting);
    submitPushButton->setText(waiting ? QStringLiteral("正在加载...") : QStringLiteral("确定"));
}

void ClassCreateView::showEvent(QShowEvent *event)
{
    LOG_ENTRY(Debug) << "waitingForReply:" << waitingForReply;
    QWidget::showEvent(event);
    // A create request that was never answered must not leave the dialog dead for good.
    if (waitingForReply)
        setWaiting(false);
    // Each show resets the start time and asks for the subject list again. The list's reply
    // replaces the class box contents.
    resetStartTime();
    if (g_socketClientManager)
        g_socketClientManager->sendSubjectRequest();
    classNameLineEdit->setFocus();
}

void ClassCreateView::closeEvent(QCloseEvent *event)
{
    // Closing restores the submit button, whatever state it was left in.
    submitPushButton->setEnabled(true);
    QWidget::closeEvent(event);
}

void ClassCreateView::keyPressEvent(QKeyEvent *event)
{
    // Return and the keypad's Enter both submit, with the same checks as the button, and the key
    // is not passed on.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        slotSubmitButtonClicked();
        return;
    }
    QWidget::keyPressEvent(event);
}

void ClassCreateView::slotRecvSubjectInfo(const QList<GroupInfo> &list)
{
    LOG_ENTRY(Debug) << "count:" << list.size();
    // Cleared and refilled together, so combo index i names subjectList entry i, which submit
    // relies on.
    classGradeComboBox->clear();
    subjectList = list;
    for (const GroupInfo &info : list)
        classGradeComboBox->addItem(info.className());
}

void ClassCreateView::slotSubmitButtonClicked()
{
    LOG_ENTRY(Debug);
    // Every check runs so each faulty field is marked, and tipLabel keeps the message of the last
    // failing check. Example: a one-letter name with no class chosen marks both fields, and the
    // tip shows the class message.
    bool failed = false;
    const QString name = classNameLineEdit->text();
    if (name.size() < nameMinLength) {
        classNameLineEdit->setStyleSheet(QString::fromLatin1(kRedBorderStyle));
        tipLabel->setText(QStringLiteral("课程名称需要2-20个字符"));
        failed = true;
    } else {
        classNameLineEdit->setStyleSheet(QString::fromLatin1(kNameStyle));
    }
    // A backslash is refused, while the name's border stays as the length check set it.
    if (name.contains(QLatin1Char('\\'))) {
        tipLabel->setText(QStringLiteral("课程名称不允许有特殊字符"));
        failed = true;
    }
    const int index = classGradeComboBox->currentIndex();
    // Index -1 (nothing chosen, with the placeholder shown) fails, and so does any index past the
    // end of subjectList.
    if (index < 0 || index >= subjectList.size()) {
        classGradeComboBox->lineEdit()->setStyleSheet(QString::fromLatin1(kRedBorderStyle));
        tipLabel->setText(QStringLiteral("上课班级不能为空"));
        failed = true;
    } else {
        classGradeComboBox->lineEdit()->setStyleSheet(QString());
    }
    if (failed)
        return;
    tipLabel->clear();

    // Builds "yyyy-MM-dd HH:mm:00" from the date edit and the two boxes. Example: hour "9" and
    // minute "5" give the time part "09:05:00".
    const QString begin = startDateEdit->date().toString(QStringLiteral("yyyy-MM-dd"))
                          + QLatin1Char(' ') + twoDigits(startComboBox_1->currentText())
                          + QLatin1Char(':') + twoDigits(startComboBox_2->currentText())
                          + QStringLiteral(":00");
    // Seconds are always 00, so the current minute can already be past. Example: at 10:10:30,
    // choosing 10 and 10 gives 10:10:00, which is refused.
    if (QDateTime::fromString(begin, QLatin1String(kBeginFormat)) < QDateTime::currentDateTime()) {
        QMessageBox::information(this, QStringLiteral("提示"),
                                 QStringLiteral("开课时间不能小于当前时间"));
        return;
    }

    // Waiting starts before sending. If no socket manager exists, nothing is sent and only the
    // next show ends the wait.
    setWaiting(true);
    const GroupInfo &entry = subjectList.at(index);
    QMap<QString, QVariant> record;
    record.insert(QStringLiteral("id"), entry.id());
    record.insert(QStringLiteral("title"), name);
    record.insert(QStringLiteral("schoolType"), entry.schoolType());
    record.insert(QStringLiteral("gradeType"), entry.gradeType());
    // classType is the only field converted here, to an integer. The others are sent as GroupInfo
    // returns them.
    record.insert(QStringLiteral("classType"), entry.classType().toInt());
    record.insert(QStringLiteral("subjectType"), entry.subjectType());
    record.insert(QStringLiteral("beginTime"), begin);
    record.insert(QStringLiteral("actualTime"), classTimeComboBox->currentText());
    QString json;
    // The request body is a JSON list holding this one record.
    StringUtil::listToJson(RecordList{record}, json);
    if (g_socketClientManager)
        g_socketClientManager->sendCreateClass(json);
}

void ClassCreateView::slotCancelButtonClicked()
{
    LOG_ENTRY(Debug);
    emit signalCloseOut();
}

void ClassCreateView::slotRecvCreateProtocol(const QString &line)
{
    LOG_ENTRY(Debug) << "line:" << line;
    // The reply is tab-separated and carries its result in the third field.
    const QStringList fields = line.split(QLatin1Char('\t'));
    // Replies with fewer than three fields are ignored, and the dialog stays waiting.
    if (fields.size() <= 2)
        return;
    setWaiting(false);
    // A non-zero third field means success: the name is cleared for the next course and the dialog
    // asks to be closed. Zero, or a field that is not a number (toInt gives 0), means failure, and
    // the entries stay for another try.
    if (fields.at(2).toInt() != 0) {
        classNameLineEdit->clear();
        emit signalCloseOut();
    } else {
        QMessageBox::information(this, QStringLiteral("提示"), QStringLiteral("创建失败"));
    }
}
