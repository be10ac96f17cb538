#include "httppeer.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QElapsedTimer>
#include <QHash>
#include <QHostAddress>
#include <QMutex>
#include <QMutexLocker>
#include <QPointer>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>
#include <QTimer>

namespace {

// Only the reason text depends on this table. An unlisted code still goes out with its number and
// the word "Status".
QByteArray reasonPhrase(int status)
{
    switch (status) {
    case 200: return "OK";
    case 201: return "Created";
    case 204: return "No Content";
    case 206: return "Partial Content";
    case 301: return "Moved Permanently";
    case 302: return "Found";
    case 303: return "See Other";
    case 307: return "Temporary Redirect";
    case 400: return "Bad Request";
    case 403: return "Forbidden";
    case 404: return "Not Found";
    case 416: return "Range Not Satisfiable";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    default: return "Status";
    }
}

// Compares names case-insensitively and returns the first match. A missing header gives an empty
// array, so an empty value and an absent header look the same.
QByteArray findHeader(const QList<HttpPeer::Header> &headers, const QByteArray &name)
{
    for (const auto &h : headers) {
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    }
    return QByteArray();
}

// Standard form decoding: '+' is a blank, %XX a byte, the result UTF-8.
QString formDecode(QByteArray text)
{
    // Order matters: '+' is replaced before percent-decoding, so "%2B" stays a literal plus.
    text.replace('+', ' ');
    return QString::fromUtf8(QByteArray::fromPercentEncoding(text));
}

// A key without '=' maps to an empty string, and the empty pieces from "&&" are skipped. A
// repeated key keeps its last value, because insert replaces it. Example: "a=1&b&a=2" gives a =
// "2" and b = "".
QMap<QString, QString> parseForm(const QByteArray &text)
{
    QMap<QString, QString> out;
    const QList<QByteArray> pairs = text.split('&');
    for (const QByteArray &pair : pairs) {
        if (pair.isEmpty())
            continue;
        const int eq = pair.indexOf('=');
        if (eq < 0)
            out.insert(formDecode(pair), QString());
        else
            out.insert(formDecode(pair.left(eq)), formDecode(pair.mid(eq + 1)));
    }
    return out;
}

// Parameters of a header value such as `form-data; name="file0";filename="a.mp4"`.
QMap<QByteArray, QByteArray> headerParams(const QByteArray &value)
{
    QMap<QByteArray, QByteArray> out;
    const QList<QByteArray> items = value.split(';');
    // Item 0 is the value itself, such as form-data, and is skipped. Parameter names are
    // lowercased, and a value loses one pair of surrounding quotes.
    for (int i = 1; i < items.size(); ++i) {
        const QByteArray item = items.at(i).trimmed();
        const int eq = item.indexOf('=');
        if (eq < 0)
            continue;
        QByteArray v = item.mid(eq + 1).trimmed();
        if (v.size() >= 2 && v.startsWith('"') && v.endsWith('"'))
            v = v.mid(1, v.size() - 2);
        out.insert(item.left(eq).trimmed().toLower(), v);
    }
    return out;
}

// Splits on LF and chops a trailing CR, so blocks with bare LF line ends parse too. Lines with no
// colon, or with a colon first, are dropped. Names and values are trimmed but keep their case.
QList<HttpPeer::Header> parseHeaderLines(const QByteArray &block)
{
    QList<HttpPeer::Header> headers;
    const QList<QByteArray> lines = block.split('\n');
    for (QByteArray line : lines) {
        if (line.endsWith('\r'))
            line.chop(1);
        const int colon = line.indexOf(':');
        if (colon <= 0)
            continue;
        headers.append(HttpPeer::Header(line.left(colon).trimmed(), line.mid(colon + 1).trimmed()));
    }
    return headers;
}

// Walks from delimiter to delimiter. After each "--boundary", either "--" ends the walk or a CRLF
// starts a part, whose data runs up to the next CRLF plus delimiter. Text before the first
// delimiter is skipped, and a cut-short part stops the walk, keeping the parts found so far.
// Example: boundary "b" and body "--b\r\nContent-Disposition: form-data;
// name=\"x\"\r\n\r\nhi\r\n--b--" give one part named x with data "hi".
QList<HttpPeer::Part> parseMultipart(const QByteArray &body, const QByteArray &boundary)
{
    QList<HttpPeer::Part> parts;
    const QByteArray delimiter = "--" + boundary;
    int pos = body.startsWith(delimiter) ? 0 : body.indexOf("\r\n" + delimiter);
    if (pos < 0)
        return parts;
    // pos points at the CRLF before the delimiter, so step past it.
    if (pos > 0)
        pos += 2;
    while (true) {
        pos += delimiter.size();
        if (body.mid(pos, 2) == "--")
            break;  // closing delimiter
        if (body.mid(pos, 2) != "\r\n")
            break;
        pos += 2;
        const int headerEnd = body.indexOf("\r\n\r\n", pos);
        // A part without headers starts with its blank line at once.
        const bool noHeaders = body.mid(pos, 2) == "\r\n";
        const int dataStart = noHeaders ? pos + 2 : (headerEnd < 0 ? -1 : headerEnd + 4);
        if (dataStart < 0)
            break;
        // The CRLF before the next delimiter belongs to that delimiter, not to the data.
        const int next = body.indexOf("\r\n" + delimiter, dataStart);
        if (next < 0)
            break;
        HttpPeer::Part part;
        if (!noHeaders)
            part.headers = parseHeaderLines(body.mid(pos, headerEnd - pos));
        const auto disposition = headerParams(findHeader(part.headers, "Content-Disposition"));
        part.name = QString::fromUtf8(disposition.value("name"));
        part.fileName = QString::fromUtf8(disposition.value("filename"));
        part.contentType = findHeader(part.headers, "Content-Type");
        part.data = body.mid(dataStart, next - dataStart);
        parts.append(part);
        // Moves back to the delimiter's start; the top of the loop steps over it.
        pos = next + 2;
    }
    return parts;
}

} // namespace

QByteArray HttpPeer::Request::header(const QByteArray &name) const
{
    return findHeader(headers, name);
}

HttpPeer::Reply HttpPeer::Reply::text(const QByteArray &body, int status, const QByteArray &contentType)
{
    Reply r;
    r.status = status;
    r.body = body;
    r.headers.append(Header("Content-Type", contentType));
    return r;
}

HttpPeer::Reply HttpPeer::Reply::json(const QByteArray &body, int status)
{
    return text(body, status, "application/json; charset=utf-8");
}

HttpPeer::Reply HttpPeer::Reply::empty(int code)
{
    Reply r;
    r.status = code;
    return r;
}

HttpPeer::Reply HttpPeer::Reply::redirect(const QUrl &target, int code)
{
    return redirect(target.toEncoded(), code);
}

HttpPeer::Reply HttpPeer::Reply::redirect(const QByteArray &location, int code)
{
    Reply r;
    r.status = code;
    r.headers.append(Header("Location", location));
    return r;
}

// acceptRanges lets respond answer a Range header with 206 or 416 instead of the whole body.
HttpPeer::Reply HttpPeer::Reply::file(const QByteArray &data)
{
    Reply r = text(data, 200, "application/octet-stream");
    r.acceptRanges = true;
    return r;
}

// Drop makes respond disconnect without writing any reply.
HttpPeer::Reply HttpPeer::Reply::drop()
{
    Reply r;
    r.kind = Drop;
    return r;
}

// process sees Stall and returns before answering, leaving the link busy.
HttpPeer::Reply HttpPeer::Reply::stall()
{
    Reply r;
    r.kind = Stall;
    return r;
}

// The with* builders change a copy, so one base Reply can be varied per path.
HttpPeer::Reply HttpPeer::Reply::withDelay(int ms) const
{
    Reply r = *this;
    r.delayMs = ms;
    return r;
}

HttpPeer::Reply HttpPeer::Reply::withHeader(const QByteArray &name, const QByteArray &value) const
{
    Reply r = *this;
    r.headers.append(Header(name, value));
    return r;
}

// respond cuts the body to this many bytes after range slicing and then closes the link; a
// negative value leaves the body whole.
HttpPeer::Reply HttpPeer::Reply::withDropAfter(qint64 bodyBytes) const
{
    Reply r = *this;
    r.dropAfter = bodyBytes;
    return r;
}

// Like withDropAfter, but the link stays open and silent afterwards.
HttpPeer::Reply HttpPeer::Reply::withStallAfter(qint64 bodyBytes) const
{
    Reply r = *this;
    r.stallAfter = bodyBytes;
    return r;
}

// respond writes the head at once, then this many body bytes every intervalMs.
HttpPeer::Reply HttpPeer::Reply::withTrickle(int bytes, int intervalMs) const
{
    Reply r = *this;
    r.trickleBytes = bytes;
    r.trickleMs = intervalMs;
    return r;
}

// respond then sends no Content-Length and closes after the body, so only the close marks where
// the body ends.
HttpPeer::Reply HttpPeer::Reply::withoutContentLength() const
{
    Reply r = *this;
    r.withoutLength = true;
    return r;
}

// Configuration and records, shared by the test thread and the peer thread.
struct HttpPeer::Shared
{
    mutable QMutex lock;
    QHash<QString, Reply> replies;
    // One-shot replies per path, used oldest first and ahead of handlers and fixed replies.
    QHash<QString, QList<Reply>> queued;
    QHash<QString, Handler> handlers;
    // Used for any path with no queued reply, handler or fixed reply; clearReplies restores it.
    Reply defaultReply = Reply::text("not found", 404);
    QList<Request> requests;
    // Started in the HttpPeer constructor; it stamps each request's receivedMs.
    QElapsedTimer clock;
};

// Lives on the peer thread: the listening socket and every link.
class HttpPeer::Worker : public QObject
{
public:
    explicit Worker(std::shared_ptr<Shared> shared) : m_shared(std::move(shared)) {}

    // Port 0 lets the system choose a port. Returns 0 when listening fails, which the constructor
    // reports.
    quint16 listen(quint16 port)
    {
        m_server = new QTcpServer(this);
        QObject::connect(m_server, &QTcpServer::newConnection, this, [this] { acceptAll(); });
        if (!m_server->listen(QHostAddress::LocalHost, port))
            return 0;
        return m_server->serverPort();
    }

    void dropAll()
    {
        // Iterates a copy of the keys because the disconnected handler removes entries from
        // m_links.
        const auto sockets = m_links.keys();
        for (QTcpSocket *socket : sockets)
            socket->abort();
    }

    void shutdown()
    {
        dropAll();
        if (m_server)
            m_server->close();
    }

private:
    struct Link
    {
        QByteArray buffer;
        bool busy = false;  // a reply is pending (delayed or stalled)
    };

    void acceptAll()
    {
        // Drains every pending connection, since one newConnection signal can stand for several.
        while (QTcpSocket *socket = m_server->nextPendingConnection()) {
            m_links.insert(socket, Link());
            QObject::connect(socket, &QTcpSocket::readyRead, this, [this, socket] {
                auto it = m_links.find(socket);
                if (it == m_links.end())
                    return;
                // New bytes are always buffered. process ignores them while a reply is pending,
                // and finish picks them up later.
                it->buffer.append(socket->readAll());
                process(socket);
            });
            QObject::connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
                m_links.remove(socket);
                socket->deleteLater();
            });
        }
    }

    // Cuts one complete request off the link's buffer; false while incomplete.
    static bool takeRequest(QByteArray &buffer, Request &request, bool &keepAlive)
    {
        const int headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return false;
        const QByteArray head = buffer.left(headerEnd);
        const int lineEnd = head.indexOf("\r\n");
        const QByteArray requestLine = lineEnd < 0 ? head : head.left(lineEnd);
        const QList<QByteArray> words = requestLine.split(' ');
        const QList<Header> headers = parseHeaderLines(lineEnd < 0 ? QByteArray() : head.mid(lineEnd + 2));

        // The body is taken only once it has fully arrived. Until then nothing is removed, so the
        // next readyRead parses again from the start.
        int consumed = headerEnd + 4;
        QByteArray body;
        // Chunked body: each hex size line (extensions after ';' ignored) is followed by that many
        // bytes and a CRLF. The zero size and the line after it end the body. Example:
        // "3\r\nabc\r\n0\r\n\r\n" gives body "abc".
        if (findHeader(headers, "Transfer-Encoding").toLower().contains("chunked")) {
            int pos = consumed;
            while (true) {
                const int sizeEnd = buffer.indexOf("\r\n", pos);
                if (sizeEnd < 0)
                    return false;
                bool ok = false;
                const qint64 size = buffer.mid(pos, sizeEnd - pos).split(';').first().trimmed().toLongLong(&ok, 16);
                if (!ok)
                    return false;
                if (size == 0) {
                    const int trailerEnd = buffer.indexOf("\r\n", sizeEnd + 2);
                    if (trailerEnd < 0)
                        return false;
                    consumed = trailerEnd + 2;
                    break;
                }
                if (buffer.size() < sizeEnd + 2 + size + 2)
                    return false;
                body.append(buffer.mid(sizeEnd + 2, int(size)));
                pos = sizeEnd + 2 + int(size) + 2;
            }
        } else {
            // A missing Content-Length gives 0 from toLongLong, so the body is empty.
            const qint64 length = findHeader(headers, "Content-Length").toLongLong();
            if (buffer.size() - consumed < length)
                return false;
            body = buffer.mid(consumed, int(length));
            consumed += int(length);
        }
        buffer.remove(0, consumed);

        // The target is split at the first '?'. The path is percent-decoded, and the query is kept
        // raw and also form-decoded. Example: "/a%20b?x=1+2" gives path "/a b" and query x = "1
        // 2".
        request = Request();
        request.method = words.value(0);
        const QByteArray target = words.value(1);
        const int q = target.indexOf('?');
        request.path = QString::fromUtf8(QByteArray::fromPercentEncoding(q < 0 ? target : target.left(q)));
        request.rawQuery = q < 0 ? QByteArray() : target.mid(q + 1);
        request.query = parseForm(request.rawQuery);
        request.headers = headers;
        request.body = body;
        request.contentRange = findHeader(headers, "Content-Range");
        const QByteArray contentType = findHeader(headers, "Content-Type");
        if (contentType.toLower().startsWith("application/x-www-form-urlencoded"))
            request.form = parseForm(body);
        if (contentType.toLower().startsWith("multipart/"))
            request.parts = parseMultipart(body, headerParams(contentType).value("boundary"));

        // HTTP/1.0 stays open only on an explicit keep-alive; other versions stay open unless told
        // to close.
        const QByteArray connection = findHeader(headers, "Connection").toLower();
        keepAlive = words.value(2) == "HTTP/1.0" ? connection.contains("keep-alive")
                                                 : !connection.contains("close");
        return true;
    }

    void process(QTcpSocket *socket)
    {
        auto it = m_links.find(socket);
        // One request at a time per link: nothing happens while a reply is pending or while the
        // buffer holds an incomplete request.
        if (it == m_links.end() || it->busy)
            return;
        Request request;
        bool keepAlive = true;
        if (!takeRequest(it->buffer, request, keepAlive))
            return;
        it->busy = true;

        Reply reply;
        Handler handler;
        {
            // Under the lock, the request is recorded first. The reply is then the next queued one
            // for the path, else the handler, else the fixed reply, else the default.
            QMutexLocker locker(&m_shared->lock);
            request.receivedMs = m_shared->clock.elapsed();
            m_shared->requests.append(request);
            auto queued = m_shared->queued.find(request.path);
            if (queued != m_shared->queued.end() && !queued->isEmpty())
                reply = queued->takeFirst();
            else if (m_shared->handlers.contains(request.path))
                handler = m_shared->handlers.value(request.path);
            else
                reply = m_shared->replies.value(request.path, m_shared->defaultReply);
        }
        // The handler runs outside the lock, so it can call HttpPeer's locking methods without
        // deadlock.
        if (handler)
            reply = handler(request);

        // The link stays busy, so later requests on it are never answered.
        if (reply.kind == Reply::Stall)
            return;
        // The guard lets a delayed answer notice that the socket was deleted after a disconnect.
        QPointer<QTcpSocket> guard(socket);
        auto answer = [this, guard, request, reply, keepAlive] {
            if (!guard)
                return;
            respond(guard, request, reply, keepAlive);
        };
        // Precise: a coarse timer (Qt's default from 2 s on) may fire 5 % early, and a delay
        // beside a client's time limit must not.
        if (reply.delayMs > 0)
            QTimer::singleShot(reply.delayMs, Qt::PreciseTimer, socket, answer);
        else
            answer();
    }

    void respond(QTcpSocket *socket, const Request &request, const Reply &reply, bool keepAlive)
    {
        if (reply.kind == Reply::Drop) {
            socket->disconnectFromHost();
            return;
        }
        int status = reply.status;
        QByteArray body = reply.body;
        QList<Header> extra;
        if (reply.acceptRanges) {
            extra.append(Header("Accept-Ranges", "bytes"));
            const QByteArray range = request.header("Range").trimmed();
            if (range.startsWith("bytes=") && status == 200) {
                const QByteArray spec = range.mid(6).split(',').first().trimmed();
                const int dash = spec.indexOf('-');
                const qint64 total = body.size();
                qint64 first = -1;
                qint64 last = total - 1;
                if (dash == 0) {
                    first = qMax<qint64>(0, total - spec.mid(1).toLongLong());
                } else if (dash > 0) {
                    first = spec.left(dash).toLongLong();
                    if (dash + 1 < spec.size())
                        last = qMin(last, spec.mid(dash + 1).toLongLong());
                }
                if (first < 0 || first >= total || last < first) {
                    status = 416;
                    extra.append(Header("Content-Range", "bytes */" + QByteArray::number(total)));
                    body.clear();
                } else {
                    status = 206;
                    extra.append(Header("Content-Range", "bytes " + QByteArray::number(first) + '-'
                                                           + QByteArray::number(last) + '/'
                                                           + QByteArray::number(total)));
                    body = body.mid(int(first), int(last - first + 1));
                }
            }
        }
        // The link closes when the client asked for it, when no Content-Length marks the body's
        // end, or when the reply's own headers say close. The reply's Connection header is
        // replaced by the one computed here.
        const bool close = !keepAlive || reply.withoutLength
                           || findHeader(reply.headers, "Connection").toLower() == "close";
        QByteArray out = "HTTP/1.1 " + QByteArray::number(status) + ' ' + reasonPhrase(status) + "\r\n";
        // A Content-Length in the reply's headers is sent as given instead of the body size.
        if (!reply.withoutLength && findHeader(reply.headers, "Content-Length").isEmpty())
            out += "Content-Length: " + QByteArray::number(body.size()) + "\r\n";
        for (const auto &h : extra)
            out += h.first + ": " + h.second + "\r\n";
        for (const auto &h : reply.headers) {
            if (h.first.compare("Connection", Qt::CaseInsensitive) != 0)
                out += h.first + ": " + h.second + "\r\n";
        }
        out += close ? "Connection: close\r\n\r\n" : "Connection: keep-alive\r\n\r\n";
        // HEAD keeps the whole head, Content-Length included, but sends no body.
        if (request.method == "HEAD")
            body.clear();
        // Cut after the head is built, so Content-Length still announces the full length while
        // fewer bytes arrive.
        if (reply.dropAfter >= 0)
            body = body.left(int(reply.dropAfter));
        // A stalled answer stays busy for good: the link is open and silent until the client
        // gives up or the test drops it.
        const bool stalls = reply.stallAfter >= 0;
        if (stalls)
            body = body.left(int(reply.stallAfter));
        // A drop after N bytes ends the link even when keep-alive was agreed.
        const bool ends = close || reply.dropAfter >= 0;
        if (reply.trickleBytes > 0) {
            socket->write(out);
            // finish runs only after the last piece has been written.
            trickle(socket, body, reply.trickleBytes, reply.trickleMs,
                    [this, socket, ends, stalls] { finish(socket, ends, stalls); });
            return;
        }
        socket->write(out + body);
        finish(socket, ends, stalls);
    }

    // Writes the body a piece at a time, then calls done.
    void trickle(QTcpSocket *socket, QByteArray rest, int bytes, int intervalMs,
                 std::function<void()> done)
    {
        // An empty rest calls done at once, which also ends the chain.
        if (rest.isEmpty()) {
            done();
            return;
        }
        socket->write(rest.left(bytes));
        rest.remove(0, bytes);
        QPointer<QTcpSocket> guard(socket);
        // The timer is bound to the socket and the guard is checked again, so the chain stops if
        // the socket is destroyed between pieces.
        QTimer::singleShot(intervalMs, Qt::PreciseTimer, socket, [this, guard, rest, bytes, intervalMs, done] {
            if (guard)
                trickle(guard, rest, bytes, intervalMs, done);
        });
    }

    void finish(QTcpSocket *socket, bool close, bool stalls)
    {
        // A stalled link stays busy for good. A closing one disconnects. Otherwise the link is
        // freed, and a request already buffered behind this one is processed now.
        if (stalls)
            return;
        if (close) {
            socket->disconnectFromHost();
            return;
        }
        auto it = m_links.find(socket);
        if (it == m_links.end())
            return;
        it->busy = false;
        if (!it->buffer.isEmpty())
            process(socket);
    }

    std::shared_ptr<Shared> m_shared;
    QTcpServer *m_server = nullptr;
    QHash<QTcpSocket *, Link> m_links;
};

// The Worker is moved to the new thread, and listen runs there while the constructor blocks. So
// port() is valid right after construction, and 0 means listening failed.
HttpPeer::HttpPeer(quint16 port) : m_shared(std::make_shared<Shared>())
{
    m_shared->clock.start();
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("Http Peer"));
    m_worker = new Worker(m_shared);
    m_worker->moveToThread(m_thread);
    m_thread->start();
    QMetaObject::invokeMethod(m_worker, [this, port] { m_port = m_worker->listen(port); },
                              Qt::BlockingQueuedConnection);
    if (m_port == 0)
        qWarning("HttpPeer: cannot listen on 127.0.0.1");
}

HttpPeer::~HttpPeer()
{
    // Shutdown and deletion run on the peer thread, where the sockets live, before that thread is
    // stopped and waited for.
    QMetaObject::invokeMethod(m_worker, [this] {
        m_worker->shutdown();
        delete m_worker;
    }, Qt::BlockingQueuedConnection);
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

quint16 HttpPeer::port() const
{
    return m_port;
}

QString HttpPeer::hostPort() const
{
    return QStringLiteral("127.0.0.1:%1").arg(m_port);
}

QUrl HttpPeer::url(const QString &path) const
{
    // path is appended as given, right after the port.
    return QUrl(QStringLiteral("http://127.0.0.1:%1%2").arg(m_port).arg(path));
}

// A fixed reply and a handler for one path exclude each other: setting one removes the other.
// Queued replies are untouched and still come first.
void HttpPeer::setReply(const QString &path, const Reply &reply)
{
    QMutexLocker locker(&m_shared->lock);
    m_shared->handlers.remove(path);
    m_shared->replies.insert(path, reply);
}

// Each queued reply answers one request. After that, requests fall back to the handler or the
// fixed reply.
void HttpPeer::queueReply(const QString &path, const Reply &reply)
{
    QMutexLocker locker(&m_shared->lock);
    m_shared->queued[path].append(reply);
}

void HttpPeer::setHandler(const QString &path, const Handler &handler)
{
    QMutexLocker locker(&m_shared->lock);
    m_shared->replies.remove(path);
    m_shared->handlers.insert(path, handler);
}

void HttpPeer::setDefaultReply(const Reply &reply)
{
    QMutexLocker locker(&m_shared->lock);
    m_shared->defaultReply = reply;
}

// Restores the built-in 404 default; recorded requests are kept.
void HttpPeer::clearReplies()
{
    QMutexLocker locker(&m_shared->lock);
    m_shared->replies.clear();
    m_shared->queued.clear();
    m_shared->handlers.clear();
    m_shared->defaultReply = Reply::text("not found", 404);
}

QList<HttpPeer::Request> HttpPeer::requests(const QString &path) const
{
    QMutexLocker locker(&m_shared->lock);
    // An empty path selects every request.
    if (path.isEmpty())
        return m_shared->requests;
    QList<Request> out;
    for (const Request &r : qAsConst(m_shared->requests)) {
        if (r.path == path)
            out.append(r);
    }
    return out;
}

int HttpPeer::requestCount(const QString &path) const
{
    return requests(path).size();
}

void HttpPeer::clearRequests()
{
    QMutexLocker locker(&m_shared->lock);
    m_shared->requests.clear();
}

bool HttpPeer::waitForRequests(int n, int timeoutMs, const QString &path) const
{
    // Polls every few milliseconds while running the calling thread's event loop, so objects on
    // the test thread keep working during the wait.
    QDeadlineTimer deadline(timeoutMs);
    while (requestCount(path) < n) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QThread::msleep(2);
    }
    return true;
}

void HttpPeer::dropConnections()
{
    // Blocks until every open link on the peer thread has been aborted; the listening socket stays
    // open.
    QMetaObject::invokeMethod(m_worker, [this] { m_worker->dropAll(); }, Qt::BlockingQueuedConnection);
}
