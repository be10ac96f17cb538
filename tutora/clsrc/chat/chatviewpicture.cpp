// Chat pictures: a picture notice from the class server is fetched over HTTP, checked to be a
// picture, saved under a safe name and shown as a thumbnail row; a double click on a received
// thumbnail opens the picture browser in the preview window.
#include "chat/chatview.h"

#include "chat/chatitemwidget.h"
#include "chat/chatpicturefile.h"
#include "chat/picturebrowserwidget.h"
#include "container/userinfohash.h"
#include "userinfo/userinfo.h"
#include "utils/globalvalues.h"
#include "utils/httprequest.h"
#include "utils/logentry.h"
#include "utils/weburl.h"
#include "window/titleview.h"

#include <QBuffer>
#include <QImageReader>
#include <QListWidget>
#include <QMessageBox>
#include <QTime>

namespace {
constexpr int kPictureTimeLimitMs = 10000;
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
    request->get(senderId + QLatin1Char('\t') + address.right(3), url, kPictureTimeLimitMs);
}

void ChatView::slotHttpPictureRequest(QNetworkReply::NetworkError error, const QString &name,
                                      const QByteArray &body)
{
    qDebug() << "requsetName:" << name;
    if (auto *request = qobject_cast<HttpRequest *>(sender()))
        request->deleteLater();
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
    UserInfo senderInfo;
    if (!g_userInfoHash.selectUserInfo(senderId, senderInfo)) {
        qDebug() << "the picture's sender is not in the class:" << senderId;
        return;
    }
    // Only a body that decodes as a picture becomes a file, a row and a thumbnail.
    QBuffer buffer;
    buffer.setData(body);
    QImageReader reader(&buffer);
    const QByteArray format = reader.format();
    if (format.isEmpty() || reader.read().isNull()) {
        qWarning() << "the picture does not decode, dropped! sender:" << senderId
                   << "bytes:" << body.size();
        return;
    }
    const QString path = ChatPictureFile::save(
        ChatPictureFile::folder(g_userId), senderInfo.getUserName(), QTime::currentTime(),
        ChatPictureFile::suffix(name.section(QLatin1Char('\t'), 1), format), body);
    if (path.isEmpty()) {
        qWarning() << "the picture is not saved! sender:" << senderId;
        return;
    }
    g_chatPictureList.append(qMakePair(path, senderId));
    qDebug() << "picture saved:" << path << g_chatPictureList.size();
    emit signalInserPicture(senderId, path);
}

void ChatView::onInsertPicture(const QString &userId, const QString &path)
{
    flushPending();
    UserInfo sender;
    if (!g_userInfoHash.selectUserInfo(userId, sender)) {
        qDebug() << "the picture's sender is not in the class:" << userId;
        return;
    }
    ChatItemWidget *row = nullptr;
    if (userId == g_userId) {
        row = new ChatItemWidget(path, ChatItemWidget::SelfPicture, width(), sender.getUserName(),
                                 userId, sender.getUserType(), sender.getHeadPicture(), nullptr);
    } else {
        row = new ChatItemWidget(path, ChatItemWidget::OtherPicture, width(),
                                 sender.getUserName(), userId, sender.getUserType(),
                                 sender.getHeadPicture(), nullptr);
        connect(row, &ChatItemWidget::signalBoolLuck, this, &ChatView::slotBoolLuck);
        connect(row, &ChatItemWidget::signalPreviewPicture, preview, [this] { preview->show(); });
        connect(row, &ChatItemWidget::signalPreviewPicture, browser,
                &PictureBrowserWidget::onOpenImage);
    }
    appendRow(row);
    // Trimmed after the row is in, as for text rows, so the list never holds more than its limit.
    if (userId != g_userId)
        trimRows();
    if (visibleTab != 1) {
        chatListMap[userId] += 1;
        emit signalUserChatTip(g_classId, true);
    }
}
