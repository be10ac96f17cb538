/*
 * Drives the chat picture browser's window. It builds the form, then turns button presses into
 * numbered requests that it signals to a PictureBrowserWorker living on a QThread of its own, and
 * shows each result the worker signals back. Every request takes the next value of m_sent and
 * every result stores its ticket in m_answered, which is what isWorking compares. Loaded, scaled
 * and turned results for a path other than m_currentPath are dropped, so the teacher can step on
 * while older requests are still served. Adding to the courseware runs local checks, a decode
 * check in the worker, then an upload whose end TransferFileManager reports.
 */
#include "chat/picturebrowserwidget.h"

#include "chat/chatpictureimage.h"
#include "chat/chatresources.h"
#include "chat/mscrollarea.h"
#include "chat/picturebrowserworker.h"
#include "container/userinfohash.h"
#include "transferfile/transferfilemanager.h"
#include "userinfo/userinfo.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "utils/stringutil.h"

#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// Sixty-two letters and digits from which each upload id of kFileIdLength characters is drawn.
const char kIdAlphabet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
constexpr int kFileIdLength = 40;
constexpr int kTipMs = 2000;
// The shrink and enlarge factors are not inverses: 1.2 then 0.8 gives 0.96, so a step back to the
// fitted level reloads the picture instead of scaling it (see zoomIn and zoomOut).
constexpr double kShrink = 0.8;
constexpr double kEnlarge = 1.2;

// For name "left" the button shows left_1.png and switches to left_2.png while hovered or pressed.
QString buttonStyle(const QString &name)
{
    return QStringLiteral("QPushButton{border-image:url(:/image/chat/%1_1.png)}"
                          "QPushButton:hover{border-image:url(:/image/chat/%1_2.png);}"
                          "QPushButton:pressed{border-image:url(:/image/chat/%1_2.png);}")
        .arg(name);
}

QPushButton *formButton(QWidget *parent, const char *name)
{
    auto *button = new QPushButton(parent);
    button->setObjectName(QLatin1String(name));
    return button;
}
} // namespace

// Lays out a row of the left button, the scroll area and the right button above the tool row;
// every widget is created with a parent, so Qt's parent tree owns them.
void PictureBrowserWidget::Form::setupUi(QWidget *browser)
{
    browser->setObjectName(QStringLiteral("PictureBrowserWidget"));
    browser->setWindowTitle(QStringLiteral("Form"));
    verticalLayout = new QVBoxLayout(browser);
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    horizontalLayout = new QHBoxLayout;
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));

    leftBtn = formButton(browser, "leftBtn");
    leftBtn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    gridLayout_4 = new QGridLayout;
    gridLayout_4->setObjectName(QStringLiteral("gridLayout_4"));
    scrollArea = new MScrollArea(browser);
    scrollArea->setObjectName(QStringLiteral("scrollArea"));
    // The contents widget follows the viewport, whose size fittedSize hands to the worker as the
    // box a loaded picture fits into.
    scrollArea->setWidgetResizable(true);
    scrollAreaWidgetContents_2 = new QWidget;
    scrollAreaWidgetContents_2->setObjectName(QStringLiteral("scrollAreaWidgetContents_2"));
    gridLayout = new QGridLayout(scrollAreaWidgetContents_2);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    imgLabel = new QLabel(scrollAreaWidgetContents_2);
    imgLabel->setObjectName(QStringLiteral("imgLabel"));
    // The label fills the area and centres its picture.
    gridLayout->addWidget(imgLabel, 0, 0, 1, 1);
    scrollArea->setWidget(scrollAreaWidgetContents_2);
    gridLayout_4->addWidget(scrollArea, 0, 0, 1, 1);
    rightBtn = formButton(browser, "rightBtn");
    horizontalLayout->addWidget(leftBtn);
    horizontalLayout->addLayout(gridLayout_4);
    horizontalLayout->addWidget(rightBtn);

    toolWidget = new QWidget(browser);
    toolWidget->setObjectName(QStringLiteral("toolWidget"));
    toolsLayout = new QHBoxLayout(toolWidget);
    toolsLayout->setObjectName(QStringLiteral("toolsLayout"));
    rotateBtn = formButton(toolWidget, "rotateBtn");
    zoomInBtn = formButton(toolWidget, "zoomInBtn");
    zoomOutBtn = formButton(toolWidget, "zoomOutBtn");
    addToSubjectBtn = formButton(toolWidget, "addToSubjectBtn");
    addToSubjectBtn->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    // The expanding spacer pushes the tools to the right; the fixed gaps of 100 and 25 pixels set
    // off the add button and keep it from the edge.
    toolsLayout->addItem(new QSpacerItem(45, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    toolsLayout->addWidget(rotateBtn);
    toolsLayout->addWidget(zoomInBtn);
    toolsLayout->addWidget(zoomOutBtn);
    toolsLayout->addItem(new QSpacerItem(100, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));
    toolsLayout->addWidget(addToSubjectBtn);
    toolsLayout->addItem(new QSpacerItem(25, 20, QSizePolicy::Fixed, QSizePolicy::Minimum));

    verticalLayout->addLayout(horizontalLayout);
    verticalLayout->addWidget(toolWidget);

    rotateBtn->setToolTip(QStringLiteral("旋转"));
    zoomInBtn->setToolTip(QStringLiteral("缩小"));
    zoomOutBtn->setToolTip(QStringLiteral("放大"));
}

PictureBrowserWidget::PictureBrowserWidget(QWidget *parent)
    : QWidget(parent)
    , ui(new Form)
{
    chatResourcesInitial();
    // setupUi must run before initial, which connects, sizes and styles the form's widgets; the
    // worker thread is started last.
    ui->setupUi(this);
    initial();
    workerInitial();
}

PictureBrowserWidget::~PictureBrowserWidget()
{
    // Requests not yet begun are dropped; one under way (a turn is saved whole or not at all)
    // is let finish.
    m_thread->quit();
    m_thread->wait();
    delete ui;
}

void PictureBrowserWidget::workerInitial()
{
    // The thread is a child of this widget, but the worker has no parent, since an object with a
    // parent cannot be moved to another thread; it is deleted through deleteLater once the thread
    // finishes.
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("Picture Browser"));
    m_worker = new PictureBrowserWorker;
    m_worker->moveToThread(m_thread);
    connect(m_thread, &QThread::finished, m_worker, &QObject::deleteLater);
    connect(this, &PictureBrowserWidget::loadOut, m_worker, &PictureBrowserWorker::loadIn);
    connect(this, &PictureBrowserWidget::scaleOut, m_worker, &PictureBrowserWorker::scaleIn);
    connect(this, &PictureBrowserWidget::turnOut, m_worker, &PictureBrowserWorker::turnIn);
    connect(this, &PictureBrowserWidget::checkOut, m_worker, &PictureBrowserWorker::checkIn);
    // The worker lives on another thread, so results arrive through a queued connection; that is
    // why the worker registers PictureBrowserResult as a meta type in its constructor.
    connect(m_worker, &PictureBrowserWorker::resultOut, this, &PictureBrowserWidget::resultIn);
    m_thread->start();
}

void PictureBrowserWidget::initial()
{
    m_rotationCount = 0;
    connect(ui->leftBtn, &QPushButton::clicked, this, &PictureBrowserWidget::onSlotForward);
    connect(ui->rightBtn, &QPushButton::clicked, this, &PictureBrowserWidget::onSlotNext);
    connect(ui->zoomOutBtn, &QPushButton::clicked, this, &PictureBrowserWidget::zoomOut);
    connect(ui->zoomInBtn, &QPushButton::clicked, this, &PictureBrowserWidget::zoomIn);
    connect(ui->rotateBtn, &QPushButton::clicked, this, &PictureBrowserWidget::rotateImage);
    connect(ui->addToSubjectBtn, &QPushButton::clicked, this, &PictureBrowserWidget::onSlotSubject);

    resize(640, 480);
    ui->scrollArea->setFrameShape(QFrame::NoFrame);
    ui->scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    ui->scrollArea->setAlignment(Qt::AlignCenter);
    ui->imgLabel->setAlignment(Qt::AlignCenter);

    ui->toolWidget->setFixedHeight(50);
    for (QPushButton *button : {ui->leftBtn, ui->rightBtn, ui->zoomInBtn, ui->zoomOutBtn,
                                ui->rotateBtn})
        button->setFixedSize(32, 32);
    ui->addToSubjectBtn->setFixedSize(102, 34);
    ui->leftBtn->setToolTip(QStringLiteral("forward"));
    ui->rightBtn->setToolTip(QStringLiteral("next"));

    ui->scrollArea->setStyleSheet(QStringLiteral("QScrollArea{ background-color:white;}"));
    ui->leftBtn->setStyleSheet(buttonStyle(QStringLiteral("left")));
    ui->rightBtn->setStyleSheet(buttonStyle(QStringLiteral("right")));
    ui->zoomInBtn->setStyleSheet(buttonStyle(QStringLiteral("in")));
    ui->zoomOutBtn->setStyleSheet(buttonStyle(QStringLiteral("out")));
    ui->rotateBtn->setStyleSheet(buttonStyle(QStringLiteral("rotate")));
    ui->addToSubjectBtn->setStyleSheet(buttonStyle(QStringLiteral("op")));

    tipLabel = new QLabel(this);
    tipLabel->setObjectName(QStringLiteral("pictureTipLabel"));
    tipLabel->setStyleSheet(QStringLiteral(
        "QLabel{color:white;background-color:rgb(253,140,41);border-radius:2px;}"));
    tipLabel->setAlignment(Qt::AlignCenter);
    tipLabel->setFixedWidth(int(120 * g_scaleFactor));
    // Placed once from the 640 by 480 size just set: with g_scaleFactor 1 the label is 120 wide at
    // (260, 220).
    tipLabel->move((width() - tipLabel->width()) / 2, height() / 2 - 20);
    tipLabel->hide();

    // A new window starts at the fitted level 3, between smallestLevel -1 and largestLevel 9.
    m_zoomLevel = fittedLevel;
}

void PictureBrowserWidget::showTip(const QString &text)
{
    tipLabel->setText(text);
    tipLabel->show();
    tipLabel->raise();
    // The timer is bound to tipLabel, so it does nothing if the label is destroyed first.
    QTimer::singleShot(kTipMs, tipLabel, &QLabel::hide);
}

void PictureBrowserWidget::onOpenImage(const QString &path)
{
    // Opening a picture from the chat starts again at the fitted level; other loads leave
    // m_zoomLevel as it is.
    m_zoomLevel = fittedLevel;
    onSlotLoadImage(path);
}

QSize PictureBrowserWidget::fittedSize() const
{
    // The visible area, not the label: after enlarging, the label has grown with its picture,
    // and the fitted picture must fit the window again.
    return ui->scrollArea->viewport()->size();
}

void PictureBrowserWidget::onSlotLoadImage(const QString &path)
{
    // The path is stored before the request goes out, so results for the previous picture that
    // arrive later are dropped.
    m_currentPath = path;
    // The sender is named at once when the header is a picture's; the picture follows from the
    // worker, decoded at the size it is shown.
    if (ChatPictureImage::probeFile(path).check == ChatPictureImage::Check::Decoded) {
        // Every entry with this path emits its sender's name; with duplicates, the last one's id
        // stays in m_senderId.
        for (const auto &entry : qAsConst(g_chatPictureList)) {
            if (entry.first != path)
                continue;
            m_senderId = entry.second;
            UserInfo sender;
            g_userInfoHash.selectUserInfo(m_senderId, sender);
            emit signalUserNameOut(sender.getUserName());
        }
    }
    // Tickets start at 1, since m_sent starts at 0.
    emit loadOut(++m_sent, path, fittedSize());
}

void PictureBrowserWidget::resultIn(const PictureBrowserResult &result)
{
    // The worker answers in the order asked, so once the last ticket sent comes back, m_answered
    // equals m_sent and isWorking is false.
    m_answered = result.ticket;
    switch (result.kind) {
    case PictureBrowserResult::Loaded:
        showLoaded(result);
        break;
    case PictureBrowserResult::Scaled:
        showScaled(result);
        break;
    case PictureBrowserResult::Turned:
        showTurned(result);
        break;
    case PictureBrowserResult::Checked:
        addChecked(result);
        break;
    }
}

void PictureBrowserWidget::showLoaded(const PictureBrowserResult &result)
{
    // A picture the teacher has already stepped away from is not shown.
    if (result.path != m_currentPath || result.image.isNull())
        return;
    // Unlike showScaled, the label is not resized here and keeps the size the layout gives it.
    m_loadedImage = result.image;
    ui->imgLabel->clear();
    m_shownImage = result.image;
    m_pixmap = QPixmap::fromImage(m_shownImage);
    m_currentSize = result.currentSize;
    ui->imgLabel->setPixmap(m_pixmap);
}

void PictureBrowserWidget::showScaled(const PictureBrowserResult &result)
{
    if (result.path != m_currentPath || result.image.isNull())
        return;
    m_shownImage = result.image;
    m_pixmap = QPixmap::fromImage(m_shownImage);
    m_currentSize = result.currentSize;
    ui->imgLabel->setPixmap(m_pixmap);
    // The label takes the scaled size, so a picture larger than the viewport can be held by the
    // scroll area.
    ui->imgLabel->resize(m_currentSize);
}

void PictureBrowserWidget::showTurned(const PictureBrowserResult &result)
{
    // The file is turned even when the teacher has stepped on; the count and the view are the
    // shown picture's.
    if (result.path != m_currentPath)
        return;
    if (result.turn != PictureBrowserResult::TurnDone) {
        showTip(result.turn == PictureBrowserResult::TurnFormatNotWritable
                    ? QStringLiteral("该格式的图片不能旋转！")
                    : QStringLiteral("旋转后的图片保存失败！"));
        return;
    }
    // Counted modulo four: the third turn leaves 3 and the fourth brings it back to 0.
    // m_currentSize is not touched, since the worker keeps the zoom's size across a turn.
    m_rotationCount = (m_rotationCount + 1) % 4;
    m_loadedImage = result.image;
    m_shownImage = result.image;
    ui->imgLabel->resize(m_shownImage.size());
    ui->imgLabel->setPixmap(QPixmap::fromImage(m_shownImage));
}

void PictureBrowserWidget::step(int offset, const QString &endTip)
{
    // The end to check is the list's first entry when stepping back and its last when stepping on.
    // With a, b, c and c shown, next shows the end tip, while back finds c at index 2 and loads b.
    const QString end = offset < 0 ? (g_chatPictureList.isEmpty() ? QString()
                                                                   : g_chatPictureList.first().first)
                                   : (g_chatPictureList.isEmpty() ? QString()
                                                                  : g_chatPictureList.last().first);
    if (g_chatPictureList.size() <= 1 || end == m_currentPath) {
        showTip(endTip);
        return;
    }
    // A path not in the list leaves the view unchanged; the turn count restarts because it belongs
    // to the shown picture.
    for (int i = 0; i < g_chatPictureList.size(); ++i) {
        if (g_chatPictureList.at(i).first != m_currentPath)
            continue;
        m_rotationCount = 0;
        onSlotLoadImage(g_chatPictureList.at(i + offset).first);
        return;
    }
}

void PictureBrowserWidget::onSlotForward()
{
    step(-1, QStringLiteral("已经是第一张图片！"));
}

void PictureBrowserWidget::onSlotNext()
{
    step(1, QStringLiteral("已经是最后一张图片！"));
}

void PictureBrowserWidget::zoomIn()
{
    // Shrinking stops below 0: from the fitted 3 there are four steps, down to -1.
    if (m_zoomLevel < 0) {
        showTip(QStringLiteral("已缩至最小!"));
        return;
    }
    const int was = m_zoomLevel--;
    // Coming back from 4 to the fitted 3 reloads the picture fitted to the viewport; multiplying
    // by 0.8 would leave it at 0.96 of the fitted size.
    if (was == fittedLevel + 1)
        onSlotLoadImage(m_currentPath);
    else
        scaleImage(kShrink);
}

void PictureBrowserWidget::zoomOut()
{
    // Enlarging stops at largestLevel, six steps above the fitted 3.
    if (m_zoomLevel >= largestLevel) {
        showTip(QStringLiteral("已放至最大!"));
        return;
    }
    const int was = m_zoomLevel++;
    // From 2 back to 3 reloads for the same reason as in zoomIn: 0.8 then 1.2 would give 0.96.
    if (was == fittedLevel - 1)
        onSlotLoadImage(m_currentPath);
    else
        scaleImage(kEnlarge);
}

void PictureBrowserWidget::scaleImage(double factor)
{
    // Only the factor is sent: the worker multiplies the size it last returned, so steps compound,
    // e.g. two enlargements give 1.44 times the fitted size.
    emit scaleOut(++m_sent, m_currentPath, factor);
}

void PictureBrowserWidget::rotateImage()
{
    // Each step turns the picture in the file by one quarter and shows the file as it then is.
    // A format that cannot be written is told from the header at once.
    const ChatPictureImage::Picture header = ChatPictureImage::probeFile(m_currentPath);
    // A header that does not decode is still sent; the worker then reports the turn as not saved.
    if (header.check == ChatPictureImage::Check::Decoded
        && !PictureBrowserWorker::canWrite(header.format)) {
        qWarning() << "the picture's format cannot be written, not turned! path:"
                   << m_currentPath << "format:" << header.format;
        showTip(QStringLiteral("该格式的图片不能旋转！"));
        return;
    }
    // The turned picture is fitted to the viewport, as a loaded one is.
    emit turnOut(++m_sent, m_currentPath, fittedSize());
}

QString PictureBrowserWidget::courseRefusal(const QString &path)
{
    // The first failing check is returned, in order: a name over 30 characters, a file over
    // 209715200 bytes (200 × 1024 × 1024), then a comma in the base name, the part before the
    // first dot. A missing file has size 0 and passes the size check.
    const QFileInfo info(path);
    if (info.fileName().size() > maxCourseFileNameLength)
        return QStringLiteral("文件名太长");
    if (info.size() > maxCourseFileBytes)
        return QStringLiteral("文件大小不能超过200M");
    if (info.baseName().contains(QLatin1Char(',')))
        return QStringLiteral("文件名不允许包含特殊字符");
    return QString();
}

bool PictureBrowserWidget::tellAdded(const QString &path)
{
    // An entry counts as soon as it contains path as a substring, not only when it equals it.
    for (const QString &added : qAsConst(g_coursePictureList)) {
        if (added.contains(path)) {
            qDebug() << "added already:" << added;
            showTip(QStringLiteral("该图片已添加！"));
            return true;
        }
    }
    return false;
}

void PictureBrowserWidget::onSlotSubject()
{
    if (tellAdded(m_currentPath))
        return;
    // A path that is not a regular file is only logged; no tip is shown.
    if (!QFileInfo(m_currentPath).isFile()) {
        qWarning() << "open failure" << m_currentPath;
        return;
    }
    // A refused picture is not recorded as added: the teacher may rename or shrink it and try
    // again, and is told the real reason each time.
    const QString refusal = courseRefusal(m_currentPath);
    if (!refusal.isEmpty()) {
        showTip(refusal);
        return;
    }
    // Only a picture that decodes becomes courseware; the worker tells.
    emit checkOut(++m_sent, m_currentPath);
}

void PictureBrowserWidget::addChecked(const PictureBrowserResult &result)
{
    // A second press may have added it meanwhile.
    if (tellAdded(result.path))
        return;
    // The result's path, not m_currentPath, is added, so a picture stepped away from meanwhile is
    // still uploaded.
    if (!result.decodes) {
        showTip(QStringLiteral("图片无法打开，不能添加！"));
        return;
    }
    // The manager is created for the first added picture and owned by this widget; its status
    // signal reaches courseUploadStatusIn.
    if (!m_transfer) {
        m_transfer = new TransferFileManager(this);
        connect(m_transfer, &TransferFileManager::signalTransferStatus, this,
                &PictureBrowserWidget::courseUploadStatusIn);
    }
    // The id keys both the queued upload and m_courseUploads, which is how courseUploadStatusIn
    // finds the path again.
    const QString fileId = StringUtil::randomString(kFileIdLength, QLatin1String(kIdAlphabet));
    // When the queue refuses, nothing is recorded, so a later press tries anew.
    if (!m_transfer->pushPostFileQueue(fileId, result.path, 1)) {
        qWarning() << "the upload is not queued! path:" << result.path;
        return;
    }
    qInfo() << "upload queued:" << fileId << result.path;
    // Listed while it travels, so a second press does not send it twice; success is told only
    // once the upload has ended.
    m_courseUploads.insert(fileId, result.path);
    g_coursePictureList.append(result.path);
}

void PictureBrowserWidget::courseUploadStatusIn(const QString &fileId,
                                                TransferInfo::TransferStatus status,
                                                const QString &text, int progress)
{
    Q_UNUSED(progress)
    if (status != TransferInfo::Uploaded && status != TransferInfo::UploadFailed)
        return;
    // take finds and forgets the upload at once, so each upload's end is told only once; an id not
    // in the hash gives a null path and is ignored.
    const QString path = m_courseUploads.take(fileId);
    if (path.isNull())
        return;
    if (status == TransferInfo::Uploaded) {
        qInfo() << "upload ended:" << fileId << path;
        showTip(QStringLiteral("已成功添加至课件！"));
        return;
    }
    // Not added: the teacher may try the same picture again.
    qWarning() << "the upload failed! fi:" << fileId << "path:" << path << "text:" << text;
    // Removed from g_coursePictureList, so tellAdded lets the next press through.
    g_coursePictureList.removeOne(path);
    showTip(QStringLiteral("添加至课件失败！"));
}
