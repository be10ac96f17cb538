/*
 * Configures a fixed-height tool button with its text under a 30-pixel icon and a child tag label,
 * and places that label from the button size recorded at construction.
 */
#include "mainmenu/menubutton.h"

#include "utils/logentry.h"

#include <QFontMetrics>
#include <QLabel>

MenuButton::MenuButton(QWidget *parent)
    : QToolButton(parent),
      tag(new QLabel(this))
{
    tag->setStyleSheet(QStringLiteral("font:14px;color:#262626;"));
    setFixedHeight(60);
    setIconSize(QSize(30, 30));
    setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    setStyleSheet(QStringLiteral(
        "QToolButton{border:0px;color:#555555;background-color:transparent;}"
        "QToolButton::hover{border-left:2px solid #7fc0ff;background-color:#e0e6f2;}"
        "QToolButton::pressed{border-left:2px solid #0081ff;background-color:#d6deeb;}"
        "QToolButton::checked{border-left:2px solid #0081ff;background-color:#d6deeb;}"));
    // Read after setFixedHeight, so initialHeight is 60; the width is whatever the button has at
    // this point.
    initialWidth = width();
    initialHeight = height();
}

MenuButton::~MenuButton() = default;

void MenuButton::setButtonText(const QString &text)
{
    setToolTip(text);
    setText(text);
}

void MenuButton::setTagText(const QString &text)
{
    LOG_ENTRY(Debug) << "text :" << text;
    // w is the pixel advance of the whole text and n its character count. For one character 8
    // pixels wide, the minimum is 8 by 8 and y is (60 - 13) / 2 - 8 - 5 = 10.
    const int w = tag->fontMetrics().horizontalAdvance(text);
    const int n = text.size();
    tag->setMinimumSize(n * w, w);
    tag->move((initialWidth - (n * w + 5)) / 2 - w, (initialHeight - (n * w + 5)) / 2 - w - 5);
    tag->setText(text);
}
