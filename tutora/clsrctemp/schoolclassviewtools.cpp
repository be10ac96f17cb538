// The school-class board's classroom tools: the praise toast, the points window and the remote
// device check (the answer card, roll call and hand-up window have steps of their own).
#include "clsrctemp/schoolclassview.h"

#include "profession/boardtoolwindows.h"
#include "utils/logentry.h"

void SchoolClassView::praiseInitial()
{
    LOG_ENTRY(Debug);
    praiseView = BoardToolWindows::buildPraise(this, userInfoView);
}

void SchoolClassView::integralInitial()
{
    LOG_ENTRY(Debug);
    integralTitle = BoardToolWindows::buildIntegral(this, integralView);
}

void SchoolClassView::deviceInitial()
{
    LOG_ENTRY(Debug);
    deviceTitle = BoardToolWindows::buildDeviceCheck(this, mediaView, userInfoView, deviceSetMini);
}
