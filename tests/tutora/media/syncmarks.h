#pragma once

#include <QString>
#include <QStringList>
#include <QVector>

#include <cmath>
#include <cstdint>
#include <limits>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/channel_layout.h>
}

// Reads the marks of a MarkWriter back from a recording or a pulled stream, decoding the file
// with the media library: where each white picture begins and where each beep begins, on the
// file's own timeline.
namespace SyncMarks {

struct Mark
{
    double pictureMs = 0;          // the first white picture
    double previousPictureMs = 0;  // the picture before it
    double soundMs = 0;            // the beep's first loud sample
    // Sound after picture (negative: the sound comes first).
    double offsetMs() const { return soundMs - pictureMs; }
};

struct Found
{
    QVector<double> pictures;      // first white picture of each mark
    QVector<double> previous;      // the picture before each of them
    QVector<double> sounds;        // first loud sample of each beep
    QString error;
};

inline double seconds(int64_t ts, AVRational base)
{
    return ts == AV_NOPTS_VALUE ? std::numeric_limits<double>::quiet_NaN() : ts * av_q2d(base);
}

// The mean brightness of a decoded picture's middle.
inline double brightness(const AVFrame *frame)
{
    const int x0 = frame->width / 4;
    const int y0 = frame->height / 4;
    double sum = 0;
    int count = 0;
    for (int y = y0; y < frame->height - y0; y += 2)
        for (int x = x0; x < frame->width - x0; x += 2, ++count)
            sum += frame->data[0][y * frame->linesize[0] + x];
    return count ? sum / count : 0;
}

inline double sampleAt(const AVFrame *frame, int i)
{
    switch (frame->format) {
    case AV_SAMPLE_FMT_FLTP:
    case AV_SAMPLE_FMT_FLT:
        return reinterpret_cast<const float *>(frame->data[0])[i];
    case AV_SAMPLE_FMT_S16P:
    case AV_SAMPLE_FMT_S16:
        return reinterpret_cast<const int16_t *>(frame->data[0])[i] / 32768.0;
    default:
        return 0;
    }
}

inline Found read(const QString &file)
{
    Found found;
    AVFormatContext *input = nullptr;
    if (avformat_open_input(&input, file.toUtf8().constData(), nullptr, nullptr) != 0) {
        found.error = QStringLiteral("cannot open ") + file;
        return found;
    }
    avformat_find_stream_info(input, nullptr);
    const int videoIndex = av_find_best_stream(input, AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
    const int audioIndex = av_find_best_stream(input, AVMEDIA_TYPE_AUDIO, -1, -1, nullptr, 0);
    AVCodecContext *decoders[2] = {nullptr, nullptr};
    const int indexes[2] = {videoIndex, audioIndex};
    for (int i = 0; i < 2; ++i) {
        if (indexes[i] < 0)
            continue;
        const AVStream *stream = input->streams[indexes[i]];
        const AVCodec *codec = avcodec_find_decoder(stream->codecpar->codec_id);
        decoders[i] = codec ? avcodec_alloc_context3(codec) : nullptr;
        if (!decoders[i] || avcodec_parameters_to_context(decoders[i], stream->codecpar) < 0
            || avcodec_open2(decoders[i], codec, nullptr) != 0) {
            avcodec_free_context(&decoders[i]);
        } else {
            decoders[i]->pkt_timebase = stream->time_base;
        }
    }
    if (!decoders[0] || !decoders[1]) {
        found.error = QStringLiteral("no picture or no sound in ") + file;
    } else {
        AVPacket *packet = av_packet_alloc();
        AVFrame *frame = av_frame_alloc();
        bool white = false;
        double lastPicture = std::numeric_limits<double>::quiet_NaN();
        double lastLoud = -1e9;
        const auto drain = [&](int which) {
            while (avcodec_receive_frame(decoders[which], frame) == 0) {
                const double at = seconds(frame->best_effort_timestamp, input->streams[indexes[which]]->time_base) * 1000;
                if (which == 0) {
                    const double level = brightness(frame);
                    if (level > 128 && !white) {
                        found.pictures << at;
                        found.previous << lastPicture;
                    }
                    white = level > 128;
                    lastPicture = at;
                } else {
                    // A beep begins at a loud sample after a long quiet (the beeps are a second apart).
                    for (int i = 0; i < frame->nb_samples; ++i) {
                        if (std::fabs(sampleAt(frame, i)) < 0.1)
                            continue;
                        const double t = at + i * 1000.0 / frame->sample_rate;
                        if (t - lastLoud > 500)
                            found.sounds << t;
                        lastLoud = t;
                    }
                }
                av_frame_unref(frame);
            }
        };
        while (av_read_frame(input, packet) >= 0) {
            const int which = packet->stream_index == videoIndex ? 0 : packet->stream_index == audioIndex ? 1 : -1;
            if (which >= 0 && avcodec_send_packet(decoders[which], packet) >= 0)
                drain(which);
            av_packet_unref(packet);
        }
        for (int which = 0; which < 2; ++which) {
            avcodec_send_packet(decoders[which], nullptr);
            drain(which);
        }
        av_frame_free(&frame);
        av_packet_free(&packet);
    }
    for (AVCodecContext *&decoder : decoders)
        avcodec_free_context(&decoder);
    avformat_close_input(&input);
    return found;
}

// Each white picture with the beep nearest to it (within half a second).
inline QVector<Mark> pair(const Found &found)
{
    QVector<Mark> marks;
    for (int i = 0; i < found.pictures.size(); ++i) {
        double best = 0;
        double bestDistance = 500;
        for (const double sound : found.sounds) {
            if (std::fabs(sound - found.pictures[i]) < bestDistance) {
                best = sound;
                bestDistance = std::fabs(sound - found.pictures[i]);
            }
        }
        if (bestDistance < 500)
            marks.append({found.pictures[i], found.previous[i], best});
    }
    return marks;
}

inline QString describe(const QVector<Mark> &marks)
{
    QStringList parts;
    for (const Mark &mark : marks)
        parts << QStringLiteral("%1 ms: %2 (pictures %3 ms apart)")
                     .arg(mark.pictureMs, 0, 'f', 0)
                     .arg(mark.offsetMs(), 0, 'f', 1)
                     .arg(mark.pictureMs - mark.previousPictureMs, 0, 'f', 0);
    return parts.join(QStringLiteral("; "));
}

// Empty when the sound of every mark is within boundMs of its picture, the picture allowed to
// come later by as much as the file's pictures are apart there (a flash between two pictures
// shows in the second); else what is out of step.
inline QString outOfStep(const QVector<Mark> &marks, double boundMs)
{
    QStringList out;
    for (const Mark &mark : marks) {
        const double interval = std::isnan(mark.previousPictureMs) ? 0 : mark.pictureMs - mark.previousPictureMs;
        if (mark.offsetMs() > boundMs || mark.offsetMs() < -boundMs - interval)
            out << QStringLiteral("at %1 ms the sound comes %2 ms after its picture (pictures %3 ms apart)")
                       .arg(mark.pictureMs, 0, 'f', 0)
                       .arg(mark.offsetMs(), 0, 'f', 1)
                       .arg(interval, 0, 'f', 0);
    }
    return out.join(QStringLiteral("; "));
}

} // namespace SyncMarks
