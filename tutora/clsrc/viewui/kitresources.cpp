#include "viewui/kitresources.h"

#include <QtGlobal>

// A function-local static makes the registration happen once, on the first call.
void kitResourcesInitial()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(kit);
        return true;
    }();
    Q_UNUSED(registered)
}
