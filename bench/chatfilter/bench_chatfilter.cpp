// The class chat under load, two figures:
// 1. Class chat lines from a loopback class server through the real link (socket thread, line
//    splitter, packet reader, chat client and engine) to rows on the chat panel, in lines per
//    second, against a bare QTcpSocket readLine loop reading the same bytes from the same peer.
// 2. The send step's sensitive-word filter (the list read afresh and searched, as every send
//    does) over the same texts with a generated list of the full list's size, against
//    `grep -F -c -f` over the same files; both must find the same number of refused texts.
// Peak memory of both sides is printed: the filter's is that of a process running the filter
// alone (chatfilter_alone), as grep's is grep's own.
//
//   bench_chatfilter [messages]     (default 10000)

#include "../benchline.h"
#include "../peerlogin.h"
#include "../benchprocess.h"
#include "classserverpeer.h"
#include "residentmemory.h"

#include "chat/chatclient.h"
#include "chat/chatview.h"
#include "container/userinfohash.h"
#include "message/tsprotocolanalysis.h"
#include "socketclientmanager.h"
#include "userinfo/userinfo.h"
#include "utils/globalvalues.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QListWidget>
#include <QProcess>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>
#include <QTimer>

namespace {

// The full list's make-up: its size, its ASCII-only words and words with spaces.
constexpr int kWords = 11586;
constexpr int kAsciiWords = 844;
constexpr int kSpacedWords = 31;

QString chineseRun(QRandomGenerator &random, int length)
{
    QString out;
    for (int i = 0; i < length; ++i)
        out += QChar(char16_t(0x4E00 + random.bounded(0x51A5)));
    return out;
}

QString asciiRun(QRandomGenerator &random, int length)
{
    QString out;
    for (int i = 0; i < length; ++i)
        out += QChar(char16_t('a' + random.bounded(26)));
    return out;
}

QStringList buildWords(QRandomGenerator &random)
{
    QStringList words;
    for (int i = 0; i < kWords; ++i) {
        const int length = 2 + random.bounded(i % 200 == 0 ? 46 : 5); // 2..47, mostly short
        if (i < kSpacedWords)
            words << asciiRun(random, 3) + " " + asciiRun(random, qMax(1, length - 4));
        else if (i < kAsciiWords)
            words << asciiRun(random, length + 3);
        else
            words << chineseRun(random, length);
    }
    return words;
}

// Chat lines of 10 to 60 characters; about one in fifty holds a listed word.
QStringList buildTexts(QRandomGenerator &random, const QStringList &words, int count)
{
    QStringList texts;
    for (int i = 0; i < count; ++i) {
        QString text = chineseRun(random, 5 + random.bounded(30)) + " "
                       + asciiRun(random, 3 + random.bounded(20));
        if (i % 50 == 7)
            text.insert(random.bounded(text.size()), words.at(random.bounded(words.size())));
        texts << text;
    }
    return texts;
}

template <typename F>
void inPeer(QObject *context, F fn)
{
    QMetaObject::invokeMethod(context, fn, Qt::BlockingQueuedConnection);
}

} // namespace

int main(int argc, char *argv[])
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    const int count = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 10000;
    QTextStream out(stdout);
    QTemporaryDir dir;

    QRandomGenerator random(20260302);
    const QStringList words = buildWords(random);
    const QStringList texts = buildTexts(random, words, count);

    // ---- 2. The send filter -----------------------------------------------------------------
    const QString listPath = dir.filePath(QStringLiteral("key.txt"));
    const QString patternPath = dir.filePath(QStringLiteral("patterns.txt"));
    const QString textPath = dir.filePath(QStringLiteral("texts.txt"));
    {
        QFile list(listPath);
        list.open(QIODevice::WriteOnly);
        // The list's own form: byte-order mark, "|" at both ends, one empty field.
        list.write("\xEF\xBB\xBF|" + words.mid(0, kWords / 2).join('|').toUtf8() + "||"
                   + words.mid(kWords / 2).join('|').toUtf8() + "|");
        QFile patterns(patternPath);
        patterns.open(QIODevice::WriteOnly);
        patterns.write(words.join('\n').toUtf8() + "\n");
        QFile lines(textPath);
        lines.open(QIODevice::WriteOnly);
        lines.write(texts.join('\n').toUtf8() + "\n");
    }

    // The filter runs in a process of its own (chatfilter_alone, beside this program) that
    // loads nothing of the client but the filter: this process holds the whole client library.
    QProcess alone;
    alone.start(QCoreApplication::applicationDirPath() + QStringLiteral("/chatfilter_alone"),
                {listPath, textPath});
    if (!alone.waitForFinished(600000) || alone.exitStatus() != QProcess::NormalExit
        || alone.exitCode() != 0) {
        out << "the filter process failed" << Qt::endl;
        return 1;
    }
    const QList<QByteArray> fields = alone.readAllStandardOutput().trimmed().split(' ');
    if (fields.size() != 4 || fields.at(0).toInt() != count) {
        out << "the filter process read the texts wrongly" << Qt::endl;
        return 1;
    }
    const int refused = fields.at(1).toInt();
    const double filterMs = fields.at(2).toLongLong() / 1e6;
    const qint64 filterPeak = fields.at(3).toLongLong();
    QElapsedTimer clock;

    // GNU time reports grep's own peak memory (a child forked from this process would count
    // this process's pages as its own until it runs grep).
    QProcess grep;
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert(QStringLiteral("LC_ALL"), QStringLiteral("C")); // bytes against bytes
    grep.setProcessEnvironment(environment);
    clock.start();
    grep.start(QStringLiteral("/usr/bin/time"),
               {"-f", "%M", "grep", "-F", "-c", "-f", patternPath, textPath});
    grep.waitForFinished(600000);
    const double grepMs = clock.nsecsElapsed() / 1e6;
    const int grepCount = grep.readAllStandardOutput().trimmed().toInt();
    BenchProcess::Usage grepUsage;
    grepUsage.peakMiB = grep.readAllStandardError().trimmed().split('\n').last().toDouble() / 1024.0;

    out << "word list: " << kWords << " words; texts: " << count << ", refused: " << refused
        << " (grep: " << grepCount << ")" << (refused == grepCount ? "" : "  MISMATCH") << Qt::endl;
    out << "send filter: " << filterMs / count << " ms per message, " << filterMs
        << " ms in all, peak memory " << filterPeak / 1048576.0 << " MiB" << Qt::endl;
    out << "grep -F -c -f: " << grepMs / count << " ms per message, " << grepMs
        << " ms in all, peak memory " << grepUsage.peakMiB << " MiB" << Qt::endl;
    benchLine(QStringLiteral("chat send filter per message"),
              benchFigure(filterMs / count, "ms"), benchFigure(grepMs / count, "ms"),
              filterMs / grepMs, QString());
    benchLine(QStringLiteral("chat filter peak memory"), benchFigure(filterPeak / 1048576.0, "MiB", 1),
              benchFigure(grepUsage.peakMiB, "MiB", 1), filterPeak / 1048576.0 / grepUsage.peakMiB,
              QString());

    // ---- 1. Lines to rows -----------------------------------------------------------------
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
    QByteArray burst;
    inPeer(&context, [&] {
        peer = new ClassServerPeer;
        peer->installDemoScript();
        peer->listen();
        for (const QString &text : texts) {
            ChatMessage m;
            m.setCmType(ChatMessage::Class);
            m.setFromId(QStringLiteral("s1"));
            m.setToId(g_classId);
            m.setSendTime(QDateTime::currentDateTime());
            m.setContent(text);
            QString packet;
            TSProtocolAnalysis::sendChatMessage(m, packet);
            burst += peer->wrap({"11", "0", packet});
        }
    });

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
    int shown = 0;
    QObject::connect(panel->chatClient(), &ChatClient::addSchoolClassMessage, [&] {
        // The panel builds its rows once the event loop turns: quit after that.
        if (++shown == count)
            QMetaObject::invokeMethod(&loop, &QEventLoop::quit, Qt::QueuedConnection);
    });
    clock.restart();
    inPeer(&context, [&] { peer->sendRaw(burst); });
    QTimer::singleShot(600000, &loop, &QEventLoop::quit);
    loop.exec();
    const double panelMs = clock.nsecsElapsed() / 1e6;
    const qint64 panelPeak = ResidentMemory::peak();
    const int panelRows = panel->findChild<QListWidget *>(QStringLiteral("chatMessageList"))->count();

    QTcpSocket bare;
    bare.connectToHost(QStringLiteral("127.0.0.1"), peer->port());
    if (!bare.waitForConnected(5000)) {
        out << "bare connection failed" << Qt::endl;
        return 1;
    }
    inPeer(&context, [&] { peer->waitForConnection(5000, 2); });
    int bareLines = 0;
    QObject::connect(&bare, &QTcpSocket::readyRead, [&] {
        while (bare.canReadLine()) {
            bare.readLine();
            if (++bareLines == count)
                loop.quit();
        }
    });
    clock.restart();
    inPeer(&context, [&] { peer->sendRaw(burst); });
    loop.exec();
    const double bareMs = clock.nsecsElapsed() / 1e6;

    const double panelRate = shown / (panelMs / 1000.0);
    const double bareRate = bareLines / (bareMs / 1000.0);
    out << "chat lines: " << count << ", bytes: " << burst.size() << ", shown: " << shown
        << ", rows left on the panel: "
        << panelRows << Qt::endl;
    out << "link to panel rows: " << qRound64(panelRate) << " lines/s (" << panelMs / shown
        << " ms per line), peak memory " << panelPeak / 1048576.0 << " MiB" << Qt::endl;
    out << "bare readLine loop: " << qRound64(bareRate) << " lines/s" << Qt::endl;
    benchLine(QStringLiteral("chat lines to panel rows"), benchFigure(panelRate, "lines/s", 0),
              benchFigure(bareRate, "lines/s", 0), bareRate / panelRate, QString());
    bare.abort();

    g_socketClientManager = nullptr;
    inPeer(&context, [&] { delete peer; });
    peerThread.quit();
    peerThread.wait();
    return 0;
}
