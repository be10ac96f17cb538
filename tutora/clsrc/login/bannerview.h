#pragma once

#include "login/bannerjson.h"

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QPixmap>
#include <QPushButton>
#include <QStringList>
#include <QUrl>

class HttpRequest;

// The advertising picture on the left half of the login window. It shows the last banner kept
// in "./banner" (or a built-in picture), asks the banner server for the current one on every
// show of the login window, and switches to a new one no earlier than 5 s after asking.
// The banner server is "http://" + the config.ini key "banner/host" + ":" + "banner/port"
// (34127 when unset); the built-in picture opens "banner/homepage".
class BannerView : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY(BannerView)

public:
    static constexpr int requestLimitMs = 5000;
    static constexpr int showDelayMs = 5000;
    // Larger pictures are dropped before they are decoded.
    static constexpr int largestSide = 4096;

    explicit BannerView(QWidget *parent = nullptr);
    ~BannerView() override;

    void requestBanner();

    QUrl shownLink() const { return link; }
    QUrl bannerListUrl() const { return listUrl; }
    qint64 shownPictureKey() const { return shownPicture.cacheKey(); }
    QSize shownPictureSize() const { return shownPicture.size(); }

public slots:
    void slotHttpFinish(QNetworkReply::NetworkError error, QString requestName, QByteArray body);
    void slotButtonClicked();

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    bool loadCache();
    void saveCache();
    void showDownloaded();

    HttpRequest *request = nullptr;
    QElapsedTimer elapsed;
    QDir cacheDir;
    QPixmap defaultPicture;
    QUrl defaultLink;
    QUrl listUrl;
    QStringList requestNames;
    QPixmap shownPicture;
    QUrl link;
    QPixmap cachedPicture;
    QPixmap downloadedPicture;
    BannerJson cachedBanner;
    BannerJson downloadedBanner;
    QByteArray downloadedBytes;
};
