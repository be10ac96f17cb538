#pragma once

#include <QByteArray>
#include <QString>
#include <QUrl>

class QNetworkReply;

// What a finished reply of a web-API request or page fetch comes to. Only a 2xx answer whose
// body came whole is an answer, and a 302 to an http or https address within the redirect limit
// is followed; every other end is a failure that is reported at once: a 404 or any other status,
// a refused or dropped link, a body cut short, a refused redirect. None of them is left to wait
// for the request's time-out, which is there for the answer that never ends.
class HttpAnswer
{
public:
    enum Outcome { Answered, Redirected, Failed };

    // redirects: how many redirects the request has followed before this reply; next: the
    // address to follow when the outcome is Redirected.
    static Outcome read(QNetworkReply *reply, int redirects, QUrl &next);

    HttpAnswer() = delete;
};
