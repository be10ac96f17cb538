#include "chat/chatresources.h"

#include <QtGlobal>

void chatResourcesInitial()
{
    static const bool registered = [] {
        Q_INIT_RESOURCE(chat);
        Q_INIT_RESOURCE(userinfoview); // the head picture of user type "5"
        return true;
    }();
    Q_UNUSED(registered)
}
