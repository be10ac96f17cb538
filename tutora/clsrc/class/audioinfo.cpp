/*
 * Measures the peak level of PCM audio written to the device. The constructor derives the
 * full-scale amplitude from the format's sample size and type. writeData walks every complete
 * frame, takes each channel's magnitude through sampleMagnitude, clamps the peak to full scale,
 * stores the ratio and emits update. Formats with a full scale of 0 skip the measurement, but they
 * still accept the whole block and emit update. Reading yields nothing, and start opens the device
 * write-only, which writing requires.
 */
#include "class/audioinfo.h"

#include <QtEndian>

#include <cmath>
#include <limits>

AudioInfo::AudioInfo(const QAudioFormat &format, QObject *parent)
    : QIODevice(parent), m_format(format), m_sampleSize(format.sampleSize()),
      m_sampleType(int(format.sampleType())), m_byteOrder(int(format.byteOrder()))
{
    // Sets full scale per sample width and type. Any other combination leaves m_maxAmplitude at 0,
    // which disables measuring in writeData. Float takes the signed 32-bit scale because
    // sampleMagnitude multiplies float samples by 2^31.
    switch (m_sampleSize) {
    case 8:
        m_maxAmplitude = m_sampleType == QAudioFormat::UnSignedInt ? 255
                         : m_sampleType == QAudioFormat::SignedInt ? 127 : 0;
        break;
    case 16:
        m_maxAmplitude = m_sampleType == QAudioFormat::UnSignedInt ? 65535
                         : m_sampleType == QAudioFormat::SignedInt ? 32767 : 0;
        break;
    case 32:
        m_maxAmplitude = m_sampleType == QAudioFormat::UnSignedInt ? 4294967295U
                         : m_sampleType == QAudioFormat::SignedInt || m_sampleType == QAudioFormat::Float
                             ? 2147483647U : 0;
        break;
    default:
        break;
    }
}

void AudioInfo::start()
{
    open(QIODevice::WriteOnly);
}

qint64 AudioInfo::readData(char *, qint64)
{
    return 0;
}

quint32 AudioInfo::sampleMagnitude(const uchar *sample) const
{
    const bool little = m_byteOrder == QAudioFormat::LittleEndian;
    switch (m_sampleSize) {
    case 8:
        if (m_sampleType == QAudioFormat::UnSignedInt)
            return *sample;
        if (m_sampleType == QAudioFormat::SignedInt)
            return quint32(std::abs(int(qint8(*sample)))); // -128 gives 128, above full scale
        return 0;
    case 16: {
        const quint16 raw = little ? qFromLittleEndian<quint16>(sample) : qFromBigEndian<quint16>(sample);
        if (m_sampleType == QAudioFormat::UnSignedInt)
            return raw;
        if (m_sampleType == QAudioFormat::SignedInt)
            return quint32(std::abs(int(qint16(raw))));
        return 0;
    }
    case 32: {
        const quint32 raw = little ? qFromLittleEndian<quint32>(sample) : qFromBigEndian<quint32>(sample);
        if (m_sampleType == QAudioFormat::UnSignedInt)
            return raw;
        if (m_sampleType == QAudioFormat::SignedInt) {
            const qint64 value = qint32(raw);
            return quint32(value < 0 ? -value : value); // the most negative value fits unsigned
        }
        if (m_sampleType == QAudioFormat::Float) {
            float value;
            memcpy(&value, &raw, sizeof value);
            // Samples beyond the unsigned range (magnitude 2 and more) count as full scale.
            const double magnitude = std::fabs(double(value)) * 2147483648.0;
            if (std::isnan(magnitude))
                return 0;
            if (magnitude >= double(std::numeric_limits<quint32>::max()))
                return std::numeric_limits<quint32>::max();
            return quint32(magnitude);
        }
        return 0;
    }
    default:
        return 0;
    }
}

qint64 AudioInfo::writeData(const char *data, qint64 len)
{
    if (m_maxAmplitude != 0) {
        const int channelBytes = m_sampleSize / 8;
        const int frameBytes = channelBytes * m_format.channelCount();
        // Example: 16-bit stereo gives channelBytes 2 and frameBytes 4, so a 10-byte block is read
        // as 2 frames and its last 2 bytes are skipped.
        const qint64 frames = frameBytes > 0 ? len / frameBytes : 0; // a partial frame is ignored
        const auto *pos = reinterpret_cast<const uchar *>(data);
        quint32 peak = 0;
        for (qint64 i = 0; i < frames; ++i) {
            for (int channel = 0; channel < m_format.channelCount(); ++channel) {
                peak = qMax(peak, sampleMagnitude(pos));
                pos += channelBytes;
            }
        }
        // Clamping keeps the level at or below 1.0 when a sample exceeds full scale. For example,
        // signed 8-bit -128 gives 128 against a full scale of 127.
        peak = qMin(peak, m_maxAmplitude);
        m_level = double(peak) / m_maxAmplitude;
    }
    emit update();
    // The whole length is reported as written, partial frame included, so the writer never sees a
    // short write.
    return len;
}
