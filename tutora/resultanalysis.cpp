/*
 * A fixed-size, always-on-top window showing the outcome of one choice question: a table of each
 * student's chosen answer with a right or wrong mark, and a QCustomPlot bar chart of how many
 * answers contain each option letter. showAnalysis rebuilds table, counts and chart from its
 * arguments after clearing the previous showing, and closing the window clears them again. Letters
 * in the right answer are drawn as blue bars and the others as grey ones, at x positions from
 * tickPosition, which spreads fewer options wider. The accessors hand out the inner widgets to
 * callers.
 */
#include "resultanalysis.h"
#include "ui_resultanalysis.h"

#include "utils/logentry.h"

#include <QCloseEvent>
#include <QHeaderView>
#include <QLabel>
#include <QScrollBar>
#include <QTableWidget>

#include <algorithm>
#include <qcustomplot.h>

namespace {

const char kCaptionStyle[] = "color:#000;font:14px";
const char kProgressStyle[] = "color:#0080FF;font:14px";
const char kHeaderStyle[] =
    "QHeaderView::section{background-color:#eeeeee;height:35px; border:0px;font:15px }";
const char kScrollStyle[] = "QScrollBar{background:#f0f0f0; height:35px;}\nQScrollBar::handle"
                            "{background:lightgray; border:1px solid transparent; border-radius:5px;}";
constexpr int kColumnWidth = 120;
const QColor kCorrectColour(90, 160, 232);
const QColor kOtherColour(238, 238, 238);
const QColor kAxisTextColour(51, 51, 51);

} // namespace

ResultAnalysis::ResultAnalysis(QWidget *parent) : QWidget(parent), ui(new Ui::ResultAnalysis)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    ui->setupUi(this);
    setFixedSize(400, 600);
    setWindowFlag(Qt::WindowStaysOnTopHint);
    ui->label->setStyleSheet(QString::fromLatin1(kCaptionStyle));
    ui->label_2->setStyleSheet(QString::fromLatin1(kCaptionStyle));
    ui->resultlabel->setStyleSheet(QString::fromLatin1(kCaptionStyle));
    ui->processlabel->setStyleSheet(QString::fromLatin1(kProgressStyle));
    ui->horizontalLayout->setContentsMargins(10, 10, 0, 0);
    ui->horizontalLayout_2->setContentsMargins(10, 0, 0, 0);
    ui->verticalLayout->setContentsMargins(10, 0, 10, 0);

    // Three fixed 120-pixel columns with selection and editing turned off, so the table is display
    // only.
    QTableWidget *t = ui->resultTable;
    t->setColumnCount(3);
    t->setHorizontalHeaderLabels(
        {QStringLiteral("学生姓名"), QStringLiteral("所选答案"), QStringLiteral("正确与否")});
    t->setStyleSheet(QStringLiteral(
        "border-width: 1px; border-style: solid; border-color: rgb(238, 238, 238);"));
    t->horizontalScrollBar()->setStyleSheet(QString::fromLatin1(kScrollStyle));
    t->verticalScrollBar()->setStyleSheet(QString::fromLatin1(kScrollStyle));
    t->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    t->horizontalScrollBar()->hide();
    t->setShowGrid(false);
    t->verticalHeader()->hide();
    QHeaderView *header = t->horizontalHeader();
    header->setStyleSheet(QString::fromLatin1(kHeaderStyle));
    QFont bold = header->font();
    // 75 is the bold weight on Qt's 0 to 99 weight scale.
    bold.setWeight(75);
    header->setFont(bold);
    t->setSelectionMode(QAbstractItemView::NoSelection);
    t->setEditTriggers(QAbstractItemView::NoEditTriggers);
    header->setSectionResizeMode(QHeaderView::Fixed);
    for (int c = 0; c < 3; ++c)
        t->setColumnWidth(c, kColumnWidth);
}

ResultAnalysis::~ResultAnalysis()
{
    delete ui;
}

QCustomPlot *ResultAnalysis::plot() const
{
    return ui->widget;
}

QTableWidget *ResultAnalysis::table() const
{
    return ui->resultTable;
}

QLabel *ResultAnalysis::answerLabel() const
{
    return ui->resultlabel;
}

QLabel *ResultAnalysis::progressLabel() const
{
    return ui->processlabel;
}

void ResultAnalysis::countAnswer(QVector<QString> letters, const QString &answer)
{
    // Capped so optionCounts is never indexed past maxOptions.
    const int n = std::min<int>(letters.size(), maxOptions);
    for (int i = 0; i < n; ++i)
        if (answer.contains(letters.at(i), Qt::CaseSensitive))
            ++optionCounts[i];
}

// Example: four options sit at 2, 4, 6, 8; three at 2.2, 4.4, 6.6; eight at 1.41 steps up to
// 11.28.
double ResultAnalysis::tickPosition(int letterNumber, int optionCount)
{
    if (optionCount <= 3)
        return letterNumber * 2.2;
    if (optionCount <= 6)
        return 2.0 * letterNumber;
    return letterNumber * 1.41;
}

void ResultAnalysis::showAnalysis(QString answer, QMap<QString, QString> results, int optionCount,
                                  int answered, uint total)
{
    LOG_ENTRY(Debug) << "answer:" << answer << "options:" << optionCount << answered << total;
    // Each showing starts empty, even when no close came in between.
    clearAnalysis();
    QCustomPlot *chart = ui->widget;
    const int c = std::min(optionCount, int(maxOptions));
    otherBars = new QCPBars(chart->xAxis, chart->yAxis);
    correctBars = new QCPBars(chart->xAxis, chart->yAxis);
    // Starts at 2 so the y range stays open even when no one answered.
    yUpper = 2;
    for (int i = 1; i <= c; ++i) {
        tickLabels.append(QString(QChar('A' + i - 1)));
        tickPositions.append(tickPosition(i, c));
    }
    ui->resultlabel->setText(answer);
    ui->processlabel->setText(QStringLiteral("%1/%2").arg(answered).arg(total));

    QTableWidget *t = ui->resultTable;
    for (auto it = results.constBegin(); it != results.constEnd(); ++it) {
        // Only the text after the first comma of the key is shown: key "12,Name" gives "Name".
        auto *name = new QTableWidgetItem(it.key().section(QLatin1Char(','), 1, 1));
        auto *chosen = new QTableWidgetItem(it.value());
        name->setTextAlignment(Qt::AlignCenter);
        chosen->setTextAlignment(Qt::AlignCenter);
        // setCellWidget gives the table ownership of the label, so removing the row deletes it.
        auto *mark = new QLabel(nullptr);
        mark->setAlignment(Qt::AlignCenter);
        mark->setStyleSheet(QStringLiteral("border-width: 0px;"));
        countAnswer(tickLabels, it.value());
        const int row = t->rowCount();
        t->insertRow(row);
        t->setItem(row, 0, name);
        t->setItem(row, 1, chosen);
        t->setCellWidget(row, 2, mark);
        // Correctness is an exact string match, so letter order and case both count.
        if (it.value() == answer) {
            chosen->setForeground(QColor(0, 128, 255));
            mark->setPixmap(QPixmap(QStringLiteral(":/image/answer/yes_2.png")));
        } else {
            mark->setPixmap(QPixmap(QStringLiteral(":/image/answer/wrong_2.png")));
        }
    }

    for (int i = 1; i <= tickLabels.size(); ++i) {
        const double at = tickPosition(i, c);
        const int count = optionCounts[i - 1];
        // A letter contained in the right answer goes to the blue series; the rest go to the grey
        // one.
        if (answer.contains(tickLabels.at(i - 1))) {
            correctKeys.append(at);
            correctValues.append(count);
        } else {
            otherKeys.append(at);
            otherValues.append(count);
        }
        // Leaves one unit of room above the highest bar.
        yUpper = std::max(yUpper, count + 1);
    }
    // Example: 3 options give xUpper int(8.6) = 8, 5 give 12, 8 give int(13.28) = 13, each past
    // the last bar.
    if (c <= 3) {
        xUpper = int(c * 2.2 + 2);
        barWidth = 1.3;
    } else if (c <= 6) {
        xUpper = 2 * c + 2;
        barWidth = 1.2;
    } else {
        xUpper = int(c * 1.41 + 2);
        barWidth = 1.0;
    }

    QSharedPointer<QCPAxisTickerText> ticker(new QCPAxisTickerText);
    ticker->addTicks(tickPositions, tickLabels);
    QCPAxis *x = chart->xAxis;
    x->setTicker(ticker);
    x->setSubTicks(false);
    // No inward tick length and one pixel outward.
    x->setTickLength(0, 1);
    x->setRange(0, xUpper);
    x->setBasePen(QPen(Qt::black));
    x->setTickPen(QPen(Qt::black));
    x->grid()->setVisible(false);
    x->setTickLabelColor(kAxisTextColour);
    x->setLabelColor(kAxisTextColour);

    for (QCPBars *bars : {otherBars, correctBars}) {
        bars->setWidth(barWidth);
        bars->setAntialiased(false);
        bars->setStackingGap(1);
    }
    otherBars->setName(QStringLiteral("Regenerative"));
    otherBars->setPen(QPen(kOtherColour.lighter(150)));
    otherBars->setBrush(kOtherColour);
    otherBars->setData(otherKeys, otherValues);
    correctBars->setPen(QPen(kCorrectColour.lighter(150)));
    correctBars->setBrush(kCorrectColour);
    correctBars->setData(correctKeys, correctValues);

    QCPAxis *y = chart->yAxis;
    y->setRange(0, yUpper);
    y->setTickLength(0, 0);
    y->setPadding(3);
    y->setTickLabels(false);
    chart->replot();
    show();
}

// Resets counts and series; clearPlottables deletes both bar sets, so the pointers are nulled
// after it.
void ResultAnalysis::clearAnalysis()
{
    QTableWidget *t = ui->resultTable;
    for (int row = t->rowCount(); row >= 0; --row)
        t->removeRow(row);
    std::fill(std::begin(optionCounts), std::end(optionCounts), 0);
    tickLabels.clear();
    tickPositions.clear();
    correctKeys.clear();
    correctValues.clear();
    otherKeys.clear();
    otherValues.clear();
    ui->widget->clearPlottables();
    otherBars = nullptr;
    correctBars = nullptr;
}

void ResultAnalysis::closeEvent(QCloseEvent *event)
{
    LOG_ENTRY(Debug);
    // Clearing on close frees the rows, cell labels and bars while the window is hidden.
    clearAnalysis();
    QWidget::closeEvent(event);
}
