#pragma once

// The real Tutora under Xvfb against the loopback class server and web API, as the board tests
// drive it: started with its own home, logged in by the keyboard, a class row entered by the
// pointer, the board's log read back and screenshots kept for looking at.
#include "classserverpeer.h"
#include "httppeer.h"
#include "windowmanager.h"

#include <QImage>
#include <QObject>
#include <QPair>
#include <QProcess>
#include <QRect>
#include <QString>
#include <QStringList>

#include <memory>

// The start and end the board test programs share: the client is built and a window manager
// runs for the whole program.
class BoardBinaryTest : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();

private:
    WindowManager windowManager;
};

class BoardClient
{
public:
    static QString user() { return QStringLiteral("10001"); }
    // The packets of the personal forwards the peer received for one user, in order.
    static QStringList packetsTo(const ClassServerPeer &peer, const QString &uid);
    // A presence list line with the given students (and the lecturer).
    static QStringList presence(const QStringList &students);

    // shotsFolder: a folder name beside the test home, which the next test function empties.
    BoardClient(const QString &shotsFolder, const ClassServerDemoAccount &account = ClassServerDemoAccount());
    ~BoardClient();

    // The class server listens.
    bool isReady() const { return listening; }
    ClassServerPeer &peer() { return *classServer; }
    HttpPeer &web() { return *webApi; }
    QProcess &process() { return *tutora; }
    QString dataFolder() const { return home + "/.local/share/Tutora"; }
    // Settings written to config.ini before the start, and extra command-line options.
    void start(const QList<QPair<QString, QString>> &settings = {}, const QStringList &options = {});
    // Logs in and enters the class of the given row; true when the join line that reached the
    // peer is for that row's lesson.
    bool loginAndJoin(int row);
    // Lines of the client's log holding the text.
    int count(const QString &text) const;
    // The board's frame once it fills the screen; empty when there is none.
    QString boardFrame();
    void shot(const QString &name) const;
    // Waits until the area of the screen differs from the picture.
    static bool changes(const QImage &before, const QRect &area, int timeoutMs = 10000);

private:
    QString home;
    QString shots;
    std::unique_ptr<ClassServerPeer> classServer;
    std::unique_ptr<HttpPeer> webApi;
    std::unique_ptr<QProcess> tutora;
    bool listening = false;
};
