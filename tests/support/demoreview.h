#pragma once

#include <QString>

class ClassServerPeer;
class HttpPeer;
struct DemoClassroom;

// The demo's lesson review: the web back end that takes a lesson's recording as the client
// uploads it (range by range into a folder the demo's web server serves), the class server's
// answers that check and register the upload, and the web API's review list, which holds each
// lesson whose recording has come in whole and gives the address its video plays from.
struct DemoReview
{
    QString folder;   // where the uploaded recordings are written
    QString videoUrl; // the address of that folder on the web server, ending in "/"
};

void installDemoReview(HttpPeer &web, ClassServerPeer &peer, const DemoClassroom &room, const DemoReview &review);
