#pragma once

class QHBoxLayout;
class QVBoxLayout;
class QWidget;

// The three columns both main boards share: the menu on the left, the course area in the middle
// and a right column, with stretch 1 : 15 : 3 inside one vertical layout without margins.
struct BoardColumns
{
    QVBoxLayout *verticalLayout = nullptr;
    QHBoxLayout *contentLayout = nullptr;
    QHBoxLayout *leftLayout = nullptr;
    QHBoxLayout *centerLayout = nullptr;
    QWidget *rightWidget = nullptr;
    QVBoxLayout *rightLayout = nullptr;

    // Builds the columns on the board; noRightBottomMargin false keeps the style's margins on
    // every side of the content, true takes the right and bottom ones away.
    void setupColumns(QWidget *board, bool noRightBottomMargin);
};
