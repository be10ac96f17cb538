#pragma once

#include <QSize>

// Fitting a page into the course centre and zooming it, shared by the paged course managers.
namespace CourseFit {

// Zoom rates in percent that are taken (0 means fit without zoom).
constexpr int maxRate = 400;
inline bool rateInRange(int rate) { return rate >= 0 && rate <= maxRate; }

// Whether a centre and a page size allow a fit at all.
inline bool canFit(const QSize &centre, const QSize &page)
{
    return centre.width() > 0 && centre.height() > 0 && !page.isEmpty();
}

// The page's size on screen: the page fitted into the centre by the smaller of the two ratios,
// then times rate / 100 (rate 0: fitted only). scale receives the factor from page units to
// screen pixels. Call only when canFit holds.
QSize content(const QSize &centre, const QSize &page, int rate, double &scale);

} // namespace CourseFit
