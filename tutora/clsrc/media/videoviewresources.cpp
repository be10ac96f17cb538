/*
 * Registers the resource bundle on the first call only; later calls reuse the static flag.
 */
#include "media/videoviewresources.h"

#include <QtGlobal>

void videoViewResourcesInitial()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(videoview);
        return true;
    }();
    Q_UNUSED(registered)
}
