// Arbitrary bytes from the class server through the line splitter and the dispatcher.
// The bytes of all inputs form one stream, as on a long-lived link, so lines may span inputs.

#include "socketclientmanager.h"
#include "utils/globalvalues.h"
#include "utils/socketclient.h"

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

SocketClientManager *manager = nullptr;
QByteArray buffer;
int scanned = 0;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    qInstallMessageHandler(quiet);
    manager = new SocketClientManager(GlobalEnum::Teacher);
    // The socket stays idle: nothing the dispatcher asks of it is carried out.
    QObject::disconnect(manager, nullptr, nullptr, nullptr);
    g_userId = QStringLiteral("u1");
    // Forwarded classroom traffic is dispatched only while a board is shown.
    g_boardShown = true;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    buffer.append(reinterpret_cast<const char *>(data), int(size));
    QStringList lines;
    SocketClient::takeLines(buffer, scanned, lines);
    for (const QString &line : qAsConst(lines))
        manager->readMessageIn(line);
    // Replies overwrite the login state; keep the heartbeat's user id stable between inputs.
    g_userId = QStringLiteral("u1");
    return 0;
}
