#include "course/coursecentring.h"

#include <QGridLayout>
#include <QPushButton>
#include <QWidget>

namespace CourseCentring {

void apply(QGridLayout *grid, QWidget *panel, int toolBarHeight, const QSize &centre,
           const QSize &content)
{
    panel->move((centre.width() - panel->width()) / 2, toolBarHeight);
    if (content.width() < centre.width()) {
        const int d = (centre.width() - content.width()) / 2;
        grid->setColumnStretch(0, d);
        grid->setColumnStretch(1, content.width());
        grid->setColumnStretch(2, d);
    } else {
        grid->setColumnStretch(0, 0);
        grid->setColumnStretch(1, 1);
        grid->setColumnStretch(2, 0);
    }
    if (content.height() < centre.height()) {
        const int d = (centre.height() - content.height()) / 2;
        grid->setRowStretch(0, d);
        grid->setRowStretch(1, content.height());
        grid->setRowStretch(2, d);
    } else {
        grid->setRowStretch(0, 0);
        grid->setRowStretch(1, 1);
        grid->setRowStretch(2, 0);
    }
}

void styleArrows(QPushButton *left, QPushButton *right)
{
    left->setFixedSize(20, 48);
    right->setFixedSize(20, 48);
    left->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/clsrc/image/centerview/leftarrow-1.png);}"
        "QPushButton:pressed{border-image: url(:/clsrc/image/centerview/leftarrow-2.png);}"));
    right->setStyleSheet(QStringLiteral(
        "QPushButton{border-image: url(:/clsrc/image/centerview/rightarrow-1.png);}"
        "QPushButton:pressed{border-image: url(:/clsrc/image/centerview/rightarrow-2.png);}"));
}

} // namespace CourseCentring
