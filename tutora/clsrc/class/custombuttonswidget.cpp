/*
 * Builds the operation cell of one lesson row from a GroupInfo. The play-back button is enabled
 * only when the lesson can be looked at, and the export button only when the lesson has a video
 * id. Play-back clicks are relayed as signalPlayBack. Export clicks emit a text prepared once in
 * the constructor, with kind 1.
 */
#include "class/custombuttonswidget.h"

#include "class/videoopenbutton.h"

#include <QHBoxLayout>
#include <QPushButton>

namespace {
// Without a border of its own a styled button is drawn as a native panel, which takes the
// transparent colour as black.
const QString kActiveStyle =
    QStringLiteral("QPushButton{color:#ff8214;font:15px;background-color:transparent;border:none;}");
const QString kInactiveStyle = QStringLiteral("QPushButton{background-color:transparent;border:none;}");
} // namespace

CustomButtonsWidget::CustomButtonsWidget(const GroupInfo &lesson, QWidget *parent) : QWidget(parent)
{
    playButton = new VideoOpenButton(lesson, this);
    playButton->setObjectName(QStringLiteral("playBackButton"));
    const bool canLook = lesson.isCanLook();
    playButton->setStyleSheet(canLook ? kActiveStyle : kInactiveStyle);
    playButton->setText(canLook ? QStringLiteral("回看") : QStringLiteral("--"));
    playButton->setEnabled(canLook);

    exportBtn = new QPushButton(this);
    exportBtn->setObjectName(QStringLiteral("exportButton"));
    if (lesson.videoId().isEmpty()) {
        exportBtn->setStyleSheet(kInactiveStyle);
        exportBtn->setText(QStringLiteral("--"));
        exportBtn->setEnabled(false);
    } else {
        exportBtn->setStyleSheet(kActiveStyle);
        exportBtn->setText(QStringLiteral("上课数据导出"));
        exportBtn->adjustSize();
        exportBtn->setEnabled(true);
    }

    // Stretches of 2, 3, 1, 3 and 2 give each button 3 of 11 shares of the spare width, with a
    // narrow gap between them and wider margins outside.
    layout = new QHBoxLayout(this);
    layout->addStretch(2);
    layout->addWidget(playButton, 3);
    layout->addStretch(1);
    layout->addWidget(exportBtn, 3);
    layout->addStretch(2);

    connect(playButton, &VideoOpenButton::signalButtonClicked, this, &CustomButtonsWidget::signalPlayBack);
    connect(exportBtn, &QPushButton::clicked, this, &CustomButtonsWidget::slotProcessActorClicked);

    videoId = lesson.videoId();
    parentId = QString::number(lesson.parentId());
    id = lesson.id();
    lessonType = QString::number(lesson.lessonType());
    // For example, lessonType 2, parentId 15, id "a7", videoId "v9" and title "Maths" give
    // "2\t15\ta7\tv9\tMaths". An empty field leaves two tabs side by side.
    exportInfo = QStringList({lessonType, parentId, id, videoId, lesson.title()}).join(QLatin1Char('\t'));
}

CustomButtonsWidget::~CustomButtonsWidget()
{
    playButton->deleteLater();
    exportBtn->deleteLater();
}

void CustomButtonsWidget::slotProcessActorClicked()
{
    emit signalExportChildTable(exportInfo, 1);
}
