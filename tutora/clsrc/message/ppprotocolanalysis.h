#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QPoint>
#include <QString>
#include <QStringList>

class DrawSignal;
class PPCtrlMessage;
class PPtMessage;

// The tablet link's payload: a kind byte, a sub-type byte and a UTF-8 JSON object whose values
// are all strings. Turns payloads into PPCtrlMessage / PPtMessage and back; no state.
// Payloads carry the tablet's password, so nothing here logs a payload or a document.
class PPProtocolAnalysis
{
public:
    enum PPType {
        PPCtrl = 1,
        PPt = 2,
        PPError = 4 // an empty payload; never sent
    };

    // Limits on numbers from the tablet that the course area turns into positions and sizes.
    // Stroke points must survive the point packing of DrawSignal.
    static constexpr int kStrokeCoordMin = -5000;
    static constexpr int kStrokeCoordMax = 4999;
    static constexpr int kScrollCoordLimit = 100000;
    static constexpr quint32 kPageLimit = 100000;
    // Zoom in percent: 0 means "fit"; the largest zoom the course tool bar offers is 400.
    static constexpr int kRateMin = 0;
    static constexpr int kRateMax = 400;
    static constexpr int kPenWidthMax = 1000;
    // A machine id received from a tablet is logged no longer than this.
    static constexpr int kLoggedIdLength = 64;

    static PPType readDataPacketType(const QByteArray &msg);
    static bool readPPCtrlMessage(PPCtrlMessage &ppcm, const QByteArray &msg);
    static bool readPPtMessage(PPtMessage &ppm, const QByteArray &msg);
    static bool sendPPCtrlMessage(const PPCtrlMessage &ppcm, QByteArray &msg);
    static bool sendPPtMessage(const PPtMessage &ppm, QByteArray &msg);

    static bool toPPCtrlMessage(PPCtrlMessage &ppcm, const QByteArray &json);
    static bool toPPtMessage(PPtMessage &ppm, const QByteArray &json);
    static bool fromPPCtrlMessage(const PPCtrlMessage &ppcm, QByteArray &json);
    static bool fromPPtMeesage(const PPtMessage &ppm, QByteArray &json);

    static bool toDrawSignal(const QJsonObject &qjo, PPtMessage &ppm);
    static bool fromDrawSignal(QJsonObject &qjo, const PPtMessage &ppm);
    static bool toTempPoint(quint32 count, const QJsonObject &qjo, DrawSignal &ds);
    static void fromTempPoint(QJsonObject &qjo, const DrawSignal &ds);
    static bool toPoint(QPoint &point, const QString &text);
    static void fromPoint(const QPoint &point, QString &text);
    static bool fromJsonObject(const QJsonObject &qjo, const QStringList &keys,
                               QStringList &values);
    static bool toJsonObject(QJsonObject &qjo, const QStringList &keys,
                             const QStringList &values);

private:
    static bool readObject(const QByteArray &json, QJsonObject &qjo);
    static bool toStrokePoint(QPoint &point, const QString &text, const char *key);
    static bool toPage(quint32 &page, const QString &text, const char *key);
};
