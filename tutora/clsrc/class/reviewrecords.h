#pragma once

#include "message/groupinfo.h"
#include "utils/stringutil.h"

// The course and lesson records of the lesson-review replies: one record per reply element,
// a missing key giving 0 or the empty text.
namespace ReviewRecords {

GroupInfo course(const QMap<QString, QVariant> &element);
GroupInfo lesson(const QMap<QString, QVariant> &element);

} // namespace ReviewRecords
