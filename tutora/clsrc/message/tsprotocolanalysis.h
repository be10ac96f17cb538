#pragma once

#include <QPoint>
#include <QString>

class ChatMessage;
class CtrlMessage;
class DeviceMessage;
class DrawControl;
class DrawSignal;
class PPtMessage;
class StreamMediaMessage;
class VideoCourseMessage;

// The '$'-separated packets that travel inside the class server's forward lines.
// Readers fill the record they are given and say whether the packet was well formed;
// writers fill the text they are given and say whether the record could be written.
// Every refusal is logged as a warning with the offending packet or value.
class TSProtocolAnalysis
{
public:
    enum TSType : int {
        TSError = -1,
        TSPPt = 0,
        TSChat = 1,
        TSCtrl = 2,
        TSStreamMedia = 3,
        TSDevice = 4,
        TSVideoCourse = 5
    };

    // Field 0 of the packet; TSError when it is not a number.
    static TSType readDataPacketType(const QString &packet);

    static bool readPPtMessage(const QString &packet, PPtMessage &message);
    static bool readChatMessage(const QString &packet, ChatMessage &message);
    static bool readCtrlMessage(const QString &packet, CtrlMessage &message);
    static bool readStreamMediaMessage(const QString &packet, StreamMediaMessage &message);
    static bool readDeviceMessage(const QString &packet, DeviceMessage &message);
    static bool readVideoCourseMessage(const QString &packet, VideoCourseMessage &message);

    static bool sendPPtMessage(const PPtMessage &message, QString &packet);
    static bool sendChatMessage(const ChatMessage &message, QString &packet);
    static bool sendCtrlMessage(const CtrlMessage &message, QString &packet);
    static bool sendStreamMediaMessage(const StreamMediaMessage &message, QString &packet);
    static bool sendDeviceMessage(const DeviceMessage &message, QString &packet);
    static bool sendVideoCourseMessage(const VideoCourseMessage &message, QString &packet);

    // PPt body by the message's kind; toPPtMessage uses the kind already set on the record.
    static bool fromPPtMessage(const PPtMessage &message, QString &body);
    static bool toPPtMessage(PPtMessage &message, const QString &body);
    // Stroke text: key:value items joined by ';'.
    static bool fromDrawSignal(const DrawSignal &signal, QString &text);
    static bool toDrawSignal(DrawSignal &signal, const QString &text);
    // Position text: fileId:pageId:stepId:pageCount.
    static bool fromDrawControl(const DrawControl &control, QString &text);
    static bool toDrawControl(DrawControl &control, const QString &text);
    // Scroll point: x:y.
    static bool fromPoint(const QPoint &point, QString &text);
    static bool toPoint(QPoint &point, const QString &text);
    // Base64 of the UTF-8 bytes with the URL- and file-name-safe alphabet, padding kept.
    static bool toBase64(const QString &text, QString &coded);
    static bool fromBase64(const QString &coded, QString &text);
};
