#pragma once

#include <QObject>

// Enumerations shared by several subsystems. The values travel as bare integers on every wire
// and in every global, so the numbers are what matters, not the names.
class GlobalEnum
{
    Q_GADGET
public:
    // Board selector and user type of the logged-in user.
    enum UserType {
        Teacher = 0,          // the value the socket manager is created with; school-class board
        Student = 1,          // never assigned by this client
        MeetingLecturer = 2,  // joined a class of type 5 as its lecturer
        MeetingMember = 3,    // joined a class of type 5, not its lecturer
        Assistant = 4,        // never assigned; counted on the lecturer's side
        AccountUser = 5       // set from the login reply
    };
    Q_ENUM(UserType)

    // Class type as the class lists deliver it; 5 and 6 are meetings.
    enum GroupType {
        Group0 = 0,
        Group1 = 1,
        Group2 = 2,
        Group3 = 3,
        Group4 = 4,
        Meeting5 = 5,
        Meeting6 = 6,
        Group7 = 7,
        Group8 = 8
    };
    Q_ENUM(GroupType)

    // Origin of a courseware or video-courseware action.
    enum PPMFromType {
        FromPad = 0,
        FromServer = 1,
        FromOwnUi = 2
    };
    Q_ENUM(PPMFromType)

    // Push video size.
    enum VideoQualityType {
        Quality160x120 = 0,
        Quality320x240 = 1,
        Quality640x480 = 2
    };
    Q_ENUM(VideoQualityType)

    // State of the push button of a video panel.
    enum PushStreamState {
        PushIdle = 0,
        PushStarting = 1,
        Pushing = 2,
        PushStopping = 3,
        PushStopped = 4
    };
    Q_ENUM(PushStreamState)
};
