#include "homework/homeworkwidget.h"

#include "class/classtipmessage.h"
#include "homework/homeworkdownloadname.h"
#include "homework/homeworkresources.h"
#include "utils/globalvalues.h"
#include "utils/networkengine.h"
#include "utils/networkmangerengine.h"
#include "window/titleview.h"

#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStandardPaths>
#include <QVBoxLayout>
#include <QWebFrame>
#include <QWebPage>
#include <QWebView>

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
    page = view->page();
    mainFrame = page->mainFrame();

    tip = new ClassTipMessage(this);
    progress = new TitleView(tip, QStringLiteral("下载进度"), kProgressFlags);
    progress->setWindowFlags(Qt::FramelessWindowHint | Qt::Tool);
    progress->setFixedWindowSize(QSize(300, 180));
    connect(tip, &ClassTipMessage::signalHide, progress, &QWidget::hide);

    downloadManager = new QNetworkAccessManager(this);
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
    for (auto it = downloads.begin(); it != downloads.end(); ++it) {
        it.key()->disconnect(this);
        it.key()->abort();
        delete it.value().file;
    }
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
    auto *file = new QFile(path);
    if (!file->open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        qWarning().noquote() << "cannot open" << path << file->errorString();
        delete file;
        return;
    }
    QNetworkReply *reply = downloadManager->get(QNetworkRequest(link));
    downloads.insert(reply, Download{file, false});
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
    QFile *file = downloads.value(reply).file;
    if (file && file->isOpen()) {
        file->write(reply->readAll());
    } else {
        tip->slotShow(kFailed, 2);
        qWarning().noquote() << " m_pFile open fails!";
    }
}

void HomeworkWidget::slotOnDownloadProgress(qlonglong received, qlonglong total)
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (reply && downloads.contains(reply) && total > 0)
        downloads[reply].lengthKnown = true;
    // Without a length there is no percentage; the end of the reply reports completion.
    if (received <= 0 || total <= 0)
        return;
    const int percent = static_cast<int>(received * 100 / total);
    tip->slotShow(percent, 2);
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
        download.file->remove(); // no partial file left behind under the chosen name
        delete download.file;
        showFailure();
        return;
    }
    download.file->write(reply->readAll());
    download.file->close();
    delete download.file;
    if (!download.lengthKnown) {
        progress->show();
        tip->show();
        tip->slotShow(100, 2);
    }
}
