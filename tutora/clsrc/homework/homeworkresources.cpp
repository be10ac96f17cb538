#include "homework/homeworkresources.h"

#include <QtGlobal>

// Resource registration must happen outside any namespace.
void homeworkResourcesInitial()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(homework);
        return true;
    }();
    Q_UNUSED(registered)
}
