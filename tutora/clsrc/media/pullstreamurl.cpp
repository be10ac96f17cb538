/*
 * Builds and takes apart the pull address of a participant's stream. build checks the stream id
 * and formats the address with its trailing options. parse splits such an address into the part
 * handed to the demuxer and the live and timeout options.
 */
#include "media/pullstreamurl.h"

#include "utils/globalvalues.h"

#include <QDebug>
#include <QStringList>

bool PullStreamUrl::isValidStreamId(const QString &streamId)
{
    if (streamId.isEmpty())
        return false;
    // Blanks and '/', '?', '&' and '#' are refused because they would break the path, or the
    // blank-separated options that parse reads.
    for (const QChar c : streamId) {
        if (c.isSpace() || c.category() == QChar::Other_Control || c == QLatin1Char('/')
            || c == QLatin1Char('?') || c == QLatin1Char('&') || c == QLatin1Char('#'))
            return false;
    }
    return true;
}

QString PullStreamUrl::build(const QString &streamId)
{
    if (!isValidStreamId(streamId)) {
        qWarning() << "the pull stream id is invalid error! streamId:" << streamId;
        return QString();
    }
    return QStringLiteral("rtmp://%1:%2/live/%3 live=1 timeout=7").arg(g_mediaHost).arg(g_mediaPort).arg(streamId);
}

PullStreamUrl PullStreamUrl::parse(const QString &url)
{
    PullStreamUrl parsed;
    const QString trimmed = url.trimmed();
    const int blank = trimmed.indexOf(QLatin1Char(' '));
    parsed.openUrl = blank < 0 ? trimmed : trimmed.left(blank);
    if (blank < 0)
        return parsed;
    // A key without '=' gets an empty value, and a later repeat of a key overrides an earlier one.
    const QStringList options = trimmed.mid(blank + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts);
    for (const QString &option : options) {
        const int equals = option.indexOf(QLatin1Char('='));
        const QString key = option.left(equals).toLower();
        const QString value = equals < 0 ? QString() : option.mid(equals + 1);
        if (key == QLatin1String("live")) {
            parsed.live = value == QLatin1String("1") || value.compare(QLatin1String("true"), Qt::CaseInsensitive) == 0;
        } else if (key == QLatin1String("timeout")) {
            bool ok = false;
            const int seconds = value.toInt(&ok);
            // Example: timeout=7 gives 7000 ms; 0, negative values, values over 3600 and
            // non-numbers all give 0.
            parsed.timeoutMs = ok && seconds > 0 && seconds <= 3600 ? seconds * 1000 : 0;
        }
    }
    return parsed;
}
