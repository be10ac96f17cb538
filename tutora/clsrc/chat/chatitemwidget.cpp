/*
 * Builds one chat row. build creates the widgets, picks the head picture and name colour from the
 * user type, and fills a text bubble or a thumbnail. layoutInitial then places the parts on the
 * sender's side, and resizeItem fixes every size for a given width. resizeItem keeps the last
 * width, the measured line widths and the wrapped height, so refitting is cheap and is skipped at
 * an unchanged width. eventFilter turns a context menu on the head into the mute menu, and a
 * double click on the thumbnail into a preview request.
 */
#include "chat/chatitemwidget.h"

#include "chat/chatbubblegeometry.h"
#include "chat/chatresources.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QAction>
#include <QContextMenuEvent>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QMenu>
#include <QSpacerItem>
#include <QTextDocument>
#include <QTextEdit>
#include <cmath>
#include <QVBoxLayout>

namespace {
const QString kMutedHead = QStringLiteral(":/clsrc/image/userchat/head_03.png");
const QString kStudentHead = QStringLiteral(":/clsrc/image/userchat/studentHead.png");
const QString kTeacherHead = QStringLiteral(":/clsrc/image/userchat/teacherHead.png");
const QString kType5Head = QStringLiteral(":/clsrc/image/userinfoview/head_06.png");
const QString kBlueName = QStringLiteral("QTextEdit{color:#0081ff;}");
const QString kLecturerBubble = QStringLiteral(
    "QTextEdit {background-color: #0081ff;border-radius: 10px; border:0px solid #0081ff;"
    "color:#ffffff;border-top-width: 3px;border-right-width: 6px;border-bottom-width: 3px;"
    "border-left-width: 6px;}");
const QString kOtherBubble = QStringLiteral(
    "QTextEdit {background-color:#f0f0f0;border-radius: 10px; border:1px solid #f0f0f0;"
    "border-top-width: 3px;border-right-width: 6px;border-bottom-width: 3px;"
    "border-left-width: 6px;color:#222222;}");
const QString kTimeLineStyle = QStringLiteral(
    "QTextEdit {background-color: transparent;border-top-width: 11px;border-right-width: 4px;"
    "border-bottom-width: 4px;border-left-width: 11px;color:#999999}");
// The head picture is scaled to 30 by 30 pixels, ignoring its aspect ratio.
constexpr int kHeadSize = 30;
// The bubble's borders from its style sheets: 6 pixels left and right, 3 top and bottom.
constexpr int kBubbleBorderWidth = 12;
constexpr int kBubbleBorderHeight = 6;

// A read-only box of plain text: whatever a message holds is shown as it is, never as markup.
void setUpTextBox(QTextEdit *box, const QString &text)
{
    box->setReadOnly(true);
    box->setAcceptRichText(false);
    box->setPlainText(text);
    // Scroll bars stay off because resizeItem gives the box a fixed size that holds all its text.
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setContextMenuPolicy(Qt::NoContextMenu);
}
} // namespace

// The head pixmap passed in is ignored; build picks the head picture from userType instead.
ChatItemWidget::ChatItemWidget(const QString &text, const ChatItemWidget::DialogType type,
                               int width, const QString &title, const QString &userId,
                               const QString &userType, const QPixmap &head, QWidget *parent)
    : QWidget(parent)
    , type(type)
    , userId(userId)
{
    Q_UNUSED(head)
    build(text, width, title, userType, nullptr);
}

ChatItemWidget::ChatItemWidget(const QString &path, const ChatPictureImage::Picture &thumbnail,
                               const ChatItemWidget::DialogType type, int width,
                               const QString &title, const QString &userId,
                               const QString &userType, QWidget *parent)
    : QWidget(parent)
    , type(type)
    , userId(userId)
{
    build(path, width, title, userType, &thumbnail);
}

// For example, a text of 5001 characters keeps its first 5000 and gains an ellipsis. If the 5000th
// is a high surrogate, only 4999 are kept, so that a surrogate pair is never split.
QString ChatItemWidget::shownText(const QString &text)
{
    if (text.size() <= maxShownLength)
        return text;
    int cut = maxShownLength;
    if (text.at(cut - 1).isHighSurrogate())
        --cut; // never half a character
    return text.left(cut) + QChar(0x2026);
}

void ChatItemWidget::build(const QString &text, int width, const QString &title,
                           const QString &userType,
                           const ChatPictureImage::Picture *thumbnailMade)
{
    chatResourcesInitial();
    // The menu has no parent; the destructor deletes it, and with it both actions.
    muteMenu = new QMenu;
    lockAction = muteMenu->addAction(QStringLiteral("禁言"));
    unlockAction = muteMenu->addAction(QStringLiteral("取消禁言"));

    // Every row except another sender's picture gets a transparent background.
    if (type != OtherPicture)
        setStyleSheet(QStringLiteral("QWidget{background-color: transparent;}"));

    rowLayout = new QHBoxLayout;
    messageBox = new QTextEdit(this);
    messageBox->setObjectName(QStringLiteral("chatMessageBox"));
    // The second spacer is placed only by time lines; layoutInitial deletes it for every other
    // row.
    spacer = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding);
    secondSpacer = new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Expanding);
    nameLine = new QTextEdit(this);
    nameLine->setObjectName(QStringLiteral("chatNameLine"));

    // User type "0" gets the teacher head and a blue name, "1" the student head, and "5" its own
    // head with a blue name. Any other type leaves headPixmap null, so no head is shown and
    // resizeItem counts the head's width as 0.
    if (userType == QLatin1String("0")) {
        headPixmap.load(kTeacherHead);
        nameLine->setStyleSheet(kBlueName);
    } else if (userType == QLatin1String("1")) {
        headPixmap.load(kStudentHead);
        nameLine->setStyleSheet(QStringLiteral("QTextEdit{}"));
    } else if (userType == QLatin1String("5")) {
        headPixmap.load(kType5Head);
        nameLine->setStyleSheet(kBlueName);
    }

    headLabel = new QLabel(this);
    headLabel->setObjectName(QStringLiteral("chatHead"));
    if (!headPixmap.isNull())
        headLabel->setPixmap(headPixmap.scaled(kHeadSize, kHeadSize, Qt::IgnoreAspectRatio,
                                               Qt::SmoothTransformation));
    // The label is sized to its pixmap here, so resizeItem can read a real width and height from
    // it.
    headLabel->adjustSize();
    headLabel->installEventFilter(this);

    setUpTextBox(nameLine, title);
    QFont font = messageBox->font();
    // The font is set before any text is measured, so the line widths and wrapped height match
    // what the box draws.
    font.setPointSize(10);
    messageBox->setFont(font);

    if (type == SelfText || type == OtherText) {
        // The cut text is kept for measuring; the bubble shows the same text.
        messageText = shownText(text);
        textColumn = new QWidget(this);
        setUpTextBox(messageBox, messageText);
        messageBox->setStyleSheet(userType == QLatin1String("0") ? kLecturerBubble : kOtherBubble);
    } else if (type == SelfPicture || type == OtherPicture) {
        thumbnail = new QLabel(this);
        thumbnail->setObjectName(QStringLiteral("chatThumbnail"));
        thumbnail->installEventFilter(this);
        pictureColumn = new QWidget(this);
        pictureFile = text;
        // A thumbnail made beforehand is used as given; without one, the file is read and shrunk
        // here on the GUI thread.
        showPicture(thumbnailMade ? *thumbnailMade
                                  : ChatPictureImage::readFile(pictureFile,
                                                               ChatPictureImage::thumbnailBox, true));
    }

    // Time lines get the original text, uncut, since only text rows go through shownText.
    layoutInitial(text);
    rowLayout->setContentsMargins(0, 0, 0, 0);
    rowLayout->setSpacing(12);
    setLayout(rowLayout);
    // fittedWidth starts at -1, so this first call always fits the row.
    resizeItem(width);
    connect(lockAction, &QAction::triggered, this, &ChatItemWidget::soltLockSpeak);
    connect(unlockAction, &QAction::triggered, this, &ChatItemWidget::soltUnlockSpeak);
}

ChatItemWidget::~ChatItemWidget()
{
    delete muteMenu; // owns both actions
}

// The aspect ratio comes from the picture's own size, not the thumbnail's. When decoding failed,
// pictureRead stays false and the label still gets whatever image came back, which may be null.
void ChatItemWidget::showPicture(const ChatPictureImage::Picture &picture)
{
    // The aspect ratio is the picture's own; the row keeps only the shrunk thumbnail.
    if (picture.check == ChatPictureImage::Check::Decoded && !picture.image.isNull()) {
        aspectRatio = double(picture.size.width()) / double(picture.size.height());
        pictureRead = true;
    } else {
        qWarning() << "open failed" << pictureFile;
    }
    thumbnail->setPixmap(QPixmap::fromImage(picture.image));
    thumbnail->setScaledContents(true);
    thumbnail->setStyleSheet(QStringLiteral("QLabel{border-radius: 4px;}"));
}

// Rows of the user's own messages go spacer, column, head, pushing them to the right; other rows
// mirror this with the head first.
void ChatItemWidget::layoutInitial(const QString &text)
{
    const bool self = type == SelfText || type == SelfPicture;
    const Qt::Alignment side = self ? Qt::AlignRight : Qt::AlignLeft;
    switch (type) {
    // A time line places both spacers around the box and returns before the second spacer is
    // deleted.
    case TimeLine:
        setUpTextBox(messageBox, text);
        messageBox->setStyleSheet(kTimeLineStyle);
        nameLine->hide();
        headLabel->hide();
        rowLayout->addItem(spacer);
        rowLayout->addWidget(messageBox);
        rowLayout->addItem(secondSpacer);
        return;
    case SelfText:
    case OtherText: {
        auto *column = new QVBoxLayout(textColumn);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(12);
        column->addWidget(nameLine, 0, side);
        column->addWidget(messageBox, 0, side);
        break;
    }
    case SelfPicture:
    case OtherPicture: {
        messageBox->hide();
        auto *column = new QVBoxLayout(pictureColumn);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(type == SelfPicture ? 0 : 12);
        column->addWidget(nameLine, 0, side);
        column->addWidget(thumbnail, type == SelfPicture ? 1 : 0, side);
        break;
    }
    }
    // build creates only one of the two columns, matching the row's type.
    QWidget *column = textColumn ? textColumn : pictureColumn;
    if (self) {
        rowLayout->addItem(spacer);
        rowLayout->addWidget(column, 1, Qt::AlignTop);
        rowLayout->addWidget(headLabel, 0, Qt::AlignTop);
    } else {
        rowLayout->addWidget(headLabel, 0, Qt::AlignTop);
        rowLayout->addWidget(column, 1, Qt::AlignTop);
        rowLayout->addItem(spacer);
    }
    // The second spacer was never added to a layout for these rows, so no layout owns it and it
    // must be deleted here.
    delete secondSpacer; // placed by time lines only
    secondSpacer = nullptr;
}

// The cached height is reused while the box width is unchanged; the cache fields are mutable so
// this const method can fill them.
int ChatItemWidget::wrappedTextHeight(int boxWidth) const
{
    if (boxWidth == wrappedBoxWidth)
        return wrappedHeight;
    wrappedBoxWidth = boxWidth;
    // The box's own document, laid out at the width its text gets in the box: the box then finds
    // its text laid out already rather than laying it out a second time.
    QTextDocument *document = messageBox->document();
    // The 12 pixels of side borders are taken off, and qMax keeps the text width at least 1 even
    // when the box is narrower than its borders.
    document->setTextWidth(qMax(1, boxWidth - kBubbleBorderWidth));
    // The margin under the last line may be covered; the lines themselves may not.
    wrappedHeight = int(std::ceil(document->size().height() - document->documentMargin()))
                    + kBubbleBorderHeight;
    return wrappedHeight;
}

int ChatItemWidget::textWidth() const
{
    // An empty message counts as 10 pixels wide, so its bubble still gets some width.
    if (messageText.isEmpty())
        return 10;
    return messageBox->fontMetrics().horizontalAdvance(messageText);
}

void ChatItemWidget::resizeItem(int width)
{
    // The same width as the last fit changes nothing; the first call always passes because
    // fittedWidth starts at -1.
    if (width == fittedWidth)
        return;
    fittedWidth = width;
    switch (type) {
    case TimeLine:
        messageBox->setAlignment(Qt::AlignHCenter);
        rowLayout->setAlignment(messageBox, Qt::AlignHCenter);
        // The box's first height is the base; later fits at the same factor keep the row's height.
        if (timeLineHeight == 0)
            timeLineHeight = messageBox->height();
        setFixedHeight(int(timeLineHeight * g_scaleFactor));
        return;
    case SelfText:
    case OtherText: {
        nameLine->document()->adjustSize();
        // The name line is fixed to the size of its laid-out document.
        nameLine->setFixedSize(nameLine->document()->size().toSize());
        // Each line of a text that holds line breaks is measured apart, once.
        if (lineWidths.isEmpty()) {
            const QStringList lines = messageText.split(QLatin1Char('\n'));
            if (lines.size() <= 1) {
                // A single line uses textWidth, so an empty message measures 10; a text with line
                // breaks measures each line on its own.
                lineWidths << textWidth();
            } else {
                for (const QString &line : lines)
                    lineWidths << messageBox->fontMetrics().horizontalAdvance(line);
            }
        }
        // With no head picture, the bubble may use the head's space as well.
        const int head = headPixmap.isNull() ? 0 : headLabel->width();
        const ChatBubbleGeometry::TextBox box =
            ChatBubbleGeometry::textBox(lineWidths, width, head, g_scaleFactor);
        messageBox->setFixedWidth(box.width);
        // The line estimate assumes a line height; a taller font on this screen gets the height
        // its wrapped text really needs, so no line is cut off.
        const int height = qMax(box.height, wrappedTextHeight(box.width));
        messageBox->setFixedHeight(height);
        // The row is at least as tall as the head; otherwise it is the bubble plus the name line
        // plus 20, for example 55 + 20 + 20 = 95.
        setFixedHeight(qMax(headLabel->height(), height + nameLine->height() + 20));
        return;
    }
    case SelfPicture:
    case OtherPicture: {
        nameLine->document()->adjustSize();
        const QSizeF doc = nameLine->document()->size();
        nameLine->setFixedWidth(int(doc.width()));
        // On scales above 1.3 the name line gets 5 extra pixels of height.
        nameLine->setFixedHeight(int(doc.height()) + (g_scaleFactor > 1.3 ? 5 : 0));
        const QSize size = ChatBubbleGeometry::thumbnail(thumbnail->width(), width,
                                                         pictureRead ? aspectRatio : 0);
        thumbnail->setFixedSize(size);
        // The row is the thumbnail plus the name line plus 36 pixels.
        setFixedHeight(size.height() + nameLine->height() + 36);
        return;
    }
    }
}

void ChatItemWidget::showHead(const QString &resource)
{
    QPixmap pixmap(resource);
    headLabel->setPixmap(
        pixmap.scaled(kHeadSize, kHeadSize, Qt::IgnoreAspectRatio, Qt::SmoothTransformation));
}

// Only the head picture changes here; the muted flag is set from g_noTalkUserList when the menu
// opens.
void ChatItemWidget::setLockSpeak(bool mutedNow)
{
    showHead(mutedNow ? kMutedHead : kStudentHead);
}

// A repeated lock is ignored. Otherwise the head shows muted and the sender's id goes out with
// true.
void ChatItemWidget::soltLockSpeak()
{
    if (muted)
        return;
    muted = true;
    showHead(kMutedHead);
    emit signalBoolLuck(userId, true);
}

void ChatItemWidget::soltUnlockSpeak()
{
    if (!muted)
        return;
    muted = false;
    showHead(kStudentHead);
    emit signalBoolLuck(userId, false);
}

// A context menu on the head opens the mute menu for every sender but the lecturer. The muted flag
// is refreshed from g_noTalkUserList first, so only the matching action is enabled, and the event
// is still passed on.
bool ChatItemWidget::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == headLabel && event->type() == QEvent::ContextMenu && userId != g_lectId) {
        muted = g_noTalkUserList.contains(userId);
        lockAction->setEnabled(!muted);
        unlockAction->setEnabled(muted);
        muteMenu->move(static_cast<QContextMenuEvent *>(event)->globalPos());
        muteMenu->show();
        return QWidget::eventFilter(watched, event);
    }
    // thumbnail is null on text rows, so it is checked first; a double click asks for a preview of
    // the file and is consumed.
    if (thumbnail && watched == thumbnail && event->type() == QEvent::MouseButtonDblClick) {
        emit signalPreviewPicture(pictureFile);
        return true;
    }
    return QWidget::eventFilter(watched, event);
}
