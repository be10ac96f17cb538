// The cost of the longest class chat line the link can carry (its line limit is 4 MiB: about
// 3.1 million characters of text) against an ordinary chat line, two figures:
// 1. Arrival: the line sent by a loopback class server through the real link (socket thread,
//    line splitter, packet reader, chat client and engine) until its row is on the chat panel.
// 2. Resize: a change of the panel's width with the list full (49 rows) of such lines.
// The reference is the same work for an ordinary line of 40 characters; the ratio is the long
// line's cost over it.
//
//   bench_chatline [repeats]     (default 5)

#include "../benchline.h"
#include "../peerlogin.h"
#include "classserverpeer.h"

#include "chat/chatclient.h"
#include "chat/chatview.h"
#include "container/userinfohash.h"
#include "message/tsprotocolanalysis.h"
#include "socketclientmanager.h"
#include "userinfo/userinfo.h"
#include "utils/globalvalues.h"
#include "utils/socketclient.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QListWidget>
#include <QTextStream>
#include <QThread>
#include <QTimer>

namespace {

template <typename F>
void inPeer(QObject *context, F fn)
{
    QMetaObject::invokeMethod(context, fn, Qt::BlockingQueuedConnection);
}

QByteArray chatLine(ClassServerPeer *peer, const QString &text)
{
    ChatMessage m;
    m.setCmType(ChatMessage::Class);
    m.setFromId(QStringLiteral("s1"));
    m.setToId(g_classId);
    m.setSendTime(QDateTime::currentDateTime());
    m.setContent(text);
    QString packet;
    TSProtocolAnalysis::sendChatMessage(m, packet);
    return peer->wrap({"11", "0", packet});
}

// The longest text of ASCII letters whose chat line stays within the link's line limit.
QString longestText(ClassServerPeer *peer)
{
    const int overhead = chatLine(peer, QString()).size();
    // Base64 makes four characters of every three bytes; a little is kept for the line's end.
    const int bytes = (SocketClient::maxLineBytes - overhead - 16) / 4 * 3;
    QString text;
    text.reserve(bytes);
    for (int i = 0; i < bytes; ++i)
        text += QChar(char16_t(i % 7 == 6 ? ' ' : 'a' + i % 26));
    return text;
}

struct Costs
{
    double arrivalMs = 0;
    double resizeMs = 0;
    int rows = 0;
};

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const int repeats = qMax(1, argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 5);
    QTextStream out(stdout);

    g_userId = QStringLiteral("10001");
    g_userType = 0;
    g_classId = QStringLiteral("C100");
    g_lectId = g_userId;
    g_boardShown = true;
    UserInfo student(QStringLiteral("s1"), QStringLiteral("张三"), QStringLiteral("1"));
    g_userInfoHash.insertUserInfo(student);

    QThread peerThread;
    peerThread.start();
    QObject context;
    context.moveToThread(&peerThread);
    ClassServerPeer *peer = nullptr;
    inPeer(&context, [&] {
        peer = new ClassServerPeer;
        peer->installDemoScript();
        peer->listen();
    });
    const QString ordinary = QStringLiteral("老师，第三题的第二步我没有看懂，能再讲一遍吗？谢谢");
    const QString longest = longestText(peer);
    const QByteArray ordinaryLine = chatLine(peer, ordinary);
    const QByteArray longestLine = chatLine(peer, longest);

    SocketClientManager manager(GlobalEnum::Teacher);
    if (!benchLogin(manager, peer->port())) {
        out << "login to the loopback peer failed" << Qt::endl;
        return 1;
    }
    g_userId = QStringLiteral("10001");
    QEventLoop loop;
    g_socketClientManager = &manager;

    QWidget host;
    ChatView *panel = benchChatPanel(host);
    auto *list = panel->findChild<QListWidget *>(QStringLiteral("chatMessageList"));

    // One line's arrival: sent by the peer until the panel's row for it exists.
    int shown = 0;
    QObject::connect(panel->chatClient(), &ChatClient::addSchoolClassMessage, [&] {
        ++shown;
        QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    auto arrive = [&](const QByteArray &line) {
        const int before = shown;
        QElapsedTimer clock;
        clock.start();
        inPeer(&context, [&] { peer->sendRaw(line); });
        while (shown == before)
            loop.exec();
        QCoreApplication::processEvents(); // the row is built once the event loop turns
        return clock.nsecsElapsed() / 1e6;
    };
    auto measure = [&](const QByteArray &line) {
        Costs costs;
        panel->onChatClearButtonClicked();
        for (int i = 0; i < repeats; ++i)
            costs.arrivalMs += arrive(line) / repeats;
        while (list->count() < ChatView::rowLimit)
            arrive(line);
        costs.rows = list->count();
        QElapsedTimer clock;
        clock.start();
        for (int i = 0; i < repeats; ++i) {
            panel->resize(i % 2 ? 320 : 360, 640);
            QCoreApplication::processEvents();
        }
        costs.resizeMs = clock.nsecsElapsed() / 1e6 / repeats;
        panel->resize(320, 640);
        return costs;
    };

    const Costs small = measure(ordinaryLine);
    const Costs large = measure(longestLine);
    out << "link line limit: " << SocketClient::maxLineBytes << " bytes; longest chat line: "
        << longestLine.size() << " bytes, " << longest.size() << " characters; ordinary line: "
        << ordinary.size() << " characters" << Qt::endl;
    out << "arrival: " << large.arrivalMs << " ms (ordinary " << small.arrivalMs << " ms)"
        << Qt::endl;
    out << "resize with " << large.rows << " rows: " << large.resizeMs << " ms (ordinary, "
        << small.rows << " rows: " << small.resizeMs << " ms)" << Qt::endl;
    benchLine(QStringLiteral("chat longest line arrival"), benchFigure(large.arrivalMs, "ms"),
              benchFigure(small.arrivalMs, "ms"), large.arrivalMs / small.arrivalMs, QString());
    benchLine(QStringLiteral("chat resize, 49 longest lines"), benchFigure(large.resizeMs, "ms"),
              benchFigure(small.resizeMs, "ms"), large.resizeMs / small.resizeMs, QString());

    g_socketClientManager = nullptr;
    delete panel;
    inPeer(&context, [&] { delete peer; });
    peerThread.quit();
    peerThread.wait();
    return 0;
}
