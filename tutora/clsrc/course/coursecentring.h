#pragma once

#include <QSize>

class QGridLayout;
class QWidget;

// After a course manager's resize: the pen options panel goes below the tool bar, centred,
// and the middle cell of the centre grid takes the content's size while the content is
// smaller than the centre (else the whole centre, and the scroll area scrolls).
namespace CourseCentring {
void apply(QGridLayout *centreGrid, QWidget *panel, int toolBarHeight, const QSize &centre,
           const QSize &content);
}
