/*
 * Registers the login resource tree once, through a function-local static set on the first call.
 */
#include "login/loginresources.h"

#include <QtGlobal>

void loginResourcesInitial()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(login);
        return true;
    }();
    Q_UNUSED(registered)
}
