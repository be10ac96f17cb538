// The chat panel's input side: keys of the input box, the send step with its word filter, the
// picture button and the emoji button.
#include "chat/chatview.h"

#include "chat/sensitivewords.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QFileDialog>
#include <QImage>
#include <QKeyEvent>
#include <QMessageBox>
#include <QPushButton>
#include <QStandardPaths>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QUrl>

// Return and Enter never reach the text edit itself: with Ctrl the box gets a line break, without
// it the send button is pressed. Every other key, and any event of another object, goes on to the
// base filter.
bool ChatView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == inputBox && event->type() == QEvent::KeyPress) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter) {
            if (key->modifiers() & Qt::ControlModifier)
                inputBox->insertPlainText(QStringLiteral("\n"));
            else
                sendButton->click(); // a disabled button ignores it
            // Returning true stops the key here; otherwise the text edit would also handle it and
            // insert a line break of its own after the send.
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void ChatView::getChatMessage()
{
    // Only the trimmed text is sent. An entry of nothing but whitespace is wiped and no signal is
    // emitted.
    const QString text = inputBox->toPlainText().trimmed();
    if (text.isEmpty()) {
        inputBox->clear();
        return;
    }
    QStringList words;
    // The word list is read from its file again on every send, so a change to the file applies to
    // the next message.
    if (!SensitiveWords::readList(wordListPath, words)) {
        // The text stays for another try.
        QMessageBox box(QMessageBox::Warning, QStringLiteral("警告"),
                        QStringLiteral("词库初始化失败"), QMessageBox::Ok, this);
        box.exec();
        return;
    }
    // A text that holds any listed word is discarded, not left for editing, and only a tip is
    // shown.
    if (!SensitiveWords::firstWordIn(text, words).isEmpty()) {
        emit showMessageTip(QStringLiteral("消息包含敏感词"), 5);
        inputBox->clear();
        return;
    }
    // The class id picks the class-wide signal. Any other current conversation is sent as a
    // personal chat to that id.
    if (currentId == g_classId)
        emit sendSchoolClassMessage(text);
    else
        emit sendPersonalMessage(currentId, text);
    inputBox->clear();
}

void ChatView::onImageSendButtonClicked()
{
    const QString desktop = QStandardPaths::writableLocation(QStandardPaths::DesktopLocation);
    const QString path = QFileDialog::getOpenFileName(this, tr("select picture"), desktop,
                                                      QStringLiteral("image(*.png *.jpg *.bmp)"));
    if (path.isEmpty())
        return;
    qDebug() << "path:" << path;
    // The picture is added to the input box's document as an image resource under a file URL. It
    // is then inserted at the cursor at its full pixel width and height.
    const QUrl url(QStringLiteral("file://%1").arg(path));
    const QImage image(path);
    inputBox->document()->addResource(QTextDocument::ImageResource, url, image);
    QTextImageFormat format;
    format.setName(url.toString());
    format.setWidth(image.width());
    format.setHeight(image.height());
    inputBox->textCursor().insertImage(format);
}

void ChatView::onChatEmojiButtonClicked()
{
    // The emoji button only writes a log entry.
    LOG_ENTRY(Debug);
}
