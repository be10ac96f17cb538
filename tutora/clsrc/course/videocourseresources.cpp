/*
 * A function-local static makes Q_INIT_RESOURCE(videocourse) run only on the first call.
 */
#include "course/videocourseresources.h"

#include <QtGlobal>

void videoCourseResourcesInitial()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(videocourse);
        return true;
    }();
    Q_UNUSED(registered)
}
