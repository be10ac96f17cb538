// Feeds arbitrary packets to every reader of the class-server packet codec. Whatever a reader
// accepts and its writer can write must read back and write again to the same text.
#include "message/chatmessage.h"
#include "message/ctrlmessage.h"
#include "message/devicemessage.h"
#include "message/pptmessage.h"
#include "message/streammediamessage.h"
#include "message/tsprotocolanalysis.h"
#include "message/videocoursemessage.h"

#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

template <typename Record>
void check(const QString &packet, bool (*reader)(const QString &, Record &),
           bool (*writer)(const Record &, QString &))
{
    Record first;
    if (!reader(packet, first))
        return;
    QString written;
    if (!writer(first, written))
        return;
    Record second;
    if (!reader(written, second))
        __builtin_trap();
    QString again;
    if (!writer(second, again) || again != written)
        __builtin_trap();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool installed = (qInstallMessageHandler(quiet), true);
    (void)installed;
    const QString packet = QString::fromUtf8(reinterpret_cast<const char *>(data), int(size));

    TSProtocolAnalysis::readDataPacketType(packet);
    check<PPtMessage>(packet, &TSProtocolAnalysis::readPPtMessage,
                      &TSProtocolAnalysis::sendPPtMessage);
    check<ChatMessage>(packet, &TSProtocolAnalysis::readChatMessage,
                       &TSProtocolAnalysis::sendChatMessage);
    check<CtrlMessage>(packet, &TSProtocolAnalysis::readCtrlMessage,
                       &TSProtocolAnalysis::sendCtrlMessage);
    check<StreamMediaMessage>(packet, &TSProtocolAnalysis::readStreamMediaMessage,
                              &TSProtocolAnalysis::sendStreamMediaMessage);
    check<DeviceMessage>(packet, &TSProtocolAnalysis::readDeviceMessage,
                         &TSProtocolAnalysis::sendDeviceMessage);
    check<VideoCourseMessage>(packet, &TSProtocolAnalysis::readVideoCourseMessage,
                              &TSProtocolAnalysis::sendVideoCourseMessage);

    // The stroke text alone, as the tablet path also hands it over.
    DrawSignal signal;
    TSProtocolAnalysis::toDrawSignal(signal, packet);
    return 0;
}
