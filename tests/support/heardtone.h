#pragma once

// What a recording of a played steady tone tells: how long it played, how much of that was
// silent in runs long enough to be heard as drop-outs, and at what pitch it played.
#include <QByteArray>
#include <QPair>
#include <QVector>

#include <algorithm>
#include <cstdlib>
#include <cstring>

struct HeardTone
{
    double playedSeconds = 0; // from the first loud sample to the last
    double lostSeconds = 0;   // silent runs of at least the given length inside that stretch
    int silentRuns = 0;
    double longestRunMs = 0;
    QVector<QPair<double, double>> runs; // each run's start (s into the stretch) and length (ms)
    double medianHz = 0;      // of the one-second windows without a silent run
    double lowestHz = 0;
    double highestHz = 0;
    int windows = 0;
};

// The pitch (Hz) of the samples [from, to) from their rising zero crossings, placed between
// samples; -1 when a run of more than longestQuiet samples at most quietLevel from zero (a
// drop-out: a tone crosses zero in a few) or too few periods leave no steady tone to measure.
inline double steadyPitch(const qint16 *s, int from, int to, int rate, int quietLevel, int longestQuiet)
{
    double firstCrossing = -1;
    double lastCrossing = -1;
    int periods = 0;
    int quiet = 0;
    for (int i = from + 1; i < to; ++i) {
        quiet = std::abs(int(s[i])) > quietLevel ? 0 : quiet + 1;
        if (quiet > longestQuiet)
            return -1;
        if (s[i - 1] < 0 && s[i] >= 0) {
            const double at = i - 1 + double(-s[i - 1]) / (s[i] - s[i - 1]);
            if (firstCrossing < 0)
                firstCrossing = at;
            else
                ++periods;
            lastCrossing = at;
        }
    }
    return periods >= 4 ? periods * double(rate) / (lastCrossing - firstCrossing) : -1;
}

// samples: 16-bit mono at the given rate. A sample at most quietLevel from zero is silent; a
// tone crosses zero in a few such samples, a drop-out lasts far longer than shortestRunMs.
inline HeardTone hearTone(const QByteArray &samples, int rate, double shortestRunMs, int quietLevel = 300)
{
    HeardTone heard;
    const int count = samples.size() / 2;
    QVector<qint16> s(count);
    std::memcpy(s.data(), samples.constData(), size_t(count) * 2);
    auto loud = [&](int i) { return std::abs(int(s[i])) > quietLevel; };
    int first = 0;
    while (first < count && !loud(first))
        ++first;
    int last = count - 1;
    while (last > first && !loud(last))
        --last;
    if (first >= count)
        return heard;
    heard.playedSeconds = double(last - first + 1) / rate;
    int run = 0;
    for (int i = first; i <= last; ++i) {
        if (!loud(i)) {
            ++run;
            continue;
        }
        const double ms = run * 1000.0 / rate;
        if (ms >= shortestRunMs) {
            ++heard.silentRuns;
            heard.lostSeconds += ms / 1000;
            heard.longestRunMs = std::max(heard.longestRunMs, ms);
            heard.runs.append({double(i - run - first) / rate, ms});
        }
        run = 0;
    }
    // The pitch of each one-second window without a silent run in it.
    QVector<double> hz;
    for (int w = first; w + rate <= last; w += rate) {
        const double pitch = steadyPitch(s.constData(), w, w + rate, rate, quietLevel, rate / 200);
        if (pitch > 0)
            hz << pitch;
    }
    if (!hz.isEmpty()) {
        std::sort(hz.begin(), hz.end());
        heard.medianHz = hz.at(hz.size() / 2);
        heard.lowestHz = hz.first();
        heard.highestHz = hz.last();
        heard.windows = hz.size();
    }
    return heard;
}
