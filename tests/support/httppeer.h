#pragma once

// HttpPeer: a loopback HTTP/1.1 server for tests (web API, file server, page fetch, crash upload).
//
// It listens on 127.0.0.1 on a free port and runs on a thread of its own, so it answers while the
// test thread blocks on a socket or spins its own event loop. Replies are programmed per path (the
// exact path, query ignored); a path without a reply gets the default reply (404). Every request
// is recorded: method, path, query, headers, body, form fields, multipart parts, Content-Range.
//
//   HttpPeer peer;                                        // already listening
//   peer.setReply("/mobile/lessonList", HttpPeer::Reply::json(R"({"requestStatus":"success"})"));
//   peer.setReply("/slow", HttpPeer::Reply::text("late").withDelay(8000));
//   peer.setReply("/moved", HttpPeer::Reply::redirect(peer.url("/there")));
//   peer.setReply("/gone", HttpPeer::Reply::drop());      // closes the link without an answer
//   peer.setReply("/never", HttpPeer::Reply::stall());    // keeps the link open, never answers
//   peer.setReply("/cut", HttpPeer::Reply::file(bytes).withStallAfter(300000)); // then silence
//   peer.setReply("/slowly", HttpPeer::Reply::file(bytes).withTrickle(16, 1000)); // 16 B a second
//   peer.setReply("/file", HttpPeer::Reply::file(bytes)); // answers Range requests with 206
//   peer.setReply("/bare", HttpPeer::Reply::text("x").withoutContentLength()); // ends at close
//   peer.setHandler("/upload", [](const HttpPeer::Request &r) { return ...; });  // peer thread
//   ... the client talks to peer.url("/mobile/lessonList") ...
//   QVERIFY(peer.waitForRequests(1));                     // spins the caller's event loop
//   QCOMPARE(peer.requests().first().form.value("userId"), QString("u1"));
//
// Notes: Qt's network access manager sends a request again, once, when a kept-alive link closes
// before any answer, so a dropped request may be recorded twice. Replies keep the link alive
// unless the request or the reply says "Connection: close".

#include <QByteArray>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QUrl>

#include <functional>
#include <memory>

class HttpPeer
{
public:
    using Header = QPair<QByteArray, QByteArray>;

    // One part of a multipart/form-data body.
    struct Part
    {
        QList<Header> headers;
        QString name;        // from Content-Disposition
        QString fileName;    // from Content-Disposition, empty when none
        QByteArray contentType;
        QByteArray data;
    };

    // One request as the peer received it.
    struct Request
    {
        QByteArray method;
        QString path;                  // decoded, without the query
        QByteArray rawQuery;           // as sent, without '?'
        QMap<QString, QString> query;  // decoded query items
        QList<Header> headers;         // in arrival order, names as sent
        QByteArray body;               // de-chunked
        QMap<QString, QString> form;   // decoded x-www-form-urlencoded body fields
        QList<Part> parts;             // multipart/form-data parts
        QByteArray contentRange;       // the Content-Range header, empty when none
        qint64 receivedMs = 0;         // milliseconds since the peer started

        // First header of that name (case-insensitive), empty when absent.
        QByteArray header(const QByteArray &name) const;
    };

    // What the peer does with a request.
    struct Reply
    {
        enum Kind { Answer, Drop, Stall };
        Kind kind = Answer;
        int status = 200;
        QList<Header> headers;
        QByteArray body;
        int delayMs = 0;            // wait before answering (or dropping)
        qint64 dropAfter = -1;      // close after the headers and this many body bytes
        qint64 stallAfter = -1;     // after the headers and this many body bytes, keep the link
                                    // open and send nothing more
        int trickleBytes = 0;       // when > 0, the body goes out this many bytes at a time...
        int trickleMs = 0;          // ...one piece every this many milliseconds
        bool acceptRanges = false;  // answer "Range: bytes=a-b" with 206 and Content-Range
        bool withoutLength = false; // no Content-Length: the body ends where the link closes

        static Reply text(const QByteArray &body, int status = 200,
                          const QByteArray &contentType = "text/plain; charset=utf-8");
        static Reply json(const QByteArray &body, int status = 200);
        static Reply empty(int status);  // no body
        static Reply redirect(const QUrl &target, int code = 302);
        static Reply redirect(const QByteArray &location, int code = 302);
        static Reply file(const QByteArray &data);
        static Reply drop();
        static Reply stall();

        Reply withDelay(int ms) const;
        Reply withHeader(const QByteArray &name, const QByteArray &value) const;
        Reply withDropAfter(qint64 bodyBytes) const;
        Reply withStallAfter(qint64 bodyBytes) const;
        Reply withTrickle(int bytes, int intervalMs) const;
        Reply withoutContentLength() const;
    };

    // Runs on the peer's thread; must not block for long.
    using Handler = std::function<Reply(const Request &)>;

    // Port 0 takes a free port; a fixed port is for clients that build their own (port() is 0
    // when it could not be had).
    explicit HttpPeer(quint16 port = 0);
    ~HttpPeer();
    HttpPeer(const HttpPeer &) = delete;
    HttpPeer &operator=(const HttpPeer &) = delete;

    quint16 port() const;
    QString hostPort() const;                // "127.0.0.1:PORT"
    QUrl url(const QString &path = QStringLiteral("/")) const;

    void setReply(const QString &path, const Reply &reply);
    void queueReply(const QString &path, const Reply &reply);  // used once, before setReply's
    void setHandler(const QString &path, const Handler &handler);
    void setDefaultReply(const Reply &reply);
    void clearReplies();

    QList<Request> requests(const QString &path = QString()) const;  // empty path: all
    int requestCount(const QString &path = QString()) const;
    void clearRequests();
    // Waits until at least n requests (of that path, when given) arrived, spinning the caller's
    // event loop; false on time-out.
    bool waitForRequests(int n, int timeoutMs = 5000, const QString &path = QString()) const;

    // Closes every open link (stalled ones included); the peer keeps listening.
    void dropConnections();

private:
    struct Shared;
    class Worker;
    std::shared_ptr<Shared> m_shared;
    class QThread *m_thread = nullptr;
    Worker *m_worker = nullptr;
    quint16 m_port = 0;
};
