#include "course/coursetoolview.h"
#include "course/courseresources.h"
#include "ui_coursetoolview.h"

#include "utils/globalfunc.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "utils/thinscrollbarstyle.h"

#include <QAbstractItemView>
#include <QTextDocument>
#include <QScrollBar>
#include <cmath>

namespace {

// A white field: a transparent one is painted black on X11 screens, hiding the black text.
const char *const kComboStyle =
    "QComboBox{font-family:黑体;font-size:10pt;background-color:white;selection-color:black;"
    "selection-background-color:transparent;}";
struct RateEntry
{
    const char *text;
    double rate;
};
// Each rate is stored as item data. setRateCombox matches it exactly, so a rate missing here, e.g.
// 0.3, gives index -1 and clears the selection.
const RateEntry kRates[] = {{"25%", 0.25}, {"33%", 0.33}, {"50%", 0.5},   {"67%", 0.67},
                            {"75%", 0.75}, {"80%", 0.8},  {"90%", 0.9},   {"100%", 1.0},
                            {"110%", 1.1}, {"125%", 1.25}, {"150%", 1.5}, {"175%", 1.75},
                            {"200%", 2.0}, {"300%", 3.0}, {"400%", 4.0}};

// The stem "drag" gives drag-1.png normally, drag-2.png on hover and drag-3.png when checked.
// checkedGap is inserted right after ":checked".
QString imageStyle(const QString &stem, const QString &hover, const QString &checked,
                   const QString &checkedGap = QString())
{
    const QString base = QStringLiteral(":/clsrc/image/centerview/");
    return QStringLiteral("QPushButton{border-image: url(%1%2-1.png);}"
                          "QPushButton:hover{border-image: url(%1%3.png);}"
                          "QPushButton:checked%5{border-image: url(%1%4.png);}")
        .arg(base, stem, hover, checked, checkedGap);
}

} // namespace

CourseToolView::CourseToolView(QWidget *parent)
    : QWidget(parent), ui(new Ui::CourseToolView)
{
    LOG_ENTRY(Debug);
    courseResourcesInitial();
    ui->setupUi(this);
    initial();
}

CourseToolView::~CourseToolView()
{
    delete ui;
}

// The ten drawing buttons, used to connect, size, enable and hide them together.
QList<QPushButton *> CourseToolView::drawButtons() const
{
    return {ui->pullButton,  ui->blaserButton,    ui->penButton,   ui->textButton,
            ui->lineButton,  ui->ellipseButton,   ui->rectangleButton, ui->eraseButton,
            ui->undoButton,  ui->clearButton};
}

void CourseToolView::initial()
{
    ui->saveButton->hide();
    viewResizeIn(24);
    ui->courseNameLabel->setWordWrap(true);
    // Item 0 is the "page/count" header shown in the closed box. Its 0x0 size hint gives it no
    // height in the popup list.
    ui->pageComboBox->insertItem(0, QStringLiteral("0/0"), 0);
    ui->pageComboBox->setItemData(0, QSize(0, 0), Qt::SizeHintRole);
    for (const RateEntry &entry : kRates)
        ui->rationComboBox->addItem(QString::fromUtf8(entry.text), entry.rate);
    ui->rationComboBox->setCurrentIndex(ui->rationComboBox->findText(QStringLiteral("100%")));
    applyStyles();

    connect(ui->colorButton, &QPushButton::pressed, this,
            &CourseToolView::signalColorButtonClicked);
    for (QPushButton *button : drawButtons())
        connect(button, &QPushButton::clicked, this, &CourseToolView::onDrawButtonClicked);
    connect(ui->maximizeButton, &QPushButton::toggled, this,
            &CourseToolView::signalMaximizeButtonToggled);
    // currentIndexChanged can fire from code too; setPageCombox blocks it while rebuilding.
    connect(ui->pageComboBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &CourseToolView::onPageComboboxCurrentIndexChanged);
    // activated fires only on a user's choice, so setRateCombox does not echo back as a signal.
    connect(ui->rationComboBox, QOverload<int>::of(&QComboBox::activated), this,
            &CourseToolView::onRationComboboxCurrentIndexChanged);
    // A lecturer starts with the pen, anyone else with dragging.
    if (GlobalFunc::isCurrentUserLect())
        ui->penButton->setChecked(true);
    else
        ui->pullButton->setChecked(true);
    // Still among drawButtons, so setToolBtnHidden(false) shows it again.
    ui->undoButton->hide();
}

void CourseToolView::applyStyles()
{
    ui->courseNameLabel->setStyleSheet(QStringLiteral("QLabel{font-family:黑体;font-size:10pt;}"));
    struct Look
    {
        QPushButton *button;
        const char *tip;
        const char *stem;
    };
    const Look looks[] = {{ui->pullButton, "拖拽", "drag"},       {ui->blaserButton, "激光笔", "laser"},
                          {ui->penButton, "画笔", "pencil"},      {ui->textButton, "文本", "text"},
                          {ui->lineButton, "直线", "line"},       {ui->ellipseButton, "椭圆", "ppen"},
                          {ui->rectangleButton, "矩形", "rect"},  {ui->eraseButton, "橡皮擦", "eraser"},
                          {ui->undoButton, "撤销", "revert"},     {ui->clearButton, "清屏", "cls"}};
    for (const Look &look : looks) {
        const QString stem = QString::fromLatin1(look.stem);
        look.button->setToolTip(QString::fromUtf8(look.tip));
        // For example, the pen button gets pencil-1, pencil-2 on hover and pencil-3 when checked.
        look.button->setStyleSheet(imageStyle(stem, stem + "-2", stem + "-3",
                                              look.button == ui->pullButton ? " " : ""));
    }
    ui->colorButton->setToolTip(QStringLiteral("颜色与大小"));
    ui->saveButton->setStyleSheet(imageStyle(QStringLiteral("save"), QStringLiteral("save-2"),
                                             QStringLiteral("save-2")));
    ui->maximizeButton->setStyleSheet(
        QStringLiteral("QPushButton{border-image: url(:/clsrc/image/centerview/fullppt-1.png);}"
                       "QPushButton:checked{border-image: url(:/clsrc/image/centerview/fullppt-2.png);}"));
    for (QComboBox *combo : {ui->pageComboBox, ui->rationComboBox}) {
        combo->setStyleSheet(QString::fromUtf8(kComboStyle));
        combo->view()->verticalScrollBar()->setStyleSheet(QLatin1String(kThinScrollBarStyle));
    }
}

void CourseToolView::viewResizeIn(uint h)
{
    const int side = int(h);
    ui->courseNameLabel->setFixedHeight(side);
    // The colour button is 80% of the side, truncated: 24 gives 19.
    const int colour = int(std::trunc(side * 0.8));
    ui->colorButton->setFixedSize(colour, colour);
    for (QPushButton *button : drawButtons())
        button->setFixedSize(side, side);
    // A scale factor of zero or less counts as 1. At side 24 and scale 1.5, each combo box is 90
    // px wide.
    const double scale = g_scaleFactor > 0.0 ? g_scaleFactor : 1.0;
    const int comboWidth = int(std::trunc(side * 2.5 * scale));
    ui->pageComboBox->setFixedSize(comboWidth, side);
    ui->rationComboBox->setFixedSize(comboWidth, side);
    ui->saveButton->setFixedSize(side, side);
    ui->maximizeButton->setFixedSize(side, side);
}

void CourseToolView::setToolBtnEnable(bool flag)
{
    LOG_ENTRY(Debug) << "flag:" << flag;
    ui->colorButton->setEnabled(flag);
    for (QPushButton *button : drawButtons())
        button->setEnabled(flag);
    ui->pageComboBox->setEnabled(flag);
    ui->rationComboBox->setEnabled(flag);
}

void CourseToolView::setToolBtnHidden(bool flag)
{
    LOG_ENTRY(Debug) << "flag:" << flag;
    ui->colorButton->setHidden(flag);
    for (QPushButton *button : drawButtons())
        button->setHidden(flag);
}

// Only the drag button, both combo boxes and the separators; the other drawing buttons stay.
void CourseToolView::setDrawBtnHidden(bool flag)
{
    LOG_ENTRY(Debug) << "flag:" << flag;
    ui->pullButton->setHidden(flag);
    ui->pageComboBox->setHidden(flag);
    ui->rationComboBox->setHidden(flag);
    ui->line->setHidden(flag);
    ui->line_2->setHidden(flag);
    ui->line_3->setHidden(flag);
}

void CourseToolView::setMaximizeBtnHidden(bool flag)
{
    ui->maximizeButton->setHidden(flag);
}

void CourseToolView::slotPenColorChange(QString colour)
{
    ui->colorButton->setStyleSheet(
        QStringLiteral("QPushButton{border:1px  groove gray solid #808080;border-radius:10px;"
                       "padding:2px 4px ; background-color:%1;}")
            .arg(colour));
}

void CourseToolView::setCourseName(const QString &name)
{
    LOG_ENTRY(Debug) << "name:" << name;
    // The name comes from outside: shown as text, never as markup.
    ui->courseNameLabel->setText(
        QStringLiteral("<p style='margin:10px'>%1</p>").arg(name.toHtmlEscaped()));
    ui->courseNameLabel->setToolTip(Qt::convertFromPlainText(name));
}

void CourseToolView::setPageCombox(int page, int count)
{
    LOG_ENTRY(Debug) << "page:" << page << "count:" << count;
    QComboBox *combo = ui->pageComboBox;
    // The blocker keeps the rebuild from firing page changes.
    const QSignalBlocker blocker(combo);
    // Items are removed from the end down to 1, so the header at 0 stays.
    for (int i = combo->count() - 1; i >= 1; --i)
        combo->removeItem(i);
    // Item k+1 shows k+1 and carries the zero-based page k.
    for (int k = 0; k < count; ++k)
        combo->insertItem(k + 1, QString::number(k + 1), k);
    // page is zero-based: page 2 of 10 reads "3/10".
    combo->setItemText(0, QStringLiteral("%1/%2").arg(page + 1).arg(count));
    combo->setCurrentIndex(0);
}

void CourseToolView::setRateCombox(double rate)
{
    LOG_ENTRY(Debug) << "rate:" << rate;
    ui->rationComboBox->setCurrentIndex(
        ui->rationComboBox->findData(rate, Qt::UserRole, Qt::MatchExactly | Qt::MatchCaseSensitive));
}

void CourseToolView::onDrawButtonClicked()
{
    if (QObject *button = sender())
        emit signalDrawButtonClicked(button->objectName());
}

// Picking item "4" resets the box to its header and emits ("4", 3). The header itself emits
// nothing.
void CourseToolView::onPageComboboxCurrentIndexChanged(int index)
{
    QComboBox *combo = ui->pageComboBox;
    qDebug().noquote() << Q_FUNC_INFO << "index:" << index << "data:" << combo->itemData(index);
    if (index == 0)
        return;
    const QString text = combo->itemText(index);
    const int page = combo->itemData(index).toInt();
    {
        // Blocked, so resetting to the header does not re-enter this slot.
        const QSignalBlocker blocker(combo);
        combo->setCurrentIndex(0);
    }
    // Index -1, from a cleared box, still resets to the header but emits nothing.
    if (index > 0)
        emit signalPageComboboxChanged(text, page);
}

void CourseToolView::onRationComboboxCurrentIndexChanged(int index)
{
    QComboBox *combo = ui->rationComboBox;
    qDebug().noquote() << Q_FUNC_INFO << "index:" << index;
    // -1 means no item is chosen.
    if (index < 0)
        return;
    emit signalRationComboboxChanged(combo->itemText(index), combo->itemData(index).toDouble());
}
