#pragma once

#include <QByteArray>
#include <QMap>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// A temporary install folder for whole runs of the built updater: the stand-in client as
// "Tutora", files put in place, an update folder to serve, and a snapshot of the folder
// to compare before and after.
class FlowFixture final
{
public:
    struct Run
    {
        bool finished = false;
        int exitCode = -1;
        QProcess::ExitStatus exitStatus = QProcess::NormalExit;
        qint64 elapsedMs = 0;
        QByteArray output;
    };

    FlowFixture();

    bool isValid() const { return m_install && m_install->isValid(); }
    QString install() const { return m_install->path(); }
    QString path(const QString &relative) const { return install() + QLatin1Char('/') + relative; }

    // Writes a file below the install folder (folders made as needed).
    void put(const QString &relative, const QByteArray &content, int mode = 0644);
    // Copies a program below the install folder, optionally with bytes appended (still runs).
    void putProgram(const QString &source, const QString &relative, const QByteArray &tail = {});
    QByteArray read(const QString &relative) const;

    // relative path -> "mode md5" for files, "<dir>" for folders, "-> target" for links.
    // The stand-in's own record and the update log are left out.
    QMap<QString, QString> snapshot(bool withFolders = true) const;

    // Runs the updater in the install folder and waits for it; `unset` names variables of the
    // test's own environment the updater does not get.
    Run runUpdater(const QStringList &arguments, const QProcessEnvironment &extra = {},
                   const QString &program = QString(), int timeoutMs = 60000,
                   const QStringList &unset = {}) const;
    // Every start recorded by the stand-in client: waits up to waitMs for the first one.
    QStringList clientStarts(int waitMs = 3000) const;
    QString log() const;

    static QByteArray md5(const QByteArray &data);
    static QByteArray fileMd5(const QString &path);
    static QString updaterPath();
    // The list form of a path below the working folder: ".\\" + rest with backslashes.
    static QString listName(const QString &relative);
    // An update list naming the files (list name -> md5) and the libraries to keep.
    static QByteArray updateList(const QMap<QString, QByteArray> &files,
                                 const QStringList &libraries, const QString &version = "2.1.0");

private:
    std::unique_ptr<QTemporaryDir> m_install;
};

// Serves "Range: bytes=N-" requests with 206 on 127.0.0.1; ".dll" bodies trickle out in
// 16 KB pieces every 25 ms, so an update lasts long enough to be watched. Counts the
// downloads under way: answers that have sent at least 256 KB of body and not yet ended
// (a length query hangs up long before).
class SlowFileServer final
{
public:
    SlowFileServer() = default;
    ~SlowFileServer();
    SlowFileServer(const SlowFileServer &) = delete;
    SlowFileServer &operator=(const SlowFileServer &) = delete;

    bool start();
    void stop();
    void setResource(const std::string &path, const std::string &body);
    QString url() const;

    // The slow bodies go on by a byte at a time once this many bytes of a file have gone,
    // until release(): the link stays alive and a test sees the downloads part-way for as long
    // as it needs, however slowly the machine lets it look.
    void holdAt(std::size_t bytes) { m_holdAt = bytes; }
    void release() { m_released = true; }

    int maxDownloads() const { return m_maxDownloads; }
    // Paths in the order their bodies passed 256 KB.
    std::vector<std::string> downloadOrder() const;

private:
    void acceptLoop();
    void serve(int fd);
    static bool sendAll(int fd, const std::string &data);

    int m_fd = -1;
    quint16 m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptor;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_connections;
    std::map<std::string, std::string> m_resources;
    int m_downloads = 0;
    std::atomic<int> m_maxDownloads{0};
    std::atomic<std::size_t> m_holdAt{0};
    std::atomic<bool> m_released{false};
    std::vector<std::string> m_order;
};
