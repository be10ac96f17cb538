#pragma once

#include <QMetaType>
#include <QString>

// A control message of the tablet link: how a tablet asks for the teacher's identity, logs in
// and keeps its connection alive. Only the keys of its type travel on the wire.
class PPCtrlMessage
{
public:
    enum PPCtrlMessageType {
        LoginReq = 0,  // tablet: "hb"
        LoginMsg = 1,  // client: "ui", "mi", "un"
        LoginPwd = 2,  // tablet: "mi", "pwd"
        LoginSuc = 3,  // client: "mi", "hb"
        HeartBeat = 4, // tablet, and the client's answer: "mi", "hb"
        LoginRep = 5   // client: "ui", "mi", "un"
    };

    PPCtrlMessage();
    explicit PPCtrlMessage(int ppcmType);
    PPCtrlMessage(const PPCtrlMessage &other) = default;
    PPCtrlMessage &operator=(const PPCtrlMessage &other) = default;
    virtual ~PPCtrlMessage();

    // False for a default-built message until a type is set.
    bool isValid() const { return valid; }
    int getPpcmType() const { return ppcmType; }
    void setPpcmType(int value)
    {
        ppcmType = value;
        valid = true;
    }

    QString getUserId() const { return userId; }
    void setUserId(const QString &value) { userId = value; }
    QString getUserName() const { return userName; }
    void setUserName(const QString &value) { userName = value; }
    QString getMachineId() const { return machineId; }
    void setMachineId(const QString &value) { machineId = value; }
    QString getPassword() const { return password; }
    void setPassword(const QString &value) { password = value; }
    QString getHeartBeat() const { return heartBeat; }
    void setHeartBeat(const QString &value) { heartBeat = value; }

private:
    bool valid = false;
    int ppcmType = -1;
    QString userId;
    QString userName;
    QString machineId;
    QString password;
    QString heartBeat;
};

Q_DECLARE_METATYPE(PPCtrlMessage)
