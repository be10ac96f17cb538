// Chat pictures: a picture notice from a sender in the class is fetched over HTTP within a
// byte limit and within what a flood may take (fetches at a time, bodies held, disk), checked
// and shrunk off the GUI thread (a picture past the pixel limit, or of a format whose header may
// not give the size that decodes, is refused before decoding), saved under a safe name with the
// suffix of the format it really has, and shown as a thumbnail row; a double click on a received
// thumbnail opens the picture browser in the preview window.
#include "chat/chatview.h"

#include "chat/chatitemwidget.h"
#include "chat/chatpicturedecoder.h"
#include "chat/chatpicturefile.h"
#include "chat/picturebrowserwidget.h"
#include "container/userinfohash.h"
#include "userinfo/userinfo.h"
#include "utils/globalvalues.h"
#include "utils/httprequest.h"
#include "utils/logentry.h"
#include "utils/weburl.h"
#include "window/titleview.h"

#include <QLabel>
#include <QListWidget>
#include <QMessageBox>
#include <QThread>
#include <QTime>

namespace {
constexpr int kPictureTimeLimitMs = 10000;
// Redirects a picture link may take: enough for a storage service's hop or two.
constexpr int kPictureRedirects = 3;
// Frame flags of the preview window: fixed size, no minimise and no maximise button.
constexpr unsigned int kPreviewFlags = 70;
} // namespace

void ChatView::pictureInitial()
{
    browser = new PictureBrowserWidget(nullptr);
    preview = new TitleView(browser, QStringLiteral("预览"), kPreviewFlags, nullptr);
    preview->setWindowFlags(Qt::Tool | Qt::FramelessWindowHint);
    preview->hide();
    connect(browser, &PictureBrowserWidget::signalUserNameOut, preview, &TitleView::setTitle);
    // The title shows the sender's name as the class server gave it: as text, never as markup.
    if (auto *title = preview->findChild<QLabel *>(QStringLiteral("titleName")))
        title->setTextFormat(Qt::PlainText);

    pictureThread = new QThread(this);
    pictureThread->setObjectName(QStringLiteral("Chat Picture"));
    pictureDecoder = new ChatPictureDecoder;
    pictureDecoder->moveToThread(pictureThread);
    connect(pictureThread, &QThread::finished, pictureDecoder, &QObject::deleteLater);
    connect(this, &ChatView::decodePictureOut, pictureDecoder, &ChatPictureDecoder::decodeIn);
    connect(pictureDecoder, &ChatPictureDecoder::decodedOut, this, &ChatView::pictureDecodedIn);
    pictureThread->start();
}

void ChatView::onAddHttpPicture(const QString &notice)
{
    LOG_ENTRY(Debug);
    const QStringList parts = notice.split(QLatin1Char('$'), Qt::KeepEmptyParts);
    const QString senderId = parts.first();
    const QString address = parts.last();
    const QUrl url = WebUrl::webAddress(address);
    if (parts.size() < 2 || !url.isValid()) {
        qWarning() << "the picture notice has no web address, dropped! sender:" << senderId;
        return;
    }
    if (!g_userInfoHash.containsUserInfo(senderId)) {
        qDebug() << "the picture's sender is not in the class, nothing fetched! sender:"
                 << senderId;
        return;
    }
    const ChatPictureQueue::Admit admit = pictureQueue.add({senderId, address, url});
    if (admit != ChatPictureQueue::Admit::Taken) {
        pictureRefused(admit, senderId);
        return;
    }
    startPictureFetches();
}

void ChatView::startPictureFetches()
{
    ChatPictureQueue::Notice notice;
    while (pictureQueue.takeNext(notice)) {
        // The panel holds the request only until its one result has been handled (or the panel
        // goes first).
        auto *request = new HttpRequest(this);
        connect(request, &HttpRequest::signalFinish, this, &ChatView::slotHttpPictureRequest);
        request->setBounds(ChatPictureImage::maxBytes, kPictureRedirects);
        pictureFetches.insert(request, notice.senderId);
        request->get(notice.senderId + QLatin1Char('\t') + notice.address.right(3), notice.url,
                     kPictureTimeLimitMs);
    }
}

void ChatView::pictureDone(const QString &senderId)
{
    pictureQueue.release(senderId);
    startPictureFetches();
}

void ChatView::pictureRefused(ChatPictureQueue::Admit admit, const QString &senderId)
{
    switch (admit) {
    case ChatPictureQueue::Admit::SenderWaiting:
        qWarning() << "too many pictures of one sender at once, dropped! sender:" << senderId
                   << "waiting:" << ChatPictureQueue::maxWaitingPerSender;
        break;
    case ChatPictureQueue::Admit::ClassWaiting:
        qWarning() << "too many pictures waiting in the class, dropped! sender:" << senderId
                   << "waiting:" << ChatPictureQueue::maxWaiting;
        break;
    case ChatPictureQueue::Admit::SenderDisk:
        qWarning() << "the sender's pictures are past their disk bound, dropped! sender:"
                   << senderId << "bytes:" << pictureQueue.savedBytes(senderId)
                   << "bound:" << ChatPictureQueue::senderDiskBytes;
        break;
    case ChatPictureQueue::Admit::ClassDisk:
        qWarning() << "the class's pictures are past their disk bound, dropped! sender:"
                   << senderId << "bytes:" << pictureQueue.savedBytes()
                   << "bound:" << ChatPictureQueue::classDiskBytes;
        break;
    case ChatPictureQueue::Admit::Taken:
        break;
    }
}

void ChatView::slotHttpPictureRequest(QNetworkReply::NetworkError error, const QString &name,
                                      const QByteArray &body)
{
    qDebug() << "requsetName:" << name;
    if (auto *request = qobject_cast<HttpRequest *>(sender()))
        request->deleteLater();
    // The sender as queued: the busy count it holds is given back under the same id.
    const QString senderId = pictureFetches.contains(sender())
                                 ? pictureFetches.take(sender())
                                 : name.section(QLatin1Char('\t'), 0, 0);
    if (error == QNetworkReply::OperationCanceledError) {
        // Stopped by the fetch's bounds (logged by the fetch): nothing to warn the teacher about.
        qWarning() << "the picture was stopped by its fetch's bounds, dropped! name:" << name;
        pictureDone(senderId);
        return;
    }
    if (error != QNetworkReply::NoError) {
        pictureDone(senderId);
        if (downloadWarning) {
            qWarning() << "the picture download failed, the warning is already shown:" << error;
            return;
        }
        downloadWarning = new QMessageBox(QMessageBox::Warning, QStringLiteral("警告"),
                                          QStringLiteral("图片下载超时失败!"), QMessageBox::Ok,
                                          this);
        downloadWarning->setAttribute(Qt::WA_DeleteOnClose);
        downloadWarning->open();
        return;
    }
    if (!g_userInfoHash.containsUserInfo(senderId)) {
        qDebug() << "the picture's sender is not in the class:" << senderId;
        pictureDone(senderId);
        return;
    }
    // Still busy while the decoder has it: its body is in memory until it is saved or dropped.
    emit decodePictureOut(senderId, body);
}

void ChatView::pictureDecodedIn(const ChatPictureDecoded &decoded)
{
    savePicture(decoded);
    pictureDone(decoded.senderId);
}

void ChatView::savePicture(const ChatPictureDecoded &decoded)
{
    const QString &senderId = decoded.senderId;
    const ChatPictureImage::Picture &picture = decoded.picture;
    // Only a body that decodes as a picture becomes a file, a row and a thumbnail.
    if (picture.check == ChatPictureImage::Check::TooManyPixels) {
        qWarning() << "the picture is past its pixel limit, dropped! sender:" << senderId
                   << "size:" << picture.size << "limit:" << ChatPictureImage::maxPixels;
        return;
    }
    if (picture.check == ChatPictureImage::Check::FormatNotTaken) {
        qWarning() << "the picture's format is not taken, dropped! sender:" << senderId
                   << "format:" << picture.format;
        return;
    }
    if (picture.check != ChatPictureImage::Check::Decoded) {
        qWarning() << "the picture does not decode, dropped! sender:" << senderId
                   << "bytes:" << decoded.body.size();
        return;
    }
    UserInfo senderInfo;
    if (!g_userInfoHash.selectUserInfo(senderId, senderInfo)) {
        qDebug() << "the picture's sender is not in the class:" << senderId;
        return;
    }
    const ChatPictureQueue::Admit admit = pictureQueue.keep(senderId, decoded.body.size());
    if (admit != ChatPictureQueue::Admit::Taken) {
        pictureRefused(admit, senderId);
        return;
    }
    const QString path = ChatPictureFile::save(
        ChatPictureFile::folder(g_userId), senderInfo.getUserName(), QTime::currentTime(),
        ChatPictureFile::suffix(picture.format), decoded.body);
    if (path.isEmpty()) {
        qWarning() << "the picture is not saved! sender:" << senderId;
        return;
    }
    g_chatPictureList.append(qMakePair(path, senderId));
    qDebug() << "picture saved:" << path << g_chatPictureList.size();
    thumbnails.insert(path, picture);
    emit signalInserPicture(senderId, path);
    thumbnails.remove(path); // taken by the row, or the row was not made
}

void ChatView::onInsertPicture(const QString &userId, const QString &path)
{
    flushPending();
    UserInfo sender;
    if (!g_userInfoHash.selectUserInfo(userId, sender)) {
        qDebug() << "the picture's sender is not in the class:" << userId;
        return;
    }
    const ChatItemWidget::DialogType kind =
        userId == g_userId ? ChatItemWidget::SelfPicture : ChatItemWidget::OtherPicture;
    // The decoder's thumbnail when it made one; otherwise the row reads the file within bounds.
    auto *row = thumbnails.contains(path)
                    ? new ChatItemWidget(path, thumbnails.value(path), kind, width(),
                                         sender.getUserName(), userId, sender.getUserType())
                    : new ChatItemWidget(path, kind, width(), sender.getUserName(), userId,
                                         sender.getUserType(), sender.getHeadPicture(), nullptr);
    if (kind == ChatItemWidget::OtherPicture) {
        connect(row, &ChatItemWidget::signalBoolLuck, this, &ChatView::slotBoolLuck);
        connect(row, &ChatItemWidget::signalPreviewPicture, preview, [this] { preview->show(); });
        connect(row, &ChatItemWidget::signalPreviewPicture, browser,
                &PictureBrowserWidget::onOpenImage);
    }
    appendRow(row);
    // Trimmed after the row is in, as for text rows, so the list never holds more than its limit;
    // the teacher's own pictures come from the link as well and are trimmed the same way.
    trimRows();
    if (visibleTab != 1) {
        chatListMap[userId] += 1;
        emit signalUserChatTip(g_classId, true);
    }
}
