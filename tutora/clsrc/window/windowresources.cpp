/*
 * Registers the window resource bundle at most once per process, however many windows call the
 * initialiser.
 */
#include "window/windowresources.h"

#include <QtGlobal>

static void initWindowResources()
{
    Q_INIT_RESOURCE(window);
}

void windowResourcesInitial()
{
    static const bool registered = [] {
        initWindowResources();
        return true;
    }();
    Q_UNUSED(registered)
}
