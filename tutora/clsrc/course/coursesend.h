#pragma once

#include "course/strokemerge.h"
#include "message/pptmessage.h"
#include "utils/globalenum.h"

#include <QString>

// The two ways a course manager sends a courseware message over the class-server link: to the
// whole class or to one user, as a forward of type "0". Both encode first; a message that does
// not encode is not sent and the call returns false.
namespace CourseSend {

bool toClass(const PPtMessage &message);
bool toPerson(const QString &userId, const PPtMessage &message);
// Whether the message encodes (the tablet gets it whatever the answer).
bool encodes(const PPtMessage &message);

// A stroke step of the own board: text goes at once, other shapes through the merge window.
// When a message is due, message takes the stroke; a lecturer's is sent to the class and
// true returned (it goes to the tablet too). A listener's strokes reach nobody.
bool ownStroke(StrokeMerge &merge, const DrawSignal &signal, PPtMessage &message);
// A received stroke message passed on by origin: the class server's to the tablet (true),
// the tablet's to the class; one from the own user interface is not passed on.
bool passOnReceived(const PPtMessage &message, GlobalEnum::PPMFromType origin);

} // namespace CourseSend
