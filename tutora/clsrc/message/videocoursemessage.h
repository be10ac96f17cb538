/*
 * A value record for a course media file's playback state, declared as a metatype so it can be
 * stored in a QVariant. A default record is a FullState message with an empty file id, time 0,
 * length 0 and not paused.
 */
#pragma once

#include <QMetaType>
#include <QString>

// State of a video or audio course file: full state on opening (0) or a change (1).
class VideoCourseMessage
{
public:
    enum VideoCourseType { FullState = 0, Change = 1 };

    VideoCourseMessage();
    virtual ~VideoCourseMessage();

    quint32 getVcmType() const { return vcmType; }
    void setVcmType(quint32 value) { vcmType = value; }
    QString getFileIdAll() const { return fileIdAll; }
    void setFileIdAll(const QString &value) { fileIdAll = value; }
    int getVideoTime() const { return videoTime; }
    void setVideoTime(int value) { videoTime = value; }
    int getVideoLength() const { return videoLength; }
    void setVideoLength(int value) { videoLength = value; }
    bool getIsPause() const { return isPause; }
    void setIsPause(bool value) { isPause = value; }

    bool operator==(const VideoCourseMessage &other) const;

private:
    // Holds a VideoCourseType value as a plain unsigned number, so any value can be set.
    quint32 vcmType = FullState;
    QString fileIdAll;
    int videoTime = 0;
    int videoLength = 0;
    bool isPause = false;
};

Q_DECLARE_METATYPE(VideoCourseMessage)
