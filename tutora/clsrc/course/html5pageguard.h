#pragma once

#include <QNetworkAccessManager>
#include <QString>

class QUrl;
class QWebFrame;
class QWebPage;

// Keeps a downloaded HTML5 package inside its folder: every request of the page (documents,
// scripts, pictures, XMLHttpRequest) goes through this access manager, which lets through only
// files inside the package folder, "about:" and "data:" URLs; the page's settings keep its
// data to itself (no local storage, offline databases or caches, no plug-ins, no windows), and
// every frame loses the script constructors that open connections of their own (WebSocket and
// the workers that could open one), which bypass any access manager.
class Html5PageGuard : public QNetworkAccessManager
{
    Q_OBJECT
public:
    // Installs itself as the page's access manager (the page takes no ownership).
    explicit Html5PageGuard(QWebPage *page, QObject *parent = nullptr);

    // The folder whose files the page may load; an empty folder lets no file through.
    void setPackageFolder(const QString &folder);
    QString packageFolder() const { return canonicalFolder; }

    // Whether a URL may be loaded with the package in canonicalFolder (a canonical path):
    // "about:" and "data:", or a local file without host that, after its %-escapes, ".." steps
    // and symbolic links are resolved, exists inside that folder.
    static bool isAllowed(const QUrl &url, const QString &canonicalFolder);

protected:
    QNetworkReply *createRequest(Operation op, const QNetworkRequest &request,
                                 QIODevice *outgoingData) override;

private:
    void guardFrame(QWebFrame *frame);

    QString canonicalFolder;
};
