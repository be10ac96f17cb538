#pragma once

#include <QString>
#include <QUrl>

// Addresses that come from outside (web-API replies, notices) are opened or fetched only when
// they are http or https; anything else (file://, screen://, v4l2://, a bare path) counts as no
// address at all.
namespace WebUrl {

bool isWebAddress(const QUrl &url);
// The address, or an empty QUrl when the text is not an http or https address with a host.
QUrl webAddress(const QString &text);

} // namespace WebUrl
