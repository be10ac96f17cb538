/*
 * Builds the pen panel: three mutually exclusive width buttons, a preview swatch and a 2x8 grid of
 * colour buttons. A click is mapped back to a width by the button's object name, or to a colour by
 * sender identity. The result is emitted as a signal. The panel hides whenever it loses focus.
 */
#include "course/coursetooloptionwidget.h"

#include "paint/paintresources.h"
#include "utils/logentry.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QPushButton>

namespace {
// %1 takes a colour, or for the width buttons an index 1 to 3 that picks the picture.
const QString PreviewStyle = QStringLiteral("QPushButton{border:1px solid #808080;background-color:%1;}");
const QString ColorStyle = QStringLiteral(
    "QPushButton{border:1px solid #808080;background-color:%1;}"
    "QPushButton:hover{border:1px solid #FFFFFF;}");
const QString WidthStyle = QStringLiteral(
    "QPushButton{border-image: url(:/clsrc/image/centerview/linewidth-%1.png);}"
    "QPushButton:checked{border-radius:2px;background-color:#e0e0e0}");
} // namespace

const QStringList &CourseToolOptionWidget::penColors()
{
    // The order is binding: entry i colours button i, which sits at row i/8, column i%8, and entry
    // 10 is the default.
    static const QStringList colors{
        QStringLiteral("#000000"), QStringLiteral("#808080"), QStringLiteral("#800000"),
        QStringLiteral("#F7883A"), QStringLiteral("#308430"), QStringLiteral("#385AD3"),
        QStringLiteral("#800080"), QStringLiteral("#009999"), QStringLiteral("#FFFFFF"),
        QStringLiteral("#C0C0C0"), QStringLiteral("#FB3838"), QStringLiteral("#FFFF00"),
        QStringLiteral("#99CC00"), QStringLiteral("#3894E4"), QStringLiteral("#F31BF3"),
        QStringLiteral("#16DCDC")};
    return colors;
}

QString CourseToolOptionWidget::defaultPenColor()
{
    return penColors().at(10);
}

CourseToolOptionWidget::CourseToolOptionWidget(QWidget *parent)
    : QWidget(parent),
      mainLayout(new QHBoxLayout),
      widthLayout(new QHBoxLayout),
      colorLayout(new QHBoxLayout),
      colorGrid(new QGridLayout),
      previewButton(new QPushButton(this))
{
    LOG_ENTRY(Info) << "parent:" << parent;
    // Registers the paint resources before the width pictures are named.
    paintResourcesInitial();
    for (int i = 0; i < 3; ++i) {
        QPushButton *button = new QPushButton(this);
        button->setObjectName(QStringLiteral("lineWidthBtn%1").arg(i + 1));
        button->setCheckable(true);
        // Auto-exclusive buttons sharing a parent: checking one unchecks the others.
        button->setAutoExclusive(true);
        button->setStyleSheet(WidthStyle.arg(i + 1));
        button->setFixedSize(24, 24);
        button->setFocusPolicy(Qt::NoFocus);
        widthButtons[i] = button;
        widthLayout->addWidget(button);
        connect(button, &QPushButton::clicked, this, &CourseToolOptionWidget::slotLineWidthBtnClicked);
    }
    // Checked without emitting a width; resetOptions sends one.
    widthButtons[0]->setChecked(true);
    widthLayout->setContentsMargins(0, 0, 0, 0);

    previewButton->setObjectName(QStringLiteral("previewBtn"));
    previewButton->setFixedSize(28, 28);
    previewButton->setFocusPolicy(Qt::NoFocus);
    setPreviewColor(defaultPenColor());

    for (int i = 0; i < 16; ++i) {
        QPushButton *button = new QPushButton(this);
        button->setObjectName(QStringLiteral("penColorBtn%1").arg(i + 1));
        button->setStyleSheet(ColorStyle.arg(penColors().at(i)));
        button->setFixedSize(13, 13);
        button->setFocusPolicy(Qt::NoFocus);
        colorButtons[i] = button;
        // For example, button 10 lands at row 1, column 2.
        colorGrid->addWidget(button, i / 8, i % 8);
        connect(button, &QPushButton::clicked, this, &CourseToolOptionWidget::slotPenColorBtnClicked);
    }
    colorGrid->setSpacing(2);
    colorGrid->setContentsMargins(3, 3, 3, 3);
    colorLayout->addWidget(previewButton);
    colorLayout->addLayout(colorGrid);
    colorLayout->setSpacing(2);
    colorLayout->setContentsMargins(0, 0, 0, 0);
    mainLayout->addLayout(widthLayout);
    mainLayout->addLayout(colorLayout);
    mainLayout->setContentsMargins(0, 0, 0, 0);
    setLayout(mainLayout);

    setStyleSheet(QStringLiteral("color:black;"));
    setFixedSize(270, 35);
    QPalette background = palette();
    background.setBrush(QPalette::All, QPalette::Window, QColor(QStringLiteral("#F1F1F1")));
    setPalette(background);
    setAutoFillBackground(true);
    // The panel itself takes the focus when shown, so a click elsewhere can take it away.
    setFocusPolicy(Qt::StrongFocus);
    // Starts hidden; the caller shows it, and showEvent then takes the focus.
    hide();
}

CourseToolOptionWidget::~CourseToolOptionWidget()
{
    LOG_ENTRY(Info);
}

void CourseToolOptionWidget::setPreviewColor(const QString &color)
{
    previewButton->setStyleSheet(PreviewStyle.arg(color));
}

void CourseToolOptionWidget::resetOptions()
{
    LOG_ENTRY(Debug);
    // Emitting the button's own signal makes it the sender, so the slot finds colour index 10.
    emit colorButtons[10]->clicked();
    // setChecked does not emit clicked, hence the explicit emit that announces width 2.
    widthButtons[0]->setChecked(true);
    emit widthButtons[0]->clicked();
}

void CourseToolOptionWidget::slotLineWidthBtnClicked()
{
    LOG_ENTRY(Debug);
    const QString name = sender() ? sender()->objectName() : QString();
    // Buttons 1, 2 and 3 give widths 2, 3 and 4; an unknown name falls back to 3 with a warning.
    int width = 3;
    if (name == QLatin1String("lineWidthBtn1"))
        width = 2;
    else if (name == QLatin1String("lineWidthBtn2"))
        width = 3;
    else if (name == QLatin1String("lineWidthBtn3"))
        width = 4;
    else
        qWarning().noquote() << "unknow lineWidth objectName:" << name;
    emit signalLineWidthChange(width);
}

void CourseToolOptionWidget::slotPenColorBtnClicked()
{
    LOG_ENTRY(Debug);
    // Used when the sender is not a colour button, e.g. a direct call.
    QString color = defaultPenColor();
    for (int i = 0; i < 16; ++i) {
        if (sender() == colorButtons[i]) {
            color = penColors().at(i);
            break;
        }
    }
    setPreviewColor(color);
    emit signalPenColorChange(color);
}

void CourseToolOptionWidget::showEvent(QShowEvent *event)
{
    // Taking the focus on show is what lets a click elsewhere trigger focusOutEvent.
    setFocus(Qt::OtherFocusReason);
    QWidget::showEvent(event);
}

void CourseToolOptionWidget::focusOutEvent(QFocusEvent *event)
{
    hide();
    QWidget::focusOutEvent(event);
}
