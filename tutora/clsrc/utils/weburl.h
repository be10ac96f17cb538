#pragma once

#include <QString>
#include <QUrl>

// Addresses that come from outside (web-API replies, notices) are opened or fetched only when
// they are plain web addresses: http or https with a host. Every caller goes through here.
namespace WebUrl {

// A valid http or https URL with a non-empty host.
bool isWeb(const QUrl &url);
// The text as a web address, or an empty QUrl when it is not one.
QUrl webAddress(const QString &text);
// Hands a web address to the desktop's browser; anything else is refused with a warning that
// names the scheme only. True when it was handed on.
bool open(const QUrl &url);

} // namespace WebUrl

// Host names and addresses as the endpoint table holds them: a dotted or IPv6 address, or a
// DNS name of letters, digits and hyphens (labels of 1-63 characters, at most 253 in all);
// never a scheme, port, path or space.
namespace HostName {

bool isValid(const QString &host);

} // namespace HostName
