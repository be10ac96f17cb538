#include "nginxrunner.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHostAddress>
#include <QStandardPaths>
#include <QTcpServer>
#include <QTcpSocket>
#include <QThread>

#include <signal.h>
#include <unistd.h>

namespace {

const char kModule[] = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

quint16 freePort()
{
    QTcpServer probe;
    if (!probe.listen(QHostAddress::LocalHost, 0))
        return 0;
    return probe.serverPort();
}

bool accepts(quint16 port)
{
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, port);
    const bool ok = socket.waitForConnected(200);
    socket.abort();
    return ok;
}

} // namespace

NginxRunner::NginxRunner() = default;

NginxRunner::~NginxRunner()
{
    stop();
}

QString NginxRunner::prefix() const
{
    return m_dir ? m_dir->path() : QString();
}

QString NginxRunner::wwwRoot() const
{
    return m_dir ? m_dir->filePath(QStringLiteral("www")) : QString();
}

QString NginxRunner::httpUrl(const QString &path) const
{
    return QStringLiteral("http://127.0.0.1:%1%2").arg(m_httpPort).arg(path);
}

QString NginxRunner::rtmpUrl(const QString &stream) const
{
    return QStringLiteral("rtmp://127.0.0.1:%1/live/%2").arg(m_rtmpPort).arg(stream);
}

QString NginxRunner::errorLog() const
{
    QFile file(QDir(prefix()).filePath(QStringLiteral("error.log")));
    return file.open(QIODevice::ReadOnly) ? QString::fromUtf8(file.readAll()) : QString();
}

bool NginxRunner::isRunning() const
{
    return m_process.state() != QProcess::NotRunning;
}

bool NginxRunner::writeConfig()
{
    const QString p = prefix();
    QDir dir(p);
    for (const char *sub : {"www", "body", "proxy", "fcgi", "uwsgi", "scgi", "rec"})
        dir.mkpath(QString::fromLatin1(sub));
    // Run as root (a CI container) the workers would switch to an account that cannot read
    // the private prefix folder; keep them on our own account instead.
    const QString user = geteuid() == 0 ? QStringLiteral("user root root;\n") : QString();
    const QString config = QStringLiteral(
        "load_module %1;\n"
        "%2"
        "daemon off; master_process on; worker_processes 1;\n"
        "pid %3/nginx.pid; error_log %3/error.log info;\n"
        "events { worker_connections 256; }\n"
        "rtmp { server { listen 127.0.0.1:%4; chunk_size 4096;\n"
        "       application live { live on; %6 } } }\n"
        "http { access_log %3/access.log; client_body_temp_path %3/body;\n"
        "       proxy_temp_path %3/proxy; fastcgi_temp_path %3/fcgi;\n"
        "       uwsgi_temp_path %3/uwsgi; scgi_temp_path %3/scgi;\n"
        "       include /etc/nginx/mime.types; sendfile on;\n"
        "       server { listen 127.0.0.1:%5; root %3/www;\n"
        "                location = /rtmp-stat { rtmp_stat all; }\n"
        "                location /paced/ { limit_rate 100m; } } }\n")
        .arg(QString::fromLatin1(kModule), user, p).arg(m_rtmpPort).arg(m_httpPort)
        .arg(m_recording ? QStringLiteral("record all; record_path %1/rec; record_unique off;").arg(p)
                         : QStringLiteral("record off;"));
    QFile file(dir.filePath(QStringLiteral("nginx.conf")));
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        m_error = QStringLiteral("cannot write %1").arg(file.fileName());
        return false;
    }
    return file.write(config.toUtf8()) > 0;
}

bool NginxRunner::start()
{
    if (isRunning())
        return true;
    if (!m_dir) {
        m_dir = std::make_unique<QTemporaryDir>(QDir::temp().filePath(QStringLiteral("nginx-XXXXXX")));
        if (!m_dir->isValid()) {
            m_error = QStringLiteral("cannot create a prefix folder");
            m_dir.reset();
            return false;
        }
    }
    const QString nginx = QStandardPaths::findExecutable(QStringLiteral("nginx"),
                                                        {QStringLiteral("/usr/sbin"),
                                                         QStringLiteral("/usr/bin")});
    if (nginx.isEmpty()) {
        m_error = QStringLiteral("nginx is not installed");
        return false;
    }
    m_process.setProgram(nginx);
    // A port picked free may be taken before nginx binds it: try again with new ones.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (startOnce())
            return true;
    }
    return false;
}

bool NginxRunner::startOnce()
{
    m_httpPort = freePort();
    m_rtmpPort = freePort();
    while (m_rtmpPort == m_httpPort && m_httpPort != 0)
        m_rtmpPort = freePort();
    if (!m_httpPort || !m_rtmpPort) {
        m_error = QStringLiteral("no free port on 127.0.0.1");
        return false;
    }
    if (!writeConfig())
        return false;
    const QString p = prefix();
    m_process.setArguments({QStringLiteral("-p"), p, QStringLiteral("-c"), p + QStringLiteral("/nginx.conf"),
                            QStringLiteral("-e"), p + QStringLiteral("/error.log")});
    m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    m_process.start();
    if (!m_process.waitForStarted(5000)) {
        m_error = QStringLiteral("nginx did not start: %1").arg(m_process.errorString());
        return false;
    }
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 5000) {
        if (m_process.state() == QProcess::NotRunning || m_process.waitForFinished(0))
            break;
        // Another program may have taken a picked port before nginx bound it, and answer on
        // it while nginx retries and gives up: the server is ours once its master has written
        // its pid, which it does only after binding every port.
        if (accepts(m_httpPort) && accepts(m_rtmpPort) && pidFileIsOurs()) {
            m_error.clear();
            return true;
        }
        QThread::msleep(20);
    }
    m_error = QStringLiteral("nginx is not serving: %1").arg(errorLog().right(2000));
    stop();
    return false;
}

bool NginxRunner::pidFileIsOurs() const
{
    QFile pidFile(prefix() + QStringLiteral("/nginx.pid"));
    if (!pidFile.open(QIODevice::ReadOnly))
        return false;
    return pidFile.readAll().trimmed().toLongLong() == m_process.processId();
}

void NginxRunner::stop()
{
    if (m_process.state() == QProcess::NotRunning)
        return;
    const pid_t master = static_cast<pid_t>(m_process.processId());
    // A paused server hears no end: it runs again first.
    resume();
    // QUIT lets requests end; TERM makes the master stop its workers at once. A killed master
    // would leave its workers behind, so they are killed with it, last.
    ::kill(master, SIGQUIT);
    if (m_process.waitForFinished(3000))
        return;
    ::kill(master, SIGTERM);
    if (m_process.waitForFinished(3000))
        return;
    killHard();
}

bool NginxRunner::isPublishing(const QString &stream) const
{
    if (!isRunning())
        return false;
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, m_httpPort);
    if (!socket.waitForConnected(2000))
        return false;
    socket.write("GET /rtmp-stat HTTP/1.0\r\nHost: 127.0.0.1\r\n\r\n");
    QByteArray reply;
    while (socket.waitForReadyRead(2000))
        reply += socket.readAll();
    reply += socket.readAll();
    // Each stream is a <stream> element: its <name>, and <publishing/> while a publisher is on.
    const QByteArray name = "<name>" + stream.toUtf8() + "</name>";
    for (int at = reply.indexOf("<stream>"); at >= 0; at = reply.indexOf("<stream>", at + 1)) {
        const int end = reply.indexOf("</stream>", at);
        const QByteArray body = reply.mid(at, end < 0 ? -1 : end - at);
        if (body.contains(name) && body.contains("<publishing/>"))
            return true;
    }
    return false;
}

QString NginxRunner::recordingPath(const QString &stream) const
{
    return QDir(prefix()).filePath(QStringLiteral("rec/%1.flv").arg(stream));
}

QList<qint64> NginxRunner::processIds() const
{
    QList<qint64> ids;
    if (m_process.state() == QProcess::NotRunning)
        return ids;
    const qint64 master = m_process.processId();
    ids << master;
    // The workers are the master's children: field 4 of /proc/PID/stat.
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool ok = false;
        const qint64 pid = entry.toLongLong(&ok);
        if (!ok)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromLatin1(stat.readAll());
        const QStringList fields = text.mid(text.lastIndexOf(QLatin1Char(')')) + 2).split(QLatin1Char(' '));
        if (fields.size() > 1 && fields.at(1).toLongLong() == master)
            ids << pid;
    }
    return ids;
}

void NginxRunner::pause()
{
    for (qint64 pid : processIds())
        ::kill(static_cast<pid_t>(pid), SIGSTOP);
}

void NginxRunner::resume()
{
    for (qint64 pid : processIds())
        ::kill(static_cast<pid_t>(pid), SIGCONT);
}

void NginxRunner::killHard()
{
    // The master first: a master that sees a worker die starts another one, which would then
    // outlive the server.
    const QList<qint64> ids = processIds();
    for (qint64 pid : ids)
        ::kill(static_cast<pid_t>(pid), SIGKILL);
    m_process.waitForFinished(3000);
}
