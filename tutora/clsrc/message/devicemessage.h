/*
 * A value type for one device check, declared as a Qt meta-type so it can be held in a QVariant.
 */
#pragma once

#include <QMetaType>
#include <QString>

// A device check between lecturer and student: request (0) or personal answer (1).
class DeviceMessage
{
public:
    enum DeviceMessageType { Request = 0, Answer = 1 };

    DeviceMessage();
    virtual ~DeviceMessage();

    int getType() const { return type; }
    void setType(int value) { type = value; }
    QString getUserId() const { return userId; }
    void setUserId(const QString &value) { userId = value; }
    QString getMicrophoneCount() const { return microphoneCount; }
    void setMicrophoneCount(const QString &value) { microphoneCount = value; }
    QString getCameraCount() const { return cameraCount; }
    void setCameraCount(const QString &value) { cameraCount = value; }

    bool operator==(const DeviceMessage &other) const;

private:
    // A plain int, so any value passes the setter; a new message starts as a request.
    int type = Request;
    QString userId;
    // Counts travel as text, so equality compares the strings exactly as sent.
    QString microphoneCount;
    QString cameraCount;
};

Q_DECLARE_METATYPE(DeviceMessage)
