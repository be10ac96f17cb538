#pragma once

#include <QtGlobal>

namespace CoursePageLimit {
// More pages than any course file has: a page count from a peer or a package above it is
// refused rather than allocated.
constexpr quint32 mostPages = 100000;
} // namespace CoursePageLimit
