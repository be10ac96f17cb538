#pragma once

#include "login/basejson.h"

#include <QString>

// One banner of the banner list: its number (which names the cache files), its picture and the
// page a click opens.
class BannerJson : public BaseJson
{
    Q_OBJECT
    Q_PROPERTY(int id READ id WRITE setId)
    Q_PROPERTY(QString image READ image WRITE setImage)
    Q_PROPERTY(QString link READ link WRITE setLink)

public:
    explicit BannerJson(QObject *parent = nullptr) : BaseJson(parent) {}
    BannerJson(const BannerJson &other) : BaseJson(nullptr) { *this = other; }
    BannerJson &operator=(const BannerJson &other);

    // Element 0 of the array "result": "id" (a number), "img" and "link" (strings).
    void parse(const QByteArray &bytes) override;
    bool isValid() const;
    bool operator!=(const BannerJson &other) const;

    int id() const { return m_id; }
    void setId(int id) { m_id = id; }
    QString image() const { return m_image; }
    void setImage(const QString &image) { m_image = image; }
    QString link() const { return m_link; }
    void setLink(const QString &link) { m_link = link; }

private:
    int m_id = -1;
    QString m_image;
    QString m_link;
};
