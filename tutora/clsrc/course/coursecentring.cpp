/*
 * Centres the pen panel horizontally below the tool bar and balances the centre grid's stretch
 * factors around the content.
 */
#include "course/coursecentring.h"

#include <QGridLayout>
#include <QWidget>

namespace CourseCentring {

void apply(QGridLayout *grid, QWidget *panel, int toolBarHeight, const QSize &centre,
           const QSize &content)
{
    panel->move((centre.width() - panel->width()) / 2, toolBarHeight);
    // Stretch factors work as proportions. With a centre 1000 wide and content 600, the columns
    // get 200, 600 and 200, so the middle column is 600 pixels wide. Content as wide or wider than
    // the centre lets only the middle column stretch.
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

} // namespace CourseCentring
