// Packets encoded and decoded per second by the class-server packet codec, for a whiteboard
// stroke of 200 points and for a chat message. The reference is a bare split of the same
// packet at every separator, the least work any reader of the format has to do.
#include "../benchline.h"

#include "message/chatmessage.h"
#include "message/pptmessage.h"
#include "message/tsprotocolanalysis.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTextStream>
#include <QtMath>

#include <functional>

namespace {

// Runs the step repeatedly for about the given time and returns calls per second.
double rate(const std::function<void()> &step, qint64 budgetMs = 700)
{
    // 200 untimed warm-up calls before the clock starts.
    for (int i = 0; i < 200; ++i)
        step();
    QElapsedTimer timer;
    timer.start();
    qint64 calls = 0;
    // The clock is checked only every 200 calls, so the run can overshoot the budget by up to one
    // batch; the rate is calls times 1000 over the elapsed milliseconds, for example 140000 calls
    // in 700 ms gives 200000 per second.
    while (timer.elapsed() < budgetMs) {
        for (int i = 0; i < 200; ++i)
            step();
        calls += 200;
    }
    return double(calls) * 1000.0 / double(timer.nsecsElapsed() / 1000000.0);
}

// Each step adds a result here; because the variable is volatile, the measured work cannot be
// dropped as unused.
volatile int g_sink = 0;

void report(QTextStream &out, const QString &name, const QString &packet,
            const std::function<void()> &encode, const std::function<void()> &decode)
{
    const double enc = rate(encode);
    const double dec = rate(decode);
    // The reference splits at '$', then each field at ';', then each item at ':', counting the
    // pieces.
    const double ref = rate([&] {
        int n = 0;
        for (const QStringRef &field : packet.splitRef(QLatin1Char('$')))
            for (const QStringRef &item : field.split(QLatin1Char(';')))
                n += item.split(QLatin1Char(':')).size();
        g_sink = g_sink + n;
    });
    out << name << " (" << packet.size() << " characters)\n";
    out << QStringLiteral("  encode: %1 packets/s\n").arg(enc, 0, 'f', 0);
    out << QStringLiteral("  decode: %1 packets/s\n").arg(dec, 0, 'f', 0);
    out << QStringLiteral("  reference split: %1 packets/s (decode/reference = %2)\n")
               .arg(ref, 0, 'f', 0)
               .arg(dec / ref, 0, 'f', 2);
    out.flush();
    // Encode has no reference, so it passes ratio 0; the decode ratio is reference over decode,
    // the inverse of the printed decode/reference figure: 300000 against 100000 gives 3.0.
    benchLine(name + QStringLiteral(" encode"), benchFigure(enc, "packets/s", 0), QString(), 0, QString());
    benchLine(name + QStringLiteral(" decode"), benchFigure(dec, "packets/s", 0),
              benchFigure(ref, "packets/s", 0), ref / dec, QString());
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);

    // The x values run from -700 in steps of 7, so i = 199 gives 693, the end point set below; y
    // is a sine of amplitude 300.
    PPtMessage stroke(PPtMessage::boardOnline);
    DrawControl position;
    position.setFileId(QStringLiteral("board"));
    stroke.setDrawControl(position);
    DrawSignal &signal = stroke.getDrawSignal();
    signal.setId(1234);
    signal.setShapeType(DrawSignal::Irreg);
    for (int i = 0; i < 200; ++i)
        signal.appendPoint(QPoint(i * 7 - 700, int(300 * qSin(i / 10.0))));
    signal.setStartPoint(QPoint(-700, 0));
    signal.setEndPoint(QPoint(693, 0));
    // Encoded once up front, so every decode call reads the same fixed packet and its length can
    // be reported.
    QString strokePacket;
    TSProtocolAnalysis::sendPPtMessage(stroke, strokePacket);

    ChatMessage chat;
    chat.setCmType(ChatMessage::Class);
    chat.setFromId(QStringLiteral("10086"));
    chat.setToId(QStringLiteral("class-42"));
    chat.setSendTime(QDateTime::currentDateTime());
    // Non-ASCII content, so the codec handles multibyte characters in the timed runs.
    chat.setContent(QStringLiteral("同学们好，请翻到第三页，看一下例题 2。"));
    QString chatPacket;
    TSProtocolAnalysis::sendChatMessage(chat, chatPacket);

    report(out, QStringLiteral("whiteboard stroke, 200 points"), strokePacket,
           [&] {
               QString packet;
               TSProtocolAnalysis::sendPPtMessage(stroke, packet);
               g_sink = g_sink + packet.size();
           },
           [&] {
               // A fresh message for each decode, so no points pile up from earlier calls.
               PPtMessage back;
               TSProtocolAnalysis::readPPtMessage(strokePacket, back);
               g_sink = g_sink + back.getDrawSignal().getPoints().size();
           });
    report(out, QStringLiteral("chat message"), chatPacket,
           [&] {
               QString packet;
               TSProtocolAnalysis::sendChatMessage(chat, packet);
               g_sink = g_sink + packet.size();
           },
           [&] {
               ChatMessage back;
               TSProtocolAnalysis::readChatMessage(chatPacket, back);
               g_sink = g_sink + back.getContent().size();
           });
    return 0;
}
