/*
 * Builds the board's columns: a vertical layout on the board without margins holds one horizontal
 * content row. That row has a left layout, a centre layout and a right widget with its own
 * vertical layout. The fields only point at these objects; Qt's parent chain through the board
 * holds them.
 */
#include "profession/boardcolumns.h"

#include <QBoxLayout>
#include <QWidget>

void BoardColumns::setupColumns(QWidget *board, bool noRightBottomMargin)
{
    verticalLayout = new QVBoxLayout(board);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    verticalLayout->setContentsMargins(0, 0, 0, 0);
    contentLayout = new QHBoxLayout();
    contentLayout->setObjectName(QStringLiteral("contentLayout"));
    contentLayout->setSpacing(0);
    // Negative margins mean the style's default.
    if (noRightBottomMargin)
        contentLayout->setContentsMargins(-1, -1, 0, 0);
    leftLayout = new QHBoxLayout();
    leftLayout->setObjectName(QStringLiteral("leftLayout"));
    leftLayout->setSpacing(0);
    centerLayout = new QHBoxLayout();
    centerLayout->setObjectName(QStringLiteral("centerLayout"));
    centerLayout->setSpacing(0);
    rightWidget = new QWidget(board);
    rightWidget->setObjectName(QStringLiteral("rightWidget"));
    rightLayout = new QVBoxLayout(rightWidget);
    rightLayout->setObjectName(QStringLiteral("rightLayout"));
    rightLayout->setSpacing(0);
    rightLayout->setContentsMargins(0, 0, 0, 0);
    // The stretch factors 1 : 15 : 3 split the row's spare width: 190 extra pixels go 10, 150 and
    // 30.
    contentLayout->addLayout(leftLayout, 1);
    contentLayout->addLayout(centerLayout, 15);
    contentLayout->addWidget(rightWidget, 3);
    // The content row goes in only after it is filled; addLayout gives it, and the unparented
    // layouts inside it, a parent.
    verticalLayout->addLayout(contentLayout);
}
