/*
 * Reads one banner from the banner server's JSON and compares banners field by field. The banner
 * view parses both the downloaded reply and the cached JSON file with parse, keeps a banner only
 * when isValid, and uses != to tell a new banner from the cached one.
 */
#include "login/bannerjson.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

// Copies the three banner fields only; the QObject parent and identity of the target stay as they
// are.
BannerJson &BannerJson::operator=(const BannerJson &other)
{
    m_id = other.m_id;
    m_image = other.m_image;
    m_link = other.m_link;
    return *this;
}

void BannerJson::parse(const QByteArray &bytes)
{
    QJsonParseError error{};
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    // A parse error, or a top-level array, leaves all three fields as they were, so a fresh banner
    // stays invalid with id -1.
    if (document.isNull() || error.error != QJsonParseError::NoError || !document.isObject())
        return;
    const QJsonValue result = document.object().value(QStringLiteral("result"));
    if (!result.isArray())
        return;
    // On an empty array at(0) gives an undefined value, which fails the object check below.
    const QJsonValue first = result.toArray().at(0);
    if (!first.isObject())
        return;
    const QJsonObject banner = first.toObject();
    const QJsonValue id = banner.value(QStringLiteral("id"));
    if (id.isDouble())
        m_id = id.toInt(0);
    const QJsonValue image = banner.value(QStringLiteral("img"));
    if (image.isString())
        m_image = image.toString();
    const QJsonValue link = banner.value(QStringLiteral("link"));
    if (link.isString())
        m_link = link.toString();
}

bool BannerJson::isValid() const
{
    return m_id != -1 && !m_image.isEmpty() && !m_link.isEmpty();
}

bool BannerJson::operator!=(const BannerJson &other) const
{
    return !(m_id == other.m_id && m_image == other.m_image && m_link == other.m_link);
}
