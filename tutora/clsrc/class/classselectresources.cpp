/*
 * Registers the class-select resources once, however often it is called.
 */
#include "class/classselectresources.h"

#include <QtGlobal>

void classSelectResourcesInitial()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(classselect);
        return true;
    }();
    Q_UNUSED(registered)
}
