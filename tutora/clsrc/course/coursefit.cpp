/*
 * Computes a page's on-screen size: fit into the centre, then zoom by a percentage.
 */
#include "course/coursefit.h"

namespace CourseFit {

QSize content(const QSize &centre, const QSize &page, int rate, double &scale)
{
    // Cross-multiplying compares aspect ratios without division, in qint64 against int overflow;
    // e.g. centre 800x600, page 400x400: 320000 > 240000, so f = 600/400 = 1.5.
    const qint64 byWidth = qint64(centre.width()) * page.height();
    const qint64 byHeight = qint64(centre.height()) * page.width();
    const double f = byWidth > byHeight ? double(centre.height()) / page.height()
                                        : double(centre.width()) / page.width();
    if (rate == 0) {
        scale = f;
        return page * f;
    }
    scale = rate * f / 100.0;
    return ((page * f) * rate) / 100.0;
}

} // namespace CourseFit
