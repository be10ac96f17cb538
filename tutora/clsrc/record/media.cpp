/*
 * Defines Media's defaulted constructor and destructor where ShareRtmpContext is complete, as its
 * unique_ptr member requires.
 */
#include "record/media.h"

#include "record/sharertmpcontext.h"

Media::Media() = default;

Media::~Media() = default;
