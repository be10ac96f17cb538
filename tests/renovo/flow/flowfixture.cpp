#include "flowfixture.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include "testenv.h"

FlowFixture::FlowFixture()
    : m_install(std::make_unique<QTemporaryDir>())
{
    if (isValid())
        putProgram(QStringLiteral(STANDIN_BIN), QStringLiteral("Tutora"));
}

void FlowFixture::put(const QString &relative, const QByteArray &content, int mode)
{
    const QString file = path(relative);
    // Creates the parent folders, so nested relative paths such as a/b/c.dll can be written.
    QDir().mkpath(QFileInfo(file).absolutePath());
    QFile out(file);
    if (out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        out.write(content);
    out.close();
    ::chmod(QFile::encodeName(file).constData(), static_cast<mode_t>(mode));
}

void FlowFixture::putProgram(const QString &source, const QString &relative, const QByteArray &tail)
{
    QFile in(source);
    // An unreadable source leaves only the tail, so the written program is empty or just the tail
    // rather than an error.
    QByteArray bytes = in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
    put(relative, bytes + tail, 0755);
}

QByteArray FlowFixture::read(const QString &relative) const
{
    QFile in(path(relative));
    return in.open(QIODevice::ReadOnly) ? in.readAll() : QByteArray();
}

QMap<QString, QString> FlowFixture::snapshot(bool withFolders) const
{
    QMap<QString, QString> entries;
    QDirIterator it(install(), QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString file = it.next();
        const QString relative = QDir(install()).relativeFilePath(file);
        // Both logs change on every run, so they are kept out of the comparison.
        if (relative == QLatin1String("standin.log") || relative == QLatin1String("updatelog.txt"))
            continue;
        const QFileInfo info = it.fileInfo();
        // Links are tested first, so a link to a folder is recorded by its target and not as a
        // folder.
        if (info.isSymLink()) {
            entries[relative] = QStringLiteral("-> ") + info.symLinkTarget();
        } else if (info.isDir()) {
            if (withFolders)
                entries[relative] = QStringLiteral("<dir>");
        } else {
            struct stat st;
            ::stat(QFile::encodeName(file).constData(), &st);
            // A regular file shows as its octal mode and hex MD5, e.g. "755 " followed by 32 hex
            // digits.
            entries[relative] = QString::number(st.st_mode & 0777, 8) + QLatin1Char(' ')
                                + QString::fromLatin1(fileMd5(file));
        }
    }
    return entries;
}

FlowFixture::Run FlowFixture::runUpdater(const QStringList &arguments,
                                         const QProcessEnvironment &extra, const QString &program,
                                         int timeoutMs, const QStringList &unset) const
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // Names are removed before the extras are inserted, so a name given in both ends up with the
    // extra value.
    for (const QString &name : unset)
        env.remove(name);
    env.insert(extra);
    process.setProcessEnvironment(env);
    process.setWorkingDirectory(install());
    process.setProcessChannelMode(QProcess::MergedChannels);
    QElapsedTimer timer;
    timer.start();
    // An empty program runs the updater named by RENOVO_BIN.
    process.start(program.isEmpty() ? updaterPath() : program, arguments);
    Run run;
    run.finished = process.waitForFinished(timeoutMs);
    run.elapsedMs = timer.elapsed();
    // On timeout the process is killed and waited for up to 5 s; finished stays false, and the
    // exit code and status then describe the kill.
    if (!run.finished) {
        process.kill();
        process.waitForFinished(5000);
    }
    run.exitCode = process.exitCode();
    run.exitStatus = process.exitStatus();
    run.output = process.readAll();
    return run;
}

QStringList FlowFixture::clientStarts(int waitMs) const
{
    const auto lines = [this] {
        return QString::fromUtf8(read(QStringLiteral("standin.log")))
            .split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    };
    QElapsedTimer timer;
    timer.start();
    while (lines().isEmpty() && timer.elapsed() < waitMs)
        QThread::msleep(20);
    // A second start would show by now.
    QThread::msleep(300);
    return lines();
}

QString FlowFixture::log() const
{
    return QString::fromUtf8(read(QStringLiteral("updatelog.txt")));
}

QByteArray FlowFixture::md5(const QByteArray &data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Md5).toHex();
}

QByteArray FlowFixture::fileMd5(const QString &path)
{
    QFile in(path);
    if (!in.open(QIODevice::ReadOnly))
        return QByteArray("<unreadable>");
    QCryptographicHash hash(QCryptographicHash::Md5);
    hash.addData(&in);
    return hash.result().toHex();
}

QString FlowFixture::updaterPath()
{
    return TestEnv::programPath("RENOVO_BIN");
}

QString FlowFixture::listName(const QString &relative)
{
    QString rest = relative;
    rest.replace(QLatin1Char('/'), QLatin1Char('\\'));
    // The prefix is a dot and two backslashes, and slashes become backslashes, so "a/b.dll"
    // becomes .\\a\b.dll.
    return QStringLiteral(".\\\\") + rest;
}

QByteArray FlowFixture::updateList(const QMap<QString, QByteArray> &files,
                                   const QStringList &libraries, const QString &version)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<AutoUpdater>\n  <Complete>\n";
    for (const QString &library : libraries)
        xml += "    <eachFile dllPath=\"" + library.toUtf8() + "\"/>\n";
    xml += "  </Complete>\n  <Files version=\"" + version.toUtf8() + "\">\n";
    // Entries follow QMap key order, and each value is written as the md5 attribute.
    for (auto it = files.begin(); it != files.end(); ++it)
        xml += "    <file name=\"" + it.key().toUtf8() + "\" md5=\"" + it.value() + "\"/>\n";
    xml += "  </Files>\n</AutoUpdater>\n";
    return xml;
}

SlowFileServer::~SlowFileServer()
{
    // Joins every thread before the members they use are destroyed.
    stop();
}

bool SlowFileServer::start()
{
    // The zeroed address has port 0, so the kernel picks a free port, which getsockname then reads
    // back.
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr *>(&address), sizeof address) != 0
        || ::listen(m_fd, 16) != 0
        || ::getsockname(m_fd, reinterpret_cast<sockaddr *>(&address), &length) != 0)
        return false;
    m_port = ntohs(address.sin_port);
    m_acceptor = std::thread([this] { acceptLoop(); });
    return true;
}

void SlowFileServer::stop()
{
    // The exchange lets only the first call stop the server; later calls return at once.
    if (m_stopping.exchange(true))
        return;
    if (m_acceptor.joinable())
        m_acceptor.join();
    std::vector<std::thread> connections;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        // The threads are joined outside the lock because serve takes the same mutex to record
        // downloads.
        connections.swap(m_connections);
    }
    for (std::thread &connection : connections)
        connection.join();
    if (m_fd >= 0)
        ::close(m_fd);
}

void SlowFileServer::setResource(const std::string &path, const std::string &body)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_resources[path] = body;
}

QString SlowFileServer::url() const
{
    return QStringLiteral("http://127.0.0.1:%1").arg(m_port);
}

std::vector<std::string> SlowFileServer::downloadOrder() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_order;
}

void SlowFileServer::acceptLoop()
{
    while (!m_stopping) {
        pollfd pfd{m_fd, POLLIN, 0};
        // The 20 ms timeout lets the loop notice m_stopping soon after stop sets it.
        if (::poll(&pfd, 1, 20) <= 0)
            continue;
        const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
        if (client < 0)
            continue;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_connections.emplace_back([this, client] { serve(client); });
    }
}

void SlowFileServer::serve(int fd)
{
    std::string head;
    char c;
    // Reads the request head one byte at a time until the blank line, 4096 bytes, or a failed
    // recv.
    while (head.find("\r\n\r\n") == std::string::npos && head.size() < 4096
           && ::recv(fd, &c, 1, 0) == 1)
        head.push_back(c);
    const std::string::size_type pathStart = head.find(' ') + 1;
    const std::string path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
    const std::string::size_type range = head.find("Range: bytes=");
    const unsigned long long from =
        range == std::string::npos ? 0 : std::strtoull(head.c_str() + range + 13, nullptr, 10);
    std::string body;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        const auto it = m_resources.find(path);
        if (it != m_resources.end())
            body = it->second;
    }
    // A missing or empty resource, or a start at or past its end, gets a 404.
    if (body.empty() || from >= body.size()) {
        sendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n");
        ::close(fd);
        return;
    }
    // For a 1000-byte body requested from 400, the reply carries "bytes 400-999/1000" and a
    // Content-Length of 600.
    sendAll(fd, "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from) + "-"
                    + std::to_string(body.size() - 1) + "/" + std::to_string(body.size())
                    + "\r\nContent-Length: " + std::to_string(body.size() - from)
                    + "\r\nConnection: close\r\n\r\n");
    // Only paths ending in .dll are paced: 25 ms per 16 KiB chunk, and while held, one byte every
    // 250 ms.
    const bool slow = path.size() > 4 && path.compare(path.size() - 4, 4, ".dll") == 0;
    bool counted = false;
    std::size_t sent = 0;
    for (std::size_t at = from; at < body.size() && !m_stopping;) {
        const bool held = slow && m_holdAt > 0 && at >= m_holdAt && !m_released;
        const std::size_t n = held ? 1 : std::min<std::size_t>(16384, body.size() - at);
        if (!sendAll(fd, body.substr(at, n)))
            break;
        at += n;
        sent += n;
        // Bytes are counted from this connection only, so a resumed request must itself send 256
        // KiB before it counts as a download.
        if (!counted && sent >= 256 * 1024) {
            counted = true;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_order.push_back(path);
            m_maxDownloads = std::max(m_maxDownloads.load(), ++m_downloads);
        }
        if (held)
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        else if (slow)
            std::this_thread::sleep_for(std::chrono::milliseconds(25));
    }
    if (counted) {
        std::lock_guard<std::mutex> lock(m_mutex);
        --m_downloads;
    }
    ::close(fd);
}

bool SlowFileServer::sendAll(int fd, const std::string &data)
{
    for (std::size_t sent = 0; sent < data.size();) {
        // MSG_NOSIGNAL turns a closed peer into an error return instead of a SIGPIPE that would
        // end the test process.
        const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
        if (n <= 0)
            return false;
        sent += std::size_t(n);
    }
    return true;
}
