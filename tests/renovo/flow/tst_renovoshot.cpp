// The progress window of a real update on an X server (Xvfb): a screenshot taken while the
// downloads run shows the picture, the caption and a part-way bar.
#include <QDir>
#include <QImage>
#include <QProcess>
#include <QtTest>

#include <atomic>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "flowfixture.h"
#include "testenv.h"

namespace {

// Serves "Range: bytes=N-" requests with 206 on 127.0.0.1; ".dll" bodies trickle out in
// 16 KB pieces every 25 ms, so an update lasts long enough to be photographed.
class SlowFileServer
{
public:
    ~SlowFileServer() { stop(); }

    bool start()
    {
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

    void stop()
    {
        if (m_stopping.exchange(true))
            return;
        if (m_acceptor.joinable())
            m_acceptor.join();
        std::lock_guard<std::mutex> lock(m_mutex);
        for (std::thread &connection : m_connections)
            connection.join();
        ::close(m_fd);
    }

    void setResource(const std::string &path, const std::string &body) { m_resources[path] = body; }
    QString url() const { return QStringLiteral("http://127.0.0.1:%1").arg(m_port); }

private:
    void acceptLoop()
    {
        while (!m_stopping) {
            pollfd pfd{m_fd, POLLIN, 0};
            if (::poll(&pfd, 1, 20) <= 0)
                continue;
            const int client = ::accept4(m_fd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client < 0)
                continue;
            std::lock_guard<std::mutex> lock(m_mutex);
            m_connections.emplace_back([this, client] { serve(client); });
        }
    }

    void serve(int fd)
    {
        std::string head;
        char c;
        while (head.find("\r\n\r\n") == std::string::npos && head.size() < 4096
               && ::recv(fd, &c, 1, 0) == 1)
            head.push_back(c);
        const std::string::size_type pathStart = head.find(' ') + 1;
        const std::string path = head.substr(pathStart, head.find(' ', pathStart) - pathStart);
        const std::string::size_type range = head.find("Range: bytes=");
        const unsigned long long from = range == std::string::npos
                                            ? 0 : std::stoull(head.substr(range + 13));
        const auto it = m_resources.find(path);
        if (it == m_resources.end() || from >= it->second.size()) {
            sendAll(fd, "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n");
        } else {
            const std::string &body = it->second;
            sendAll(fd, "HTTP/1.1 206 Partial Content\r\nContent-Range: bytes " + std::to_string(from)
                            + "-" + std::to_string(body.size() - 1) + "/" + std::to_string(body.size())
                            + "\r\nContent-Length: " + std::to_string(body.size() - from)
                            + "\r\nConnection: close\r\n\r\n");
            const bool slow = path.size() > 4 && path.compare(path.size() - 4, 4, ".dll") == 0;
            for (std::size_t at = from; at < body.size() && !m_stopping;) {
                const std::size_t n = std::min<std::size_t>(16384, body.size() - at);
                if (!sendAll(fd, body.substr(at, n)))
                    break;
                at += n;
                if (slow)
                    std::this_thread::sleep_for(std::chrono::milliseconds(25));
            }
        }
        ::close(fd);
    }

    static bool sendAll(int fd, const std::string &data)
    {
        for (std::size_t sent = 0; sent < data.size();) {
            const ssize_t n = ::send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
            if (n <= 0)
                return false;
            sent += std::size_t(n);
        }
        return true;
    }

    int m_fd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::map<std::string, std::string> m_resources;
};

const QRgb kBar = qRgb(62, 148, 234);

QImage screenshot()
{
    QProcess import;
    import.start(QStringLiteral("import"),
                 {QStringLiteral("-window"), QStringLiteral("root"), QStringLiteral("png:-")});
    if (!import.waitForFinished(10000))
        return QImage();
    return QImage::fromData(import.readAllStandardOutput(), "PNG").convertToFormat(QImage::Format_RGB32);
}

} // namespace

class TestRenovoShot : public QObject
{
    Q_OBJECT

private slots:
    void progressWindowDuringUpdate();
};

void TestRenovoShot::progressWindowDuringUpdate()
{
    if (qEnvironmentVariable("QT_QPA_PLATFORM") != QLatin1String("xcb")
        || qEnvironmentVariableIsEmpty("DISPLAY"))
        QSKIP("needs an X server (run under xvfb-run)");
    TestEnv::freshHome();
    FlowFixture fixture;
    QVERIFY(fixture.isValid());

    // Three files of 1.5 MB that arrive slowly, side by side.
    SlowFileServer peer;
    QVERIFY(peer.start());
    QMap<QString, QByteArray> list;
    for (int i = 1; i <= 3; ++i) {
        QByteArray data(1536 * 1024, char('a' + i));
        const QString name = QStringLiteral("lib%1.dll").arg(i);
        peer.setResource("/teacher/files/" + name.toStdString(), data.toStdString());
        list[FlowFixture::listName(name)] = FlowFixture::md5(data);
    }
    const QByteArray xml = FlowFixture::updateList(list, {FlowFixture::listName("lib1.dll")}, "2.1.0");
    peer.setResource("/teacher/files/filelist.xml", xml.toStdString());

    QProcess updater;
    updater.setWorkingDirectory(fixture.install());
    updater.setProcessChannelMode(QProcess::MergedChannels);
    updater.start(FlowFixture::updaterPath(),
                  {QStringLiteral("-url:") + peer.url(),
                   QStringLiteral("-log:true")});
    QVERIFY(updater.waitForStarted());

    // Centred on the 1280 x 800 screen.
    const QPoint origin((1280 - 559) / 2, (800 - 441) / 2);
    QImage shot;
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < 8000) {
        shot = screenshot();
        if (!shot.isNull() && shot.pixel(origin + QPoint(2, 380)) == kBar)
            break;
        QTest::qWait(20);
    }
    const QString saved = qEnvironmentVariable("TUTORA_BINARY_DIR") + "/renovo-progress.png";
    shot.save(saved);
    qInfo("screenshot: %s", qPrintable(saved));
    QVERIFY2(!shot.isNull() && shot.pixel(origin + QPoint(2, 380)) == kBar,
             qPrintable("no progress window with a bar on the screen: " + updater.readAll() + fixture.log()));

    // Part-way: the bar has begun and has not reached the right edge.
    int bar = 0;
    while (bar < 559 && shot.pixel(origin + QPoint(bar, 380)) == kBar)
        ++bar;
    QVERIFY2(bar > 20 && bar < 559, qPrintable(QString::number(bar)));
    QCOMPARE(shot.pixel(origin + QPoint(558, 380)), qRgb(255, 255, 255));
    // The picture's blue top, the caption in its colour family, the screen outside.
    const QColor top = shot.pixelColor(origin + QPoint(20, 20));
    QVERIFY2(top.blue() > 150 && top.red() < 120, qPrintable(top.name()));
    int caption = 0;
    for (int y = 300; y < 324; ++y) {
        for (int x = 130; x < 450; ++x) {
            const QColor c = shot.pixelColor(origin + QPoint(x, y));
            caption += c.blue() > 200 && c.red() < 180;
        }
    }
    QVERIFY2(caption > 50, qPrintable(QString::number(caption)));
    QVERIFY(shot.pixel(origin - QPoint(5, 5)) != qRgb(255, 255, 255));

    QVERIFY(updater.waitForFinished(30000));
    QCOMPARE(updater.exitCode(), 0);
    for (auto it = list.begin(); it != list.end(); ++it) {
        const QString name = it.key().mid(3);
        QCOMPARE(FlowFixture::fileMd5(fixture.path(name)), it.value());
    }
    QCOMPARE(fixture.clientStarts().size(), 1);
}

QTEST_GUILESS_MAIN(TestRenovoShot)
#include "tst_renovoshot.moc"
