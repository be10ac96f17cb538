/*
 * Registers the review resource file at most once, however often called.
 */
#include "class/reviewresources.h"

#include <QtGlobal>

void reviewResourcesInitial()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(review);
        return true;
    }();
    Q_UNUSED(registered)
}
