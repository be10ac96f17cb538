/*
 * Registers the centerview resource once, through a static initialiser.
 */
#include "course/courseresources.h"

#include <QtGlobal>

void courseResourcesInitial()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(centerview);
        return true;
    }();
    Q_UNUSED(registered)
}
