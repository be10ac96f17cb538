// The meeting board's remote device check.
#include "profession/teacherclassview.h"

#include "profession/boardtoolwindows.h"
#include "utils/logentry.h"

void TeacherClassView::deviceInitial()
{
    LOG_ENTRY(Debug);
    deviceTitle = BoardToolWindows::buildDeviceCheck(this, mediaView, userInfoView, deviceSetMini);
}
