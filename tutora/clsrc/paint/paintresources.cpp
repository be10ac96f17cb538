/*
 * Registers the paint resource bundle at most once per process.
 */
#include "paint/paintresources.h"

#include <QtGlobal>

void paintResourcesInitial()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(paint);
        return true;
    }();
    Q_UNUSED(registered)
}
