/*
 * Screens text and URLs before they are opened or used as a host: only http or https addresses
 * that have a host pass. Host names are checked either as an IP literal or as dot-separated ASCII
 * labels.
 */
#include "utils/weburl.h"

#include <QDebug>
#include <QDesktopServices>
#include <QHostAddress>

bool WebUrl::isWeb(const QUrl &url)
{
    if (!url.isValid() || url.host().isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https");
}

QUrl WebUrl::webAddress(const QString &text)
{
    // Strict mode refuses what tolerant parsing would repair, so a malformed address yields an
    // empty QUrl.
    const QUrl url(text.trimmed(), QUrl::StrictMode);
    return isWeb(url) ? url : QUrl();
}

bool WebUrl::open(const QUrl &url)
{
    if (!isWeb(url)) {
        qWarning() << "not a web address, not opened! scheme:" << url.scheme();
        return false;
    }
    return QDesktopServices::openUrl(url);
}

bool HostName::isValid(const QString &host)
{
    if (host.isEmpty() || host.size() > 253)
        return false;
    QHostAddress address;
    if (address.setAddress(host))
        return !host.contains(QLatin1Char('%'));  // no scope id either
    // Example: "example.com." splits into "example", "com" and an empty last label, which passes;
    // "." gives two empty labels and fails on the first.
    const QStringList labels = host.split(QLatin1Char('.'));
    for (int i = 0; i < labels.size(); ++i) {
        const QString &label = labels.at(i);
        // A single trailing dot (the root) is allowed.
        if (label.isEmpty() && i == labels.size() - 1 && i > 0)
            continue;
        if (label.isEmpty() || label.size() > 63)
            return false;
        if (label.startsWith(QLatin1Char('-')) || label.endsWith(QLatin1Char('-')))
            return false;
        // Letters outside ASCII are refused, so an internationalised name passes only in its
        // ASCII-compatible form.
        for (const QChar c : label) {
            const ushort u = c.unicode();
            const bool ok = (u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9')
                            || u == '-';
            if (!ok)
                return false;
        }
    }
    return true;
}
