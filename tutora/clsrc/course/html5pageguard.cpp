/*
 * Confines a web page to its course package. Every request the page makes reaches createRequest:
 * reads of allowed URLs go on to the base manager, and everything else gets a RefusedReply that
 * fails from the event loop. The constructor switches off the page's storage, plug-ins, windows
 * and clipboard, and guardFrame reruns a script in each frame whenever its window object is reset,
 * deleting and freezing the connection constructors. The package folder is stored in canonical
 * form and changes with each opened or closed package.
 */
#include "course/html5pageguard.h"

#include <QFileInfo>
#include <QNetworkReply>
#include <QTimer>
#include <QUrl>
#include <QWebFrame>
#include <QWebPage>
#include <QWebSettings>
#include <QtDebug>

namespace {

// A request that is refused: it fails with "access denied" once the caller has connected to it.
class RefusedReply : public QNetworkReply
{
public:
    RefusedReply(QNetworkAccessManager::Operation op, const QNetworkRequest &request,
                 QObject *parent)
        : QNetworkReply(parent)
    {
        setRequest(request);
        setUrl(request.url());
        setOperation(op);
        // Opened so the reply counts as readable, although readData gives nothing.
        QNetworkReply::open(QIODevice::ReadOnly);
        setError(ContentAccessDenied, QStringLiteral("outside the course package"));
        // Deferred with a zero timer: createRequest returns the reply before the caller connects,
        // so signals emitted now would reach nobody.
        QTimer::singleShot(0, this, [this] {
            emit errorOccurred(ContentAccessDenied);
            emit finished();
        });
    }
    // Nothing to stop: the error is already set and the reply finishes on its own.
    void abort() override {}
    qint64 bytesAvailable() const override { return 0; }
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *, qint64) override { return -1; }
};

// Run in every frame as soon as its script window exists, before any script of the page.
const QString kRemoveConnectors = QStringLiteral(
    "(function(){var names=['WebSocket','MozWebSocket','Worker','SharedWorker'];"
    "for(var i=0;i<names.length;++i){try{delete window[names[i]];}catch(e){}"
    "try{Object.defineProperty(window,names[i],{value:undefined,writable:false,"
    "configurable:false});}catch(e){}}})();");

} // namespace

Html5PageGuard::Html5PageGuard(QWebPage *page, QObject *parent) : QNetworkAccessManager(parent)
{
    page->setNetworkAccessManager(this);
    QWebSettings *settings = page->settings();
    settings->setAttribute(QWebSettings::JavascriptEnabled, true);
    settings->setAttribute(QWebSettings::LocalStorageEnabled, false);
    settings->setAttribute(QWebSettings::OfflineStorageDatabaseEnabled, false);
    settings->setAttribute(QWebSettings::OfflineWebApplicationCacheEnabled, false);
    settings->setAttribute(QWebSettings::LocalContentCanAccessRemoteUrls, false);
    settings->setAttribute(QWebSettings::DnsPrefetchEnabled, false);
    settings->setAttribute(QWebSettings::HyperlinkAuditingEnabled, false);
    settings->setAttribute(QWebSettings::PluginsEnabled, false);
    settings->setAttribute(QWebSettings::JavaEnabled, false);
    settings->setAttribute(QWebSettings::JavascriptCanOpenWindows, false);
    settings->setAttribute(QWebSettings::JavascriptCanAccessClipboard, false);
    settings->setAttribute(QWebSettings::NotificationsEnabled, false);
    // The main frame exists already; frames created later are guarded through frameCreated.
    guardFrame(page->mainFrame());
    connect(page, &QWebPage::frameCreated, this, &Html5PageGuard::guardFrame);
}

void Html5PageGuard::guardFrame(QWebFrame *frame)
{
    // The signal fires each time a frame's window object is reset, so the script runs again on
    // every load, before the page's own scripts.
    connect(frame, &QWebFrame::javaScriptWindowObjectCleared, this,
            [frame] { frame->evaluateJavaScript(kRemoveConnectors); });
}

void Html5PageGuard::setPackageFolder(const QString &folder)
{
    // canonicalFilePath is empty for a folder that does not exist, and that also lets no file
    // through.
    canonicalFolder = folder.isEmpty() ? QString() : QFileInfo(folder).canonicalFilePath();
}

bool Html5PageGuard::isAllowed(const QUrl &url, const QString &folder)
{
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("about") || scheme == QLatin1String("data"))
        return true;
    // A file URL with a host, such as a network share, is refused.
    if (folder.isEmpty() || scheme != QLatin1String("file") || !url.host().isEmpty())
        return false;
    // Canonical paths are empty for missing files, which are therefore refused. The appended '/'
    // keeps "/a/pkg2/x" and the folder "/a/pkg" itself out of "/a/pkg".
    const QString path = QFileInfo(url.toLocalFile()).canonicalFilePath();
    return !path.isEmpty() && path.startsWith(folder + QLatin1Char('/'));
}

QNetworkReply *Html5PageGuard::createRequest(Operation op, const QNetworkRequest &request,
                                             QIODevice *outgoingData)
{
    // Only reads are let through; a post, put or delete is refused even inside the folder.
    const bool readOnly = op == GetOperation || op == HeadOperation;
    if (readOnly && isAllowed(request.url(), canonicalFolder))
        return QNetworkAccessManager::createRequest(op, request, outgoingData);
    qWarning().noquote() << "the url outside the course package is refused! url:"
                         << request.url().toString(QUrl::RemoveQuery | QUrl::RemoveUserInfo);
    return new RefusedReply(op, request, this);
}
