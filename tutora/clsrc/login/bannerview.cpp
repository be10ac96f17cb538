/*
 * Shows the login window's banner picture and keeps it current. The constructor shows the cached
 * banner pair or the built-in picture, and each requestBanner posts for the banner list. A valid
 * reply that differs from the cached banner leads to a GET of its picture. The decoded picture is
 * saved with the reply as an "<id>.jpg" and "<id>.json" pair, and it is shown once showDelayMs has
 * passed since the request.
 */
#include "login/bannerview.h"

#include "login/loginresources.h"
#include "utils/httprequest.h"
#include "utils/logentry.h"
#include "utils/settingconfig.h"
#include "utils/weburl.h"

#include <QBuffer>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>
#include <QPainter>
#include <QTimer>

namespace {

const QString kDefaultHost = QStringLiteral("127.0.0.1");
const QString kDefaultPort = QStringLiteral("34127");

// A picture from the banner server, refused before decoding when it announces a size above
// the bound (a small file can unpack into gigabytes).
bool decodeBounded(const QByteArray &bytes, QPixmap &out)
{
    // QImageReader::size reads only the header, so an oversized picture is refused before any
    // pixels are decoded. A size the header cannot give is refused as well.
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    const QSize size = reader.size();
    if (!size.isValid() || size.width() > BannerView::largestSide || size.height() > BannerView::largestSide) {
        qWarning() << "banner picture refused, size:" << size;
        return false;
    }
    const QImage image = reader.read();
    if (image.isNull())
        return false;
    out = QPixmap::fromImage(image);
    return !out.isNull();
}

} // namespace

BannerView::BannerView(QWidget *parent) : QPushButton(parent)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    loginResourcesInitial();
    defaultPicture.load(QStringLiteral("://clsrc/image/login/bg2.jpg"));
    // Index 0 names the list request and index 1 the picture request; slotHttpFinish switches on
    // these indices.
    requestNames << QStringLiteral("json") << QStringLiteral("image");

    SettingConfig &settings = SettingConfig::getSetting();
    QString host = settings.getValue(QStringLiteral("banner/host"));
    if (!HostName::isValid(host))
        host = kDefaultHost;
    QString port = settings.getValue(QStringLiteral("banner/port"));
    bool portOk = false;
    // A port that is not a decimal number, or is 0, falls back to 34127; "abc" gives 0 with portOk
    // false.
    if (port.toUShort(&portOk, 10) == 0 || !portOk)
        port = kDefaultPort;
    listUrl = QUrl(QStringLiteral("http://%1:%2/vSocket/socket/getBanners").arg(host, port));
    const QUrl homepage(settings.getValue(QStringLiteral("banner/homepage")));
    // When WebUrl::isWeb refuses the homepage, the built-in picture opens the banner host's root
    // page instead.
    defaultLink = WebUrl::isWeb(homepage) ? homepage : QUrl(QStringLiteral("http://%1/").arg(host));

    request = new HttpRequest(this);
    connect(request, &HttpRequest::signalFinish, this, &BannerView::slotHttpFinish);

    QDir().mkpath(QStringLiteral("./banner"));
    cacheDir = QDir(QStringLiteral("./banner"));

    if (loadCache()) {
        shownPicture = cachedPicture;
        link = QUrl(cachedBanner.property("link").toString());
    } else {
        shownPicture = defaultPicture;
        link = defaultLink;
    }

    setStyleSheet(QStringLiteral("background-color: white"));
    setCursor(Qt::PointingHandCursor);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    connect(this, &QPushButton::clicked, this, &BannerView::slotButtonClicked);
}

BannerView::~BannerView()
{
    LOG_ENTRY(Debug);
}

bool BannerView::loadCache()
{
    if (!cacheDir.exists())
        return false;
    const QFileInfoList files = cacheDir.entryInfoList(QDir::Files | QDir::Readable);
    cacheDir.setNameFilters({QStringLiteral("*.json"), QStringLiteral("*.jpg")});
    if (files.isEmpty())
        return false;
    // Any count of files other than two clears the whole directory and reports no cache.
    if (files.size() != 2) {
        for (const QFileInfo &file : files)
            QFile::remove(file.absoluteFilePath());
        return false;
    }
    for (const QFileInfo &file : files) {
        // completeSuffix takes everything after the first dot, so "12.jpg" gives "jpg". A file
        // with any other suffix is passed over but still counts as one of the two.
        const QString suffix = file.completeSuffix();
        if (suffix == QLatin1String("jpg")) {
            if (!cachedPicture.load(file.absoluteFilePath()))
                return false;
        } else if (suffix == QLatin1String("json")) {
            QFile json(file.absoluteFilePath());
            if (!json.open(QIODevice::ReadOnly))
                return false;
            cachedBanner.parse(json.readAll());
            if (!cachedBanner.isValid())
                return false;
        }
    }
    return true;
}

void BannerView::requestBanner()
{
    // The timer starts at the request, so showDownloaded measures showDelayMs from here rather
    // than from the picture's arrival.
    elapsed.restart();
    request->post(requestNames.at(0), listUrl, QByteArray(), requestLimitMs);
}

void BannerView::slotHttpFinish(QNetworkReply::NetworkError error, QString requestName, QByteArray body)
{
    qInfo() << "error:" << error << "requsetName:" << requestName;
    if (error != QNetworkReply::NoError)
        return;
    switch (requestNames.indexOf(requestName)) {
    case 0: {
        downloadedBanner.parse(body);
        // An invalid reply, or one equal to the cached banner in id, image and link, changes
        // nothing.
        if (!downloadedBanner.isValid() || !(downloadedBanner != cachedBanner))
            return;
        const QUrl image = QUrl(downloadedBanner.property("image").toString(), QUrl::TolerantMode);
        if (!WebUrl::isWeb(image)) {
            qWarning() << "banner picture address refused, scheme:" << image.scheme();
            return;
        }
        // The list reply is kept so that saveCache can write it as the new JSON file once the
        // picture arrives.
        downloadedBytes = body;
        request->get(requestNames.at(1), image, requestLimitMs);
        break;
    }
    case 1:
        if (!decodeBounded(body, downloadedPicture))
            return;
        saveCache();
        showDownloaded();
        break;
    default:
        break;
    }
}

void BannerView::saveCache()
{
    // The old files are listed before writing. The new pair is excluded by path at the end, which
    // matters when the id matches the cached one and its files were just overwritten.
    QFileInfoList old;
    if (cacheDir.exists()) {
        old = cacheDir.entryInfoList(QDir::Files | QDir::Readable);
    } else if (!QDir().mkpath(cacheDir.absolutePath())) {
        return;
    }
    const QString picturePath =
        cacheDir.absolutePath() + QLatin1Char('/') + QString::number(downloadedBanner.id()) + QStringLiteral(".jpg");
    if (!downloadedPicture.save(picturePath))
        return;
    // Swaps the four characters ".jpg" for ".json": "banner/7.jpg" becomes "banner/7.json".
    const QString jsonPath = picturePath.left(picturePath.size() - 4) + QStringLiteral(".json");
    QFile json(jsonPath);
    if (!json.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        // The new picture is removed so that none stays without its JSON; the old pair is left in
        // place.
        QFile::remove(picturePath);
        return;
    }
    json.write(downloadedBytes);
    json.close();
    // Old files are removed only after both new files are written.
    for (const QFileInfo &file : qAsConst(old)) {
        const QString path = file.absoluteFilePath();
        if (path != picturePath && path != jsonPath)
            QFile::remove(path);
    }
}

void BannerView::showDownloaded()
{
    const qint64 passed = elapsed.elapsed();
    // A picture that arrives 1.2 s after the request waits 3.8 s more; one that arrives after 6 s
    // is shown at once.
    if (passed >= showDelayMs) {
        shownPicture = downloadedPicture;
        link = QUrl(downloadedBanner.property("link").toString());
        update();
        return;
    }
    QTimer::singleShot(int(showDelayMs - passed), this, &BannerView::showDownloaded);
}

void BannerView::slotButtonClicked()
{
    WebUrl::open(link);
}

void BannerView::paintEvent(QPaintEvent *event)
{
    Q_UNUSED(event)
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    setAutoFillBackground(true);
    // The picture is stretched over the whole button, ignoring its aspect ratio.
    painter.drawPixmap(rect(), shownPicture.scaled(size(), Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}
