/*
 * Registers the transferfile resource tree once, however often it is called.
 */
#include "transferfile/transferresources.h"

#include <QtGlobal>

void transferResourcesInitial()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(transferfile);
        return true;
    }();
    Q_UNUSED(registered)
}
