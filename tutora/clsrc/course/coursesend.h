#pragma once

#include "message/pptmessage.h"

#include <QString>

// The two ways a course manager sends a courseware message over the class-server link: to the
// whole class or to one user, as a forward of type "0". Both encode first; a message that does
// not encode is not sent and the call returns false.
namespace CourseSend {

bool toClass(const PPtMessage &message);
bool toPerson(const QString &userId, const PPtMessage &message);
// Whether the message encodes (the tablet gets it whatever the answer).
bool encodes(const PPtMessage &message);

} // namespace CourseSend
