#pragma once

#include <QObject>
#include <QUrl>

class QNetworkAccessManager;
class QNetworkReply;
class QThread;

// Owner of the one network access manager of the process. The manager and the engine live on the
// "Network Engine" thread; every HTTP request, web-API call and file transfer runs there. The few
// managers of their own elsewhere (the homework page's, the crash uploader's) keep its stall limit.
class NetworkEngine final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(NetworkEngine)

public:
    // Redirects a request follows at most.
    static constexpr int maxRedirects = 10;
    // A transfer that moves no byte either way for this long has stalled and is aborted (the
    // toolkit's transfer time-out, restarted by every byte). A slow link that keeps trickling is
    // never cut; a link silent for half a minute is taken as dead.
    static constexpr int defaultStallLimitMs = 30000;

    // The stall limit every manager of the process gives each request it makes
    // (StallLimitedManager); defaultStallLimitMs unless shortened.
    static int stallLimitMs();
    // Tests shorten the limit so as not to wait half a minute for every stall; requests made
    // afterwards take it, running ones keep theirs. False, and nothing changes, for a limit
    // that is not positive (the toolkit takes 0 as no limit at all).
    static bool setStallLimitMs(int ms);

    explicit NetworkEngine(QObject *parent = nullptr);
    ~NetworkEngine() override;

    // Creates the manager and moves it, then the engine, to the thread (which runs an event loop).
    void moveThread(QThread *thread);
    // Null before moveThread.
    QNetworkAccessManager *getManager() const;

    // Whether a finished reply's body of bodyBytes came whole. The toolkit may finish a reply
    // without an error when the server closed the link before the announced length had come,
    // also after it has quietly sent the request again: only a body of exactly that length is
    // whole. A body the toolkit unpacks itself carries no length and is taken as it came.
    static bool cameWhole(QNetworkReply *reply, qint64 bodyBytes);

    // The next URL of a redirect answer, resolved against the reply's URL; false when there is
    // none or it is neither http nor https.
    static bool redirectTarget(QNetworkReply *reply, QUrl &target);

private:
    QNetworkAccessManager *manager = nullptr;
};

extern NetworkEngine g_networkEngine;
