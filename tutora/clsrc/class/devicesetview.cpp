/*
 * Runs the teacher's device check. A main stack holds an intro page and the check itself, where
 * left buttons switch between the system, speaker, microphone and camera pages, and a fifth page
 * shows the results. While the view is shown, a one-second timer refreshes whichever check page is
 * current. Answer buttons write verdicts into the result rows, colour the left buttons and move on
 * to the next page. Socket latency reports feed the network row, and hiding the view stores the
 * chosen devices and a flag that skips the intro next time.
 */
#include "class/devicesetview.h"

#include "class/audioinfo.h"
#include "class/classmanagerresources.h"
#include "class/systemcheckrules.h"
#include "class/volumeprogressbar.h"
#include "platform/diskspace.h"
#include "platform/systeminfo.h"
#include "socketclientmanager.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "utils/settingconfig.h"
#include "view/combobox.h"
#include "class/deviceinfolabel.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QSlider>
#include <QStackedWidget>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

DeviceSetView::DeviceSetView(QWidget *parent)
    : QWidget(parent), ui(new DeviceSetViewForm), settings(&SettingConfig::getSetting())
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    // Registered before setupUi and the icon set in initial, both of which name resource images.
    classManagerResourcesInitial();
    ui->setupUi(this);
    initial();
    audioInitial();
}

// Any running test is stopped before the test sound file and the audio object are closed.
DeviceSetView::~DeviceSetView()
{
    LOG_ENTRY(Debug);
    stopDeviceTest();
    if (testSoundFile.isOpen())
        testSoundFile.close();
    if (audioInfo)
        audioInfo->close();
    // Deferred so that no signal of it still on its way reaches a half-gone page.
    if (audioInfo) {
        audioInfo->disconnect(this);
        audioInfo->deleteLater();
    }
    // Deleting a child removes it from its parent, so the parents' own cleanup does not delete
    // these widgets a second time.
    delete refreshTimer;
    delete speakVolumeBar;
    delete microVolumeBar;
    delete cameraLabel;
    delete cameraPicture;
    delete ui;
}

void DeviceSetView::initial()
{
    LOG_ENTRY(Debug);
    // The network row shows this until the first socket elapsed report arrives.
    latencyText = QStringLiteral("0 ms");
    refreshTimer = new QTimer(this);
    refreshTimer->setObjectName(QStringLiteral("refreshTimer"));
    // Made without a parent; inserting each bar into a layout below puts it into the page that
    // holds that layout.
    speakVolumeBar = new VolumeProgressBar;
    microVolumeBar = new VolumeProgressBar;
    for (VolumeProgressBar *bar : {speakVolumeBar, microVolumeBar}) {
        bar->setFixedWidth(150);
        bar->setRange(0, 100);
    }
    speakVolumeBar->setObjectName(QStringLiteral("speakVolumeBar"));
    microVolumeBar->setObjectName(QStringLiteral("microVolumeBar"));
    ui->contect4Layout_2->insertWidget(1, speakVolumeBar);
    ui->contect4Layout_3->insertWidget(1, microVolumeBar);

    // All three device kinds are read once, half a second after construction, whatever page is
    // current. After that, a refresh reads only the page on screen.
    QTimer::singleShot(500, this, [this] {
        getSpeakInfo();
        getMicroInfo();
        getVideoInfo();
    });
    connect(refreshTimer, &QTimer::timeout, this, &DeviceSetView::slotRefreshTimeout);

    ui->productWidget->setTitleText(QStringLiteral("操作系统"));
    ui->processorWidget->setTitleText(QStringLiteral("处理器"));
    ui->memoryWidget->setTitleText(QStringLiteral("内存"));
    ui->diskWidget->setTitleText(QStringLiteral("硬盘"));
    ui->networkWidget->setTitleText(QStringLiteral("网络"));
    ui->result1Widget->setTitleText(QStringLiteral("系统"));
    ui->result2Widget->setTitleText(QStringLiteral("扬声器"));
    ui->result3Widget->setTitleText(QStringLiteral("麦克风"));
    ui->result4Widget->setTitleText(QStringLiteral("摄像头"));

    ui->speakComboBox->setPlaceholderText(QStringLiteral("没有播放设备"));
    ui->microComboBox->setPlaceholderText(QStringLiteral("没有录音设备"));
    ui->videoComboBox->setPlaceholderText(QStringLiteral("没有视频设备"));

    // Every answer and navigation button gets the same 160 by 45 size.
    for (QPushButton *b : {ui->okButton_0, ui->okButton_1, ui->okButton_2, ui->okButton_3, ui->okButton_4,
                           ui->okButton_5, ui->cancelButton_2, ui->cancelButton_3, ui->cancelButton_4,
                           ui->cancelButton_5})
        b->setFixedSize(160, 45);
    // Widths follow g_scaleFactor while heights stay fixed. With a factor of 1.5 the speaker
    // button is 105 by 40.
    ui->speakButton->setFixedSize(int(70 * g_scaleFactor), 40);
    ui->microButton->setFixedSize(int(80 * g_scaleFactor), 25);
    ui->videoButton->setFixedSize(int(90 * g_scaleFactor), 25);
    // Every left button starts out as passed until a check or an answer says otherwise.
    for (QPushButton *b : {ui->systemLeftButton, ui->speakLeftButton, ui->microLeftButton, ui->videoLeftButton})
        setPass(b, true);
    ui->speakButton->setIcon(QIcon(QStringLiteral(":/clsrc/image/classmanagerview/play_01.png")));

    for (QPushButton *b : {ui->systemLeftButton, ui->speakLeftButton, ui->microLeftButton, ui->videoLeftButton})
        connect(b, &QPushButton::toggled, this, &DeviceSetView::slotLeftButtonToggled);
    for (QPushButton *b : {ui->okButton_0, ui->okButton_1, ui->okButton_2, ui->okButton_3, ui->okButton_4,
                           ui->okButton_5, ui->cancelButton_2, ui->cancelButton_3, ui->cancelButton_4,
                           ui->cancelButton_5})
        connect(b, &QPushButton::clicked, this, &DeviceSetView::slotResultButtonClicked);
    connect(ui->speakButton, &QToolButton::clicked, this, &DeviceSetView::slotTestButtonClicked);
    connect(ui->microButton, &QPushButton::clicked, this, &DeviceSetView::slotTestButtonClicked);
    connect(ui->videoButton, &QPushButton::clicked, this, &DeviceSetView::slotTestButtonClicked);
    for (ComboBox *list : {ui->speakComboBox, ui->microComboBox, ui->videoComboBox})
        connect(list, qOverload<int>(&QComboBox::currentIndexChanged), this,
                &DeviceSetView::slotComboBoxCurrentChanged);
    connect(ui->speakSlider, &QSlider::valueChanged, this, &DeviceSetView::slotVolumeBarChanged);
    connect(ui->microSlider, &QSlider::valueChanged, this, &DeviceSetView::slotVolumeBarChanged);
    // Without a socket client, the network row keeps its initial latency text.
    if (g_socketClientManager) {
        connect(g_socketClientManager, &SocketClientManager::signalSocketElapsed, this,
                &DeviceSetView::slotSocketElapsed);
        connect(g_socketClientManager, &SocketClientManager::signalSocketTimeout, this,
                &DeviceSetView::slotSocketStateChange);
    }

    // Once the view has been hidden at least once, hideEvent has stored the flag, and the view
    // opens past the intro page.
    ui->mainStackedWidget->setCurrentIndex(
        settings->getValue(QStringLiteral("DeviceSet/initial")) == QLatin1String("1") ? 1 : 0);
}

// Re-polishing makes style sheets that select on the pass property pick up the new value. Without
// unpolish and polish, the old look would stay until the style is applied again.
void DeviceSetView::setPass(QWidget *button, bool pass)
{
    button->setProperty("pass", pass ? QStringLiteral("1") : QStringLiteral("0"));
    button->style()->unpolish(button);
    button->style()->polish(button);
    button->update();
}

// Only the newly checked button matters; a toggle to unchecked is ignored. A test left running on
// the old page is stopped, and the new page is refreshed at once rather than up to a second later
// by the timer.
void DeviceSetView::slotLeftButtonToggled(bool checked)
{
    if (!checked)
        return;
    stopDeviceTest();
    const QObject *from = sender();
    if (from == ui->systemLeftButton)
        ui->stackedWidget->setCurrentIndex(0);
    else if (from == ui->speakLeftButton)
        ui->stackedWidget->setCurrentIndex(1);
    else if (from == ui->microLeftButton)
        ui->stackedWidget->setCurrentIndex(2);
    else if (from == ui->videoLeftButton)
        ui->stackedWidget->setCurrentIndex(3);
    slotRefreshTimeout();
}

void DeviceSetView::showResultPage()
{
    // Making the checked button non-checkable for a moment leaves no left button checked.
    ui->videoLeftButton->update();
    ui->videoLeftButton->setCheckable(false);
    ui->videoLeftButton->setCheckable(true);
    // Index 4 is the result page, which slotRefreshTimeout leaves untouched.
    ui->stackedWidget->setCurrentIndex(4);
}

// The sender is looked up in a table of the six answer buttons. A match writes its result row,
// colours its left button and checks the next left button, whose toggle then switches to that page
// and refreshes it. The camera answers have no next button and open the result page instead.
void DeviceSetView::slotResultButtonClicked()
{
    const QObject *from = sender();
    struct Answer
    {
        QPushButton *button;
        DeviceInfoLabel *row;
        const char *info;
        bool pass;
        QPushButton *leftButton;
        QPushButton *next; // null: the result page
    };
    const Answer answers[] = {
        {ui->okButton_2, ui->result2Widget, "您选择了可以听到", true, ui->speakLeftButton, ui->microLeftButton},
        {ui->cancelButton_2, ui->result2Widget, "您选择了不可以听到", false, ui->speakLeftButton, ui->microLeftButton},
        {ui->okButton_3, ui->result3Widget, "您选择了可以看到", true, ui->microLeftButton, ui->videoLeftButton},
        {ui->cancelButton_3, ui->result3Widget, "您选择了不可以看到", false, ui->microLeftButton, ui->videoLeftButton},
        {ui->okButton_4, ui->result4Widget, "您选择了可以看到", true, ui->videoLeftButton, nullptr},
        {ui->cancelButton_4, ui->result4Widget, "您选择了不可以看到", false, ui->videoLeftButton, nullptr},
    };
    for (const Answer &answer : answers) {
        if (from != answer.button)
            continue;
        answer.row->setInfoText(QString::fromUtf8(answer.info));
        answer.row->setStatusText(answer.pass ? QStringLiteral("通过") : QStringLiteral("不通过"));
        setPass(answer.leftButton, answer.pass);
        if (answer.next)
            answer.next->setChecked(true);
        else
            showResultPage();
        return;
    }
    // The other buttons only move between pages. okButton_0 leaves the intro, okButton_1 goes on
    // to the speaker page, and okButton_5 starts again from the system page. cancelButton_5 does
    // the same as okButton_5 and also reports that the check is finished.
    if (from == ui->okButton_0) {
        ui->mainStackedWidget->setCurrentIndex(1);
    } else if (from == ui->okButton_1) {
        ui->speakLeftButton->setChecked(true);
    } else if (from == ui->okButton_5) {
        ui->systemLeftButton->setChecked(true);
    } else if (from == ui->cancelButton_5) {
        ui->systemLeftButton->setChecked(true);
        emit signalTestFinish();
    }
}

// Only the check page on screen is refreshed; the result page and any other index do nothing.
void DeviceSetView::slotRefreshTimeout()
{
    switch (ui->stackedWidget->currentIndex()) {
    case 0:
        getSystemInfo();
        break;
    case 1:
        getSpeakInfo();
        break;
    case 2:
        getMicroInfo();
        break;
    case 3:
        getVideoInfo();
        break;
    default:
        break;
    }
    LOG_ENTRY(Info);
}

void DeviceSetView::getSystemInfo()
{
    using namespace SystemCheckRules;
    ui->productWidget->setInfoText(QStringLiteral("%1 %2").arg(getSystemName(), wordSize(getCpuIdentifier())));
    ui->productWidget->setStatusText(statusOk);

    // The verdict comes from the load alone. A load of 37 shows as the CPU name followed by 37%.
    const qint64 load = getCpuUsage();
    ui->processorWidget->setInfoText(QStringLiteral("%1 %2%").arg(getCpuName()).arg(load));
    ui->processorWidget->setStatusText(processorStatus(load));

    // These start at zero before the call, and only memoryLoad is passed on to decide the verdict.
    quint64 available = 0;
    quint64 total = 0;
    int memoryLoad = 0;
    ui->memoryWidget->setInfoText(getMemoryInfoText(available, total, memoryLoad));
    ui->memoryWidget->setStatusText(memoryStatus(memoryLoad));

    qint64 freeBytes = 0;
    qint64 totalBytes = 0;
    // The disk verdict depends on the free bytes only, not on the total.
    ui->diskWidget->setInfoText(getDiskSpaceText(freeBytes, totalBytes));
    ui->diskWidget->setStatusText(diskStatus(freeBytes));

    // The text comes from the last socket report, or a timeout after a lost connection.
    ui->networkWidget->setInfoText(QStringLiteral("延迟 %1").arg(latencyText));
    ui->networkWidget->setStatusText(networkStatus(latencyText));

    // The system passes only when each of the four rows reads exactly statusOk. The product row is
    // always statusOk and is left out. One row with any other status fails the system row and
    // colours its left button as failed.
    bool allGood = true;
    for (const DeviceInfoLabel *row : {ui->processorWidget, ui->memoryWidget, ui->diskWidget, ui->networkWidget})
        allGood = allGood && row->statusLabel()->text() == statusOk;
    ui->result1Widget->setInfoText(allGood ? QStringLiteral("系统资源正常") : QStringLiteral("系统资源异常"));
    ui->result1Widget->setStatusText(allGood ? QStringLiteral("通过") : QStringLiteral("不通过"));
    setPass(ui->systemLeftButton, allGood);
}

void DeviceSetView::slotSocketElapsed(int elapsedMs)
{
    // Only the text is stored here; the network row shows it on the next refresh of the system
    // page.
    latencyText = SystemCheckRules::latencyText(elapsedMs);
}

void DeviceSetView::slotSocketStateChange(bool lost, const QString &)
{
    // A lost connection shows as a timeout until the next elapsed report replaces it. A change
    // that is not a loss keeps the last latency.
    if (lost)
        latencyText = QStringLiteral("超时");
}

namespace {

// Widens a device list so its placeholder ("没有视频设备" and the like) shows whole in the list's
// own font, whatever the screen's scale; the list's layout would otherwise give an empty list
// only its small default width and the placeholder would be cut to "没有…".
void fitPlaceholder(ComboBox *list)
{
    QLineEdit *edit = list->lineEdit();
    if (!edit)
        return;
    list->ensurePolished();
    edit->ensurePolished();
    // For example, a placeholder 84 pixels wide with no text margins needs 84 + 4 + 1 = 89 pixels
    // of text room.
    const QMargins margins = edit->textMargins();
    // The line edit keeps 2 pixels a side inside its contents, and one for the cursor.
    const int text = edit->fontMetrics().horizontalAdvance(edit->placeholderText()) + margins.left()
                     + margins.right() + 2 * 2 + 1;
    QStyleOptionComboBox option;
    option.initFrom(list);
    option.editable = true;
    // The style adds the frame and the drop-down arrow around that text width. The minimum width
    // only ever grows here and is never lowered.
    const QSize size = list->style()->sizeFromContents(QStyle::CT_ComboBox, &option, QSize(text, list->height()), list);
    if (list->minimumWidth() < size.width())
        list->setMinimumWidth(size.width());
}

} // namespace

void DeviceSetView::showEvent(QShowEvent *event)
{
    // Fonts and styles are final once the page is shown.
    for (ComboBox *list : {ui->speakComboBox, ui->microComboBox, ui->videoComboBox})
        fitPlaceholder(list);
    // The page is refreshed at once and then every second while it stays shown.
    slotRefreshTimeout();
    refreshTimer->start(1000);
    QWidget::showEvent(event);
}

// Stops the test and the refresh, and stores the flag that skips the intro on the next
// construction. Each chosen device is saved; an empty choice keeps the value already stored.
void DeviceSetView::hideEvent(QHideEvent *event)
{
    stopDeviceTest();
    refreshTimer->stop();
    settings->setValue(QStringLiteral("DeviceSet/initial"), QStringLiteral("1"));
    const std::pair<ComboBox *, const char *> keys[] = {{ui->speakComboBox, "AudioDevice/Speaker"},
                                                        {ui->microComboBox, "AudioDevice/Micro"},
                                                        {ui->videoComboBox, "CameraDevice/name"}};
    for (const auto &key : keys) {
        if (!key.first->currentText().isEmpty())
            settings->setValue(QLatin1String(key.second), key.first->currentText());
    }
    QWidget::hideEvent(event);
}

// Spacing and margins follow the view's size. On a 1600 by 840 view, each check layout gets
// margins of 100 on the left, 30 at the top and bottom and 400 on the right, and the tip spacing
// is 84.
void DeviceSetView::resizeEvent(QResizeEvent *event)
{
    const int w = event->size().width();
    const int h = event->size().height();
    ui->tipLayout->setSpacing(h / 10);
    for (QVBoxLayout *layout : {ui->systemLayout, ui->speakLayout, ui->microLayout, ui->videoLayout, ui->resultLayout})
        layout->setContentsMargins(w / 16, h / 28, w / 4, h / 28);
    QWidget::resizeEvent(event);
}
