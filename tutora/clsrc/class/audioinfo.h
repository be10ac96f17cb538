#pragma once

#include <QAudioFormat>
#include <QIODevice>

// A write-only device that measures the peak amplitude of the PCM data written to it. The
// level (0.0 to 1.0) is the largest sample magnitude of the last written block divided by the
// format's full scale; formats it cannot measure leave the level unchanged.
class AudioInfo : public QIODevice
{
    Q_OBJECT
    Q_DISABLE_COPY(AudioInfo)

public:
    AudioInfo(const QAudioFormat &format, QObject *parent = nullptr);

    void start();
    double level() const { return m_level; }
    quint32 maximumAmplitude() const { return m_maxAmplitude; }

signals:
    void update();

protected:
    qint64 readData(char *data, qint64 maxlen) override;
    qint64 writeData(const char *data, qint64 len) override;

private:
    quint32 sampleMagnitude(const uchar *sample) const;

    const QAudioFormat m_format;
    quint32 m_maxAmplitude = 0;
    int m_sampleSize = 0;
    int m_sampleType = 0;
    int m_byteOrder = 0;
    double m_level = 0.0;
};
