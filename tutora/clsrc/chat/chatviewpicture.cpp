// Chat pictures: a picture notice from the class server is fetched over HTTP within a byte
// limit, checked and shrunk off the GUI thread (a picture past the pixel limit is refused before
// decoding), saved under a safe name with the suffix of the format it really has, and shown as a
// thumbnail row; a double click on a received thumbnail opens the picture browser in the preview
// window.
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
    // The panel holds the request only until its one result has been handled (or the panel
    // goes first).
    auto *request = new HttpRequest(this);
    connect(request, &HttpRequest::signalFinish, this, &ChatView::slotHttpPictureRequest);
    request->setBounds(ChatPictureImage::maxBytes, kPictureRedirects);
    request->get(senderId + QLatin1Char('\t') + address.right(3), url, kPictureTimeLimitMs);
}

void ChatView::slotHttpPictureRequest(QNetworkReply::NetworkError error, const QString &name,
                                      const QByteArray &body)
{
    qDebug() << "requsetName:" << name;
    if (auto *request = qobject_cast<HttpRequest *>(sender()))
        request->deleteLater();
    if (error == QNetworkReply::OperationCanceledError) {
        // Stopped by the byte limit (logged by the fetch): nothing to warn the teacher about.
        qWarning() << "the picture is past its byte limit, dropped! name:" << name;
        return;
    }
    if (error != QNetworkReply::NoError) {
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
    const QString senderId = name.section(QLatin1Char('\t'), 0, 0);
    if (!g_userInfoHash.containsUserInfo(senderId)) {
        qDebug() << "the picture's sender is not in the class:" << senderId;
        return;
    }
    emit decodePictureOut(senderId, body);
}

void ChatView::pictureDecodedIn(const ChatPictureDecoded &decoded)
{
    const QString &senderId = decoded.senderId;
    const ChatPictureImage::Picture &picture = decoded.picture;
    // Only a body that decodes as a picture becomes a file, a row and a thumbnail.
    if (picture.check == ChatPictureImage::Check::TooManyPixels) {
        qWarning() << "the picture is past its pixel limit, dropped! sender:" << senderId
                   << "size:" << picture.size << "limit:" << ChatPictureImage::maxPixels;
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
