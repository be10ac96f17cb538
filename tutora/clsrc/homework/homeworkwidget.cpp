#include "homework/homeworkwidget.h"

#include "class/classtipmessage.h"
#include "homework/homeworkdownloadname.h"
#include "homework/homeworkpage.h"
#include "homework/homeworkresources.h"
#include "utils/globalvalues.h"
#include "utils/networkengine.h"
#include "utils/networkmangerengine.h"
#include "utils/stalllimitedmanager.h"
#include "window/titleview.h"

#include <QDebug>
#include <QFileDialog>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QSaveFile>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

#include <utility>

namespace {
const QString kFailed = QStringLiteral("下载失败，请稍后重试！");
// TitleView flags: no minimise, no maximise, fixed size.
constexpr unsigned int kProgressFlags = 0x2 | 0x4 | 0x40;
} // namespace

HomeworkWidget::HomeworkWidget(QWidget *parent)
    : QWidget(parent),
      layout(new QVBoxLayout(this)),
      view(new QWebView(this)),
      error(new QLabel(this))
{
    homeworkResourcesInitial();
    setObjectName(QStringLiteral("HomeworkWidget"));
    setWindowTitle(QStringLiteral("Form"));
    resize(400, 300);
    layout->setObjectName(QStringLiteral("verticalLayout"));
    view->setObjectName(QStringLiteral("homeworkWebView"));
    view->setUrl(QUrl(QStringLiteral("about:blank")));
    view->setEnabled(true);
    error->setObjectName(QStringLiteral("errorLabel"));
    error->setStyleSheet(QStringLiteral("border-image: url(:/clsrc/image/homework/404.png);"));
    layout->addWidget(view);
    layout->addWidget(error);
    view->setPage(new HomeworkPage(view));
    page = view->page();
    mainFrame = page->mainFrame();

    tip = new ClassTipMessage(this);
    progress = new TitleView(tip, QStringLiteral("下载进度"), kProgressFlags);
    progress->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    progress->setFixedWindowSize(QSize(300, 180));
    connect(tip, &ClassTipMessage::signalHide, progress, &QWidget::hide);
    // Only the user's close (its button) cancels; the box hiding itself after a text does not.
    connect(progress, &TitleView::signalClose, this, &HomeworkWidget::slotCancelDownloads);

    // A file server that goes silent must not leave the download waiting for ever.
    downloadManager = new StallLimitedManager(this);
    connect(downloadManager, &QNetworkAccessManager::finished, this, &HomeworkWidget::slotReplyFinished);
    connect(page, &QWebPage::unsupportedContent, this, &HomeworkWidget::slotUnsupportedContent);
    page->setForwardUnsupportedContent(true);
    sharedManager = g_networkEngine.getManager();
    pageManager = page->networkAccessManager();
    connect(pageManager, &QNetworkAccessManager::finished, this, &HomeworkWidget::slotUploadReplyFinished);
    connect(view, &QWebView::urlChanged, this, &HomeworkWidget::urlChanged);
}

HomeworkWidget::~HomeworkWidget()
{
    // An abort finishes its reply at once, through slotReplyFinished: the table must be out of
    // its way first.
    slotCancelDownloads();
    delete progress; // it holds the tip box, whose parent we are no longer once framed
}

void HomeworkWidget::showEvent(QShowEvent *event)
{
    if (reloadPending)
        startFetch();
    view->show();
    QWidget::showEvent(event);
}

void HomeworkWidget::startFetch()
{
    reloadPending = false;
    error->hide();
    url = QUrl(QStringLiteral("http://%1/homework/pc_t_course_list.html?userId=%2&loginSignId=%3")
                   .arg(g_socketHost, g_userId, g_loginSignId));
    if (!sharedManager) {
        slotFinished(QByteArrayLiteral("error"));
        return;
    }
    auto *engine = new NetworkMangerEngine(url.toString(), 1, sharedManager);
    connect(engine, &NetworkMangerEngine::signalRequestResult, this, &HomeworkWidget::slotFinished);
    // One engine per fetch, released on its own thread once it has answered.
    connect(engine, &NetworkMangerEngine::signalRequestResult, engine, &QObject::deleteLater);
    engine->moveToThread(sharedManager->thread());
    const auto start = connect(this, &HomeworkWidget::signalStartRequest, engine, &NetworkMangerEngine::start);
    emit signalStartRequest();
    disconnect(start);
}

void HomeworkWidget::showError()
{
    reloadPending = true;
    view->hide();
    error->show();
}

void HomeworkWidget::slotFinished(QByteArray data)
{
    if (data == "error") {
        showError();
        qWarning().noquote() << "加载失败 error!";
        return;
    }
    mainFrame->setContent(data, QString(), url);
}

void HomeworkWidget::slotUploadReplyFinished(QNetworkReply *reply)
{
    const bool noStatus = !reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid();
    const bool notFoundPage = reply->url().toString() == QStringLiteral("http://%1/404.html").arg(g_socketHost);
    if (noStatus || notFoundPage)
        showError();
}

void HomeworkWidget::urlChanged(const QUrl &next)
{
    url = next;
}

QString HomeworkWidget::askSavePath(const QString &defaultPath, const QString &filter)
{
    return QFileDialog::getSaveFileName(this, QStringLiteral("SaveAs"), defaultPath, filter, nullptr,
                                        QFileDialog::ShowDirsOnly | QFileDialog::DontResolveSymlinks);
}

void HomeworkWidget::slotUnsupportedContent(QNetworkReply *reply)
{
    if (firstDownload)
        saveFolder = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    QUrl link = reply->url();
    // The page's own reply only told us what to fetch; the file comes by our own request.
    reply->abort();
    for (const QString &name : HomeworkDownloadName::fileNames(link)) {
        const QString ext = HomeworkDownloadName::extension(name);
        QString folder = saveFolder;
        if (folder.endsWith(QLatin1Char('/')))
            folder.chop(1);
        const QString chosen = askSavePath(folder + QLatin1Char('/') + name, QStringLiteral("*.") + ext);
        if (chosen.isEmpty())
            return;
        firstDownload = false;
        saveFolder = HomeworkDownloadName::folderOf(chosen);
        QString path = HomeworkDownloadName::completedPath(chosen, ext);
        slotStartDownload(path, link);
    }
}

void HomeworkWidget::slotStartDownload(QString &path, QUrl &link)
{
    // Written aside; the chosen name gets the file only when it is whole (commit).
    auto *file = new QSaveFile(path);
    if (!file->open(QIODevice::WriteOnly)) {
        qWarning().noquote() << "cannot open" << path << file->errorString();
        delete file;
        return;
    }
    QNetworkReply *reply = downloadManager->get(QNetworkRequest(link));
    downloads.insert(reply, Download{file, 0, false});
    tip->slotShow(0, 2); // not the figure of an earlier download
    connect(reply, &QNetworkReply::downloadProgress, this, &HomeworkWidget::slotOnDownloadProgress);
    connect(reply, &QNetworkReply::readyRead, this, &HomeworkWidget::slotOn_readyRead);
}

void HomeworkWidget::slotOn_readyRead()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    progress->show();
    tip->show();
    auto found = downloads.find(reply);
    if (found == downloads.end() || !found->file->isOpen()) {
        tip->slotShow(kFailed, 2);
        qWarning().noquote() << " m_pFile open fails!";
        return;
    }
    found->written += found->file->write(reply->readAll());
    // The toolkit reports progress at most every 150 ms: a burst that then stalls would show
    // no share at all, so the bytes written count too.
    showProgress(found->written, reply->header(QNetworkRequest::ContentLengthHeader).toLongLong());
}

void HomeworkWidget::slotOnDownloadProgress(qlonglong received, qlonglong total)
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (reply && downloads.contains(reply) && total > 0)
        downloads[reply].lengthKnown = true;
    showProgress(received, total);
}

void HomeworkWidget::showProgress(qint64 received, qint64 total)
{
    // Without a length there is no percentage; the end of the reply reports completion.
    if (received <= 0 || total <= 0)
        return;
    tip->slotShow(static_cast<int>(received * 100 / total), 2);
}

void HomeworkWidget::slotCancelDownloads()
{
    // Taken out first: the abort finishes each reply at once, and a cancel is no failure.
    const auto cancelled = std::exchange(downloads, {});
    for (auto it = cancelled.begin(); it != cancelled.end(); ++it) {
        qInfo().noquote() << "the homework download is cancelled:" << it.value().file->fileName();
        it.key()->abort();
        delete it.value().file; // never committed: nothing under the chosen name
    }
}

void HomeworkWidget::showFailure()
{
    progress->show();
    tip->show();
    tip->slotShow(kFailed, 2);
}

void HomeworkWidget::slotReplyFinished(QNetworkReply *reply)
{
    reply->deleteLater();
    const Download download = downloads.take(reply);
    if (!download.file)
        return;
    if (reply->error() != QNetworkReply::NoError) {
        qWarning().noquote() << "load error" << reply->errorString();
        delete download.file; // never committed: nothing under the chosen name
        showFailure();
        return;
    }
    const qint64 last = download.file->write(reply->readAll());
    const qint64 written = download.written + qMax<qint64>(0, last);
    if (!NetworkEngine::cameWhole(reply, written)) {
        qWarning().noquote() << "load error: the reply ended short";
        delete download.file; // never committed: nothing under the chosen name
        showFailure();
        return;
    }
    const bool saved = download.file->commit();
    if (!saved)
        qWarning().noquote() << "cannot save" << download.file->fileName() << download.file->errorString();
    delete download.file;
    if (!saved) {
        showFailure();
        return;
    }
    if (!download.lengthKnown) {
        progress->show();
        tip->show();
        tip->slotShow(100, 2);
    }
}
