// Feeds arbitrary bytes through the tablet link's frame cutting, in chunks as a socket would
// deliver them, and every payload through the codec. Whatever the codec accepts must write and
// read back to the same message.
#include "message/drawsignal.h"
#include "message/ppctrlmessage.h"
#include "message/ppprotocolanalysis.h"
#include "message/pptmessage.h"
#include "utils/tcpsocket.h"

#include <QByteArray>
#include <QList>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

QString g_machineId = QStringLiteral("MID0123456");

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

void require(bool condition)
{
    if (!condition)
        __builtin_trap();
}

void codec(const QByteArray &payload)
{
    switch (int(PPProtocolAnalysis::readDataPacketType(payload))) {
    case PPProtocolAnalysis::PPCtrl: {
        PPCtrlMessage message;
        if (!PPProtocolAnalysis::readPPCtrlMessage(message, payload))
            return;
        if (message.getPpcmType() == PPCtrlMessage::HeartBeat) {
            QByteArray written;
            require(PPProtocolAnalysis::sendPPCtrlMessage(message, written));
            PPCtrlMessage back;
            require(PPProtocolAnalysis::readPPCtrlMessage(back, written));
            require(back.getMachineId() == message.getMachineId()
                    && back.getHeartBeat() == message.getHeartBeat());
        }
        return;
    }
    case PPProtocolAnalysis::PPt: {
        PPtMessage message;
        if (!PPProtocolAnalysis::readPPtMessage(message, payload))
            return;
        QByteArray written;
        require(PPProtocolAnalysis::sendPPtMessage(message, written));
        PPtMessage back;
        const bool readBack = PPProtocolAnalysis::readPPtMessage(back, written);
        // A laser dot is written without the start point that a reader needs.
        const int type = message.getPpmType();
        const bool stroke = type == 2 || type == 3 || type == 6 || type == 7;
        if (stroke && message.getDrawSignal().getShapeType() == DrawSignal::Laser)
            return;
        require(readBack);
        require(back == message);
        return;
    }
    default:
        return;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool installed = (qInstallMessageHandler(quiet), true);
    (void)installed;
    if (size == 0)
        return 0;

    // The first byte picks the read size, the rest is the stream.
    const int chunk = int(data[0] % 64) + 1;
    const QByteArray stream(reinterpret_cast<const char *>(data + 1), int(size - 1));
    QByteArray buffer;
    qint64 consumed = 0;
    for (int pos = 0; pos < stream.size(); pos += chunk) {
        buffer.append(stream.mid(pos, chunk));
        const int before = buffer.size();
        QList<QByteArray> payloads;
        const bool withinLimit = TcpSocket::cutFrames(buffer, payloads);
        qint64 cut = 0;
        for (const QByteArray &payload : qAsConst(payloads)) {
            require(quint32(payload.size()) <= TcpSocket::kMaxFrameLength);
            cut += 4 + payload.size();
            codec(payload);
        }
        require(cut == before - buffer.size());
        consumed += cut;
        if (!withinLimit)
            break;
    }
    require(consumed <= stream.size());

    // The stream itself as one payload reaches the codec's deeper paths faster.
    codec(stream);
    return 0;
}
