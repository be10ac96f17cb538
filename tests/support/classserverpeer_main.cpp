// A class server on 127.0.0.1 for the demo: answers login, heartbeat, class and subject lists,
// join, quit, lesson start and end, and prints every line it receives (the login password masked).
//
//   classserverpeer [--port 34126] [--account teacher] [--password 123456] [--user-id 10001]
//                   [--media-port 19350] [--classroom] [--course-files-url URL]
//                   [--web-port PORT --review-folder DIR --review-url URL]
//
// Then start the client with --host-socket-addr 127.0.0.1 --host-socket-port <port>.
// --classroom adds the demo class's students and their stage answers; --course-files-url (which
// implies it) also offers the demo course files served from that folder ("801_1.zip",
// "802_3.mp4", "803_4.mp3"). --web-port adds the web back end of lesson review on that port
// (the recording's upload, the review list): uploads are written into the review folder, which
// the demo's web server serves at the review address. scripts/run starts it so.

#include "classserverpeer.h"
#include "democlassroom.h"
#include "demoreview.h"
#include "httppeer.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

#include <memory>

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Loopback class server for the demo"));
    parser.addHelpOption();
    const QCommandLineOption portOpt(QStringLiteral("port"), QStringLiteral("TCP port"),
                                     QStringLiteral("port"), QStringLiteral("34126"));
    const QCommandLineOption accountOpt(QStringLiteral("account"), QStringLiteral("Account"),
                                        QStringLiteral("account"));
    const QCommandLineOption passwordOpt(QStringLiteral("password"), QStringLiteral("Password"),
                                         QStringLiteral("password"));
    const QCommandLineOption userIdOpt(QStringLiteral("user-id"), QStringLiteral("User id"),
                                       QStringLiteral("id"));
    const QCommandLineOption mediaPortOpt(QStringLiteral("media-port"),
                                          QStringLiteral("RTMP port named in the login reply"),
                                          QStringLiteral("port"));
    const QCommandLineOption classroomOpt(QStringLiteral("classroom"),
                                          QStringLiteral("Students present and answering"));
    const QCommandLineOption fileUrlOpt(QStringLiteral("course-files-url"),
                                        QStringLiteral("Address of the folder of the demo course files"),
                                        QStringLiteral("url"));
    const QCommandLineOption webPortOpt(QStringLiteral("web-port"),
                                        QStringLiteral("TCP port of the lesson review's web back end"),
                                        QStringLiteral("port"));
    const QCommandLineOption reviewFolderOpt(QStringLiteral("review-folder"),
                                             QStringLiteral("Folder the uploaded recordings are written to"),
                                             QStringLiteral("folder"));
    const QCommandLineOption reviewUrlOpt(QStringLiteral("review-url"),
                                          QStringLiteral("Address the review folder is served at"),
                                          QStringLiteral("url"));
    parser.addOptions({portOpt, accountOpt, passwordOpt, userIdOpt, mediaPortOpt, classroomOpt, fileUrlOpt,
                       webPortOpt, reviewFolderOpt, reviewUrlOpt});
    parser.process(app);

    ClassServerPeer::DemoAccount account;
    if (parser.isSet(accountOpt))
        account.account = parser.value(accountOpt);
    if (parser.isSet(passwordOpt))
        account.password = parser.value(passwordOpt);
    if (parser.isSet(userIdOpt))
        account.userId = parser.value(userIdOpt);
    if (parser.isSet(mediaPortOpt))
        account.mediaPort = parser.value(mediaPortOpt);

    bool ok = false;
    const uint port = parser.value(portOpt).toUInt(&ok);
    QTextStream out(stdout);
    if (!ok || port > 65535) {
        out << "bad port: " << parser.value(portOpt) << Qt::endl;
        return 2;
    }

    ClassServerPeer peer;
    peer.installDemoScript(account);
    DemoClassroom room;
    if (parser.isSet(classroomOpt) || parser.isSet(fileUrlOpt) || parser.isSet(webPortOpt)) {
        room.filesUrl = parser.value(fileUrlOpt);
        installDemoClassroom(peer, account.userId, room);
    }
    std::unique_ptr<HttpPeer> web;
    if (parser.isSet(webPortOpt)) {
        const uint webPort = parser.value(webPortOpt).toUInt(&ok);
        if (!ok || webPort == 0 || webPort > 65535 || parser.value(reviewFolderOpt).isEmpty()) {
            out << "bad web port or no review folder" << Qt::endl;
            return 2;
        }
        web = std::make_unique<HttpPeer>(quint16(webPort));
        if (web->port() == 0) {
            out << "cannot listen on 127.0.0.1:" << webPort << Qt::endl;
            return 1;
        }
        installDemoReview(*web, peer, room, {parser.value(reviewFolderOpt), parser.value(reviewUrlOpt)});
        out << "review web back end listening on 127.0.0.1:" << web->port() << Qt::endl;
    }
    if (!peer.listen(quint16(port))) {
        out << "cannot listen on 127.0.0.1:" << port << Qt::endl;
        return 1;
    }
    out << "class server listening on 127.0.0.1:" << peer.port() << Qt::endl;

    QObject::connect(&peer, &ClassServerPeer::clientConnected, [&out] {
        out << "client connected" << Qt::endl;
    });
    QObject::connect(&peer, &ClassServerPeer::clientDisconnected, [&out] {
        out << "client disconnected" << Qt::endl;
    });
    QObject::connect(&peer, &ClassServerPeer::lineReceived, [&out](const QByteArray &raw) {
        QStringList fields = QString::fromUtf8(raw).split(QLatin1Char('\t'));
        if (fields.value(0) == QLatin1String("0") && fields.size() > 2)
            fields[2] = QStringLiteral("***");
        out << "< " << fields.join(QStringLiteral("\\t")) << Qt::endl;
    });
    return app.exec();
}
