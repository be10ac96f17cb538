#include "class/classmanagerresources.h"

#include "class/classselectresources.h"

#include <QtGlobal>

void classManagerResourcesInitial()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(classmanager);
        return true;
    }();
    Q_UNUSED(registered)
    classSelectResourcesInitial(); // the drop-down arrow of the device lists
}
