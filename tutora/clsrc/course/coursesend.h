#pragma once

#include "course/strokemerge.h"
#include "message/pptmessage.h"
#include "message/videocoursemessage.h"
#include "utils/globalenum.h"

#include <QPoint>
#include <QString>

#include <functional>

class DrawBoard;

// The two ways a course manager sends a courseware message over the class-server link: to the
// whole class or to one user, as a forward of type "0". Both encode first; a message that does
// not encode is not sent and the call returns false.
namespace CourseSend {

bool toClass(const PPtMessage &message);
// A tablet's action: the tablet speaks for the class only while this user is the lecturer.
bool padToClass(const PPtMessage &message);
bool toPerson(const QString &userId, const PPtMessage &message);
// The same for the state of a video or audio course file.
bool toClass(const VideoCourseMessage &message);
bool toPerson(const QString &userId, const VideoCourseMessage &message);
// Whether the message encodes (the tablet gets it whatever the answer).
bool encodes(const PPtMessage &message);

// A stroke step of the own board: text goes at once, other shapes through the merge window.
// When a message is due, message takes the stroke; a lecturer's is sent to the class and
// true returned (it goes to the tablet too). A listener's strokes reach nobody.
bool ownStroke(StrokeMerge &merge, const DrawSignal &signal, PPtMessage &message);
// A position change (open, page, step, zoom) passed on by origin: the own user interface's
// goes to the class on a lecturer's client, the tablet's to the class while this user is the
// lecturer, the class server's to no one but the tablet. True when the tablet gets it: always for the class server's, for an own
// change on a lecturer's client (even one that did not encode) or, with ownToTablet, on any.
bool routePosition(const PPtMessage &message, GlobalEnum::PPMFromType origin,
                   bool ownToTablet = false);
// A scroll passed on by origin: an own one that encodes to the class and the tablet on a
// lecturer's client, the class server's that encodes to the tablet, the tablet's to the
// class while this user is the lecturer. True when the tablet gets it.
bool routeScroll(const PPtMessage &message, GlobalEnum::PPMFromType origin);
// A scroll to (x, y) by origin, in message (which carries the position): an own scroll is
// taken back to page units with scale and passed on; a received one keeps its point and the
// local view follows it. True when the local view scrolls, to viewPoint; tablet is called with
// the message when the tablet gets it.
bool scroll(PPtMessage &message, int x, int y, double scale, GlobalEnum::PPMFromType origin,
            QPoint &viewPoint, const std::function<void(const PPtMessage &)> &tablet);
// A stroke step received by origin: each step due now leaves the merge window in a copy of
// frame (which carries the position and rate), is passed on (tablet is called with the
// tablet's copy) and drawn on the board.
void receiveStroke(StrokeMerge &merge, const DrawSignal &signal, const PPtMessage &frame,
                   GlobalEnum::PPMFromType origin, DrawBoard *board,
                   const std::function<void(const PPtMessage &)> &tablet);
// A received stroke message passed on by origin: the class server's to the tablet (true),
// the tablet's to the class; one from the own user interface is not passed on.
bool passOnReceived(const PPtMessage &message, GlobalEnum::PPMFromType origin);

} // namespace CourseSend
