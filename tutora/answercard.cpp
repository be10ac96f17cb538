/*
 * Runs a teacher's quiz question from set-up to result. While idle, lettered option buttons sit in
 * a non-exclusive QButtonGroup and a grid. startQuestion packs the checked letters into the
 * AnswerQuestion and sends its JSON through g_socketClientManager; only if the send succeeds does
 * it swap the buttons for four result labels. Answers from onResulltInfo go into results and
 * answered, while setOnlineSum, userLogout and sendLateState adjust total, and each change emits
 * signalRefreshProcess to redraw answered/total. endQuestion and closeEvent rebuild the idle grid
 * through setMultiOption and forward a close to the class.
 */
#include "answercard.h"
#include "ui_answercard.h"

#include "container/userinfohash.h"
#include "socketclientmanager.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "viewui/tipwidget.h"

#include <QAbstractButton>
#include <QButtonGroup>
#include <QCloseEvent>
#include <QGridLayout>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>

namespace {

const char kSendStyle[] =
    "QPushButton{border-image:url(:/image/answer/en1.png);color:#fff;font:bold 14px;"
    "font-family:微软雅黑;}QPushButton:hover{border-image:url(:/image/answer/en2.png);"
    "color:#fff;font:bold 14px;font-family:微软雅黑;}";
const char kOptionStyle[] =
    "QPushButton:!checked{border-image:url(:/image/answer/_r1_c3.png);color:#4E5666;"
    "font:bold 16px;font-family:微软雅黑;}QPushButton:checked{border-image:url(:/image/answer/"
    "_r1_c1.png);color:#fff;font:bold 16px;font-family:微软雅黑;}";
const char kAddEnabled[] = "border-image: url(:/image/answer/plus_1.png);";
const char kAddDisabled[] = "border-image: url(:/image/answer/plus_3.png);";
const char kDelEnabled[] = "border-image: url(:/image/answer/piece_1.png);";
const char kDelDisabled[] = "border-image: url(:/image/answer/piece_3.png);";
const char kCaptionStyle[] = "color:#000;font:14px";
const char kProgressStyle[] = "color:#0080FF;font:14px";
// The class's students learn of a closed question by this forward.
const char kCloseQuestionData[] = "4";
const char kCloseQuestionType[] = "8";
// Options at index 0 to 5 fill row 0 of the grid, and those at 6 to 11 fill row 1.
constexpr int kOptionsPerRow = 6;
constexpr int kFreshOptions = 4;
constexpr unsigned int kTipSeconds = 2;

} // namespace

QString AnswerQuestion::toJson() const
{
    QJsonObject o;
    o.insert(QStringLiteral("type"), type);
    o.insert(QStringLiteral("title"), title);
    o.insert(QStringLiteral("Options"), Options);
    o.insert(QStringLiteral("Ace"), Ace);
    o.insert(QStringLiteral("ID"), ID);
    // QJsonObject keeps its keys sorted, which gives the order the students' clients expect.
    return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact));
}

AnswerCard::AnswerCard(QWidget *parent) : QWidget(parent), ui(new Ui::AnswerCard)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    ui->setupUi(this);
    setWindowFlag(Qt::FramelessWindowHint);
    tip = new TipWidget(this);
    tip->setObjectName(QStringLiteral("answerCardTip"));
    tip->setFixedSize(int(112 * g_scaleFactor), int(35 * g_scaleFactor));
    tip->hideCloseButton();
    tip->setStyleSheet(QStringLiteral("QWidget{background-color:#ff8214;}"));
    tip->move((width() - tip->width()) / 2, (height() - tip->height()) / 2);
    tip->hide();

    ui->sendQuestionBtn->setFixedSize(98, 40);
    ui->sendQuestionBtn->setStyleSheet(QString::fromUtf8(kSendStyle));
    connect(ui->addOptionBtn, &QPushButton::clicked, this, &AnswerCard::OnAddOption);
    connect(ui->delOptionBtn, &QPushButton::clicked, this, &AnswerCard::OnDelOption);
    connect(ui->sendQuestionBtn, &QPushButton::clicked, this, &AnswerCard::OnSendQuestion);
    connect(this, &AnswerCard::signalRefreshProcess, this, &AnswerCard::refreshProcess);

    // The group has no parent and is deleted in the destructor; it does not own the buttons, which
    // the grid's widget adopts once they are added.
    optionGroup = new QButtonGroup(nullptr);
    optionGrid = new QGridLayout(ui->options);
    ui->horizontalLayout_2->setContentsMargins(35, 20, 0, 0);
    ui->horizontalLayout_5->setContentsMargins(35, 20, 0, 0);

    setSendButtonRunning(false);
    // setMultiOption creates the result labels and the first options, so refreshProcess and
    // startQuestion can rely on both from here on.
    setMultiOption();
}

AnswerCard::~AnswerCard()
{
    // Result labels that never went onto the grid have no parent.
    for (QPointer<QLabel> &label : resultLabels)
        if (label && !label->parent())
            delete label;
    delete optionGroup;
    delete ui;
}

QPushButton *AnswerCard::addButton() const
{
    return ui->addOptionBtn;
}

QPushButton *AnswerCard::removeButton() const
{
    return ui->delOptionBtn;
}

QPushButton *AnswerCard::sendButton() const
{
    return ui->sendQuestionBtn;
}

QLabel *AnswerCard::noteLabel() const
{
    return ui->label;
}

// The key shared by results, userLogout and sendLateState: "u7" and "s1" give "u7,s1", and an
// empty id gives ",s1".
QString AnswerCard::studentKey(const QString &userId, const QString &userName)
{
    return QStringLiteral("%1,%2").arg(userId, userName);
}

void AnswerCard::setQuestionID(QString id)
{
    question.ID = id;
}

// Field 0 is the name, field 1 the answer and, with four fields, field 3 the id: "s1,AC,x,u7"
// stores "AC" under "u7,s1", and three fields give ",s1". Any other count falls back to the key
// ",". A key already seen is ignored, so answered counts distinct keys.
void AnswerCard::onResulltInfo(QString info)
{
    LOG_ENTRY(Debug) << "info:" << info;
    const QStringList f = info.split(QLatin1Char(','), Qt::KeepEmptyParts);
    QString key = QStringLiteral(",");
    if (f.size() == 4)
        key = studentKey(f.at(3), f.at(0));
    else if (f.size() == 3)
        key = studentKey(QString(), f.at(0));
    if (results.contains(key))
        return;
    results.insert(key, f.size() > 1 ? f.at(1) : QString());
    ++answered;
    emit signalRefreshProcess();
}

void AnswerCard::setOnlineSum(uint n)
{
    total = n;
    emit signalRefreshProcess();
}

// A student who has already answered stays in total, so the answers given still count against it;
// any other leaver lowers it.
void AnswerCard::userLogout(UserInfo user)
{
    if (results.contains(studentKey(user.getUserId(), user.getUserName())))
        return;
    // Leavers that outnumber the count (several logouts of one student) stop at zero.
    if (total > 0)
        --total;
    emit signalRefreshProcess();
}

void AnswerCard::clearText()
{
}

void AnswerCard::maxLength()
{
}

void AnswerCard::refreshProcess()
{
    // The label exists from construction on; while idle it is off the grid and only keeps the
    // text.
    if (resultLabels[3])
        resultLabels[3]->setText(QStringLiteral("%1/%2").arg(answered).arg(total));
}

// The letter comes from the index, so 0 gives A and 11 gives L. The button has no parent until the
// grid adopts it.
QPushButton *AnswerCard::makeOptionButton(int index)
{
    auto *button = new QPushButton(QString(QChar('A' + index)), nullptr);
    button->setFixedSize(34, 34);
    button->setCheckable(true);
    button->setAutoExclusive(true);
    button->setStyleSheet(QString::fromUtf8(kOptionStyle));
    return button;
}

void AnswerCard::setSendButtonRunning(bool run)
{
    ui->sendQuestionBtn->setText(run ? QStringLiteral("查看结果") : QStringLiteral("开始答题"));
    ui->sendQuestionBtn->setProperty("state", run ? QStringLiteral("run") : QStringLiteral("norun"));
}

// Takes the front item as many times as the grid held at the start. Deleting the widgets destroys
// the option buttons, which leave the group, and any result labels on the grid, whose QPointer
// entries then read null.
void AnswerCard::clearOptionGrid()
{
    const int count = optionGrid->count();
    for (int i = 0; i < count; ++i) {
        QLayoutItem *item = optionGrid->takeAt(0);
        if (!item)
            break;
        delete item->widget();
        delete item;
    }
}

// Labels still off the grid are deleted here; labels that were on it went with the grid, so their
// pointers are null. Each slot then gets a new parentless label: 0 and 2 are captions, 1 holds the
// answer letters and 3 the progress.
void AnswerCard::renewResultLabels()
{
    for (QPointer<QLabel> &label : resultLabels) {
        if (label && !label->parent())
            delete label;
        label = new QLabel(nullptr);
    }
    resultLabels[0]->setStyleSheet(QString::fromUtf8(kCaptionStyle));
    resultLabels[1]->setStyleSheet(QString::fromUtf8(kCaptionStyle));
    resultLabels[2]->setStyleSheet(QString::fromUtf8(kCaptionStyle));
    resultLabels[3]->setStyleSheet(QString::fromUtf8(kProgressStyle));
    resultLabels[1]->setObjectName(QStringLiteral("answerCardAnswer"));
    resultLabels[3]->setObjectName(QStringLiteral("answerCardProgress"));
}

// Back to the idle card: add and remove are shown and enabled, four fresh options A to D appear,
// and the non-exclusive group lets several letters be marked.
void AnswerCard::setMultiOption()
{
    LOG_ENTRY(Debug);
    ui->addOptionBtn->setStyleSheet(QString::fromUtf8(kAddEnabled));
    ui->addOptionBtn->setFixedSize(32, 32);
    ui->delOptionBtn->setStyleSheet(QString::fromUtf8(kDelEnabled));
    ui->delOptionBtn->setFixedSize(32, 32);
    // The grid goes first: the labels of a running question sit on it and go with it.
    clearOptionGrid();
    renewResultLabels();
    optionGrid->setContentsMargins(35, int(12 / g_scaleFactor), 0, 0);
    ui->label->setText(QStringLiteral("备注：选中代表正确答案，支持多选"));
    ui->addOptionBtn->show();
    ui->delOptionBtn->show();
    for (int i = 0; i < kFreshOptions; ++i) {
        QPushButton *button = makeOptionButton(i);
        optionGroup->addButton(button, i);
        optionGrid->addWidget(button, 0, i, Qt::AlignLeft);
    }
    optionGroup->setExclusive(false);
    ui->addOptionBtn->setEnabled(true);
    ui->delOptionBtn->setEnabled(true);
}

// n counts the current options; with none, the grid holds a running question's labels and nothing
// is added. With n = 6 the new G goes to row 1, column 0; with n = 11 the new L reaches 12 and add
// is disabled; with n = 2 a third option re-enables remove.
void AnswerCard::OnAddOption()
{
    const int n = optionGroup->buttons().size();
    if (n == maxOptions || n == 0)
        return;
    QPushButton *button = makeOptionButton(n);
    optionGroup->addButton(button);
    if (n < kOptionsPerRow)
        optionGrid->addWidget(button, 0, n, Qt::AlignLeft);
    else
        optionGrid->addWidget(button, 1, n - kOptionsPerRow, Qt::AlignLeft);
    if (n == maxOptions - 1) {
        ui->addOptionBtn->setStyleSheet(QString::fromUtf8(kAddDisabled));
        ui->addOptionBtn->setEnabled(false);
    }
    if (n == minOptions) {
        ui->delOptionBtn->setStyleSheet(QString::fromUtf8(kDelEnabled));
        ui->delOptionBtn->setEnabled(true);
    }
}

// Keeps at least minOptions and does nothing when the group is empty, as while running. The last
// letter goes: with n = 5 the button E is deleted. Going down from 12 frees add, and going from 3
// to 2 disables remove.
void AnswerCard::OnDelOption()
{
    const int n = optionGroup->buttons().size();
    if (n < minOptions + 1 || n > maxOptions)
        return;
    const QString last(QChar('A' + n - 1));
    for (QAbstractButton *button : optionGroup->buttons()) {
        if (button->text() == last) {
            delete button;
            break;
        }
    }
    if (n == maxOptions) {
        ui->addOptionBtn->setStyleSheet(QString::fromUtf8(kAddEnabled));
        ui->addOptionBtn->setEnabled(true);
    }
    if (n == minOptions + 1) {
        ui->delOptionBtn->setStyleSheet(QString::fromUtf8(kDelDisabled));
        ui->delOptionBtn->setEnabled(false);
    }
}

void AnswerCard::OnSendQuestion()
{
    LOG_ENTRY(Debug) << "running:" << running;
    if (running)
        endQuestion();
    else
        startQuestion();
}

void AnswerCard::startQuestion()
{
    // Counters and answers are cleared before sending, so a failed send also leaves them empty.
    answered = 0;
    results.clear();
    question.type = 0;
    question.Ace.clear();
    int marked = 0;
    // Letters are collected in group order: A and C checked give Ace "AC" and type 1, while a
    // single letter gives type 0.
    for (QAbstractButton *button : optionGroup->buttons()) {
        if (button->isChecked()) {
            question.Ace += button->text();
            ++marked;
        }
    }
    if (marked == 0) {
        tip->showTip(QStringLiteral(" 答案不能为空!"), kTipSeconds);
        return;
    }
    // While idle, the grid holds only the option buttons, so its count is the number of options.
    question.Options = optionGrid->count();
    question.type = marked > 1 ? 1 : 0;
    // The card shows a running question only when the class got it: the server link refuses
    // while it is down or before the own push stream has an id.
    if (!g_socketClientManager || !g_socketClientManager->sendQuestion(question.toJson())) {
        qWarning() << "question not sent, the card stays idle";
        tip->showTip(QStringLiteral(" 题目未能发出!"), kTipSeconds);
        return;
    }
    // Only a sent question gets here. The option buttons are destroyed and the labels take their
    // place: captions in column 0 and values in column 1, with the answer on row 0 and progress on
    // row 1.
    running = true;
    setSendButtonRunning(true);
    clearOptionGrid();
    ui->addOptionBtn->hide();
    ui->delOptionBtn->hide();
    resultLabels[0]->setText(QStringLiteral("正确答案："));
    resultLabels[1]->setText(question.Ace);
    resultLabels[2]->setText(QStringLiteral("答题进度："));
    resultLabels[3]->setText(QStringLiteral("%1/%2").arg(answered).arg(total));
    optionGrid->setContentsMargins(35, -10, 0, 0);
    optionGrid->addWidget(resultLabels[0], 0, 0, 2, 4, Qt::AlignLeft);
    optionGrid->addWidget(resultLabels[1], 0, 1, 2, 4, Qt::AlignLeft);
    optionGrid->addWidget(resultLabels[2], 1, 0, 1, 4, Qt::AlignLeft);
    optionGrid->addWidget(resultLabels[3], 1, 1, 1, 4, Qt::AlignLeft);
    ui->label->setText(QStringLiteral("备注：查看结果将自动结束答题"));
    emit signalStartQustion();
}

void AnswerCard::endQuestion()
{
    running = false;
    // setMultiOption destroys the result labels, but results, answered, total and question survive
    // it, so the final signal still carries the whole outcome.
    setMultiOption();
    setSendButtonRunning(false);
    sendCloseQuestion();
    emit signalHideAnsercard();
    emit signalShowAnalysis(question.Ace, results, question.Options, answered, total);
}

void AnswerCard::sendCloseQuestion()
{
    if (g_socketClientManager)
        g_socketClientManager->sendServerForwardSchoolClass(QString::fromLatin1(kCloseQuestionData),
                                                            QString::fromLatin1(kCloseQuestionType));
}

// A student who joins a running question without having answered gets it personally and raises
// total by one, for example from 30 to 31. An unknown id or an idle card changes nothing, and
// progress is redrawn either way.
void AnswerCard::sendLateState(const QString &userId)
{
    LOG_ENTRY(Debug) << "userId:" << userId;
    UserInfo user;
    if (g_userInfoHash.selectUserInfo(userId, user)) {
        const QString key = studentKey(user.getUserId(), user.getUserName());
        if (running && !results.contains(key)) {
            if (g_socketClientManager)
                g_socketClientManager->sendQuestionPerson(userId, question.toJson());
            ++total;
        }
    }
    emit signalRefreshProcess();
}

// Resets like endQuestion but emits neither hide nor results, and forwards the close even when no
// question ran.
void AnswerCard::closeEvent(QCloseEvent *event)
{
    LOG_ENTRY(Debug);
    running = false;
    setSendButtonRunning(false);
    setMultiOption();
    sendCloseQuestion();
    QWidget::closeEvent(event);
}
