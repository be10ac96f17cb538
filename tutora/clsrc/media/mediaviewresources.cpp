/*
 * Registers the mediaview resource bundle on the first call only.
 */
#include "media/mediaviewresources.h"

#include <QtGlobal>

void mediaViewResourcesInitial()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(mediaview);
        return true;
    }();
    Q_UNUSED(registered)
}
