#include "utils/httpanswer.h"

#include "utils/networkengine.h"

#include <QNetworkReply>
#include <QtDebug>

HttpAnswer::Outcome HttpAnswer::read(QNetworkReply *reply, int redirects, QUrl &next)
{
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status == 302) {
        if (redirects < NetworkEngine::maxRedirects && NetworkEngine::redirectTarget(reply, next))
            return Redirected;
        qWarning() << "redirect refused! redirects:" << redirects + 1;
        return Failed;
    }
    // The toolkit may finish a reply whose link broke mid-body without an error: the body
    // still waiting to be read must be all the answer announced.
    if (status >= 200 && status < 300 && reply->error() == QNetworkReply::NoError
        && NetworkEngine::cameWhole(reply, reply->bytesAvailable()))
        return Answered;
    // Status 0: no answer at all (refused, dropped, timed out).
    qWarning() << "http request failed! status:" << status << "error:" << reply->error();
    return Failed;
}
