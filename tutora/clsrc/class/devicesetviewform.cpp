/*
 * Builds the device check page's widget tree in code: a main stack whose page 0 is the first-run
 * tip and page 1 the test area, which holds a 140-pixel left column of four checkable buttons and
 * an inner stack of five check pages. Small helpers create, parent and name each widget in one
 * expression, and the stylesheets select widgets by those object names. The form keeps pointers to
 * the widgets and layouts that DeviceSetView later fills, enables or switches. The order of the
 * addWidget calls fixes every stack index, so reordering pages changes what each index shows.
 */
#include "class/devicesetviewform.h"

#include "view/combobox.h"
#include "class/deviceinfolabel.h"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QStackedWidget>
#include <QToolButton>
#include <QVBoxLayout>

namespace {

// Translates under the "DeviceSetView" context. That lets these free helpers, which have no
// QObject::tr of their own, share the translations of the page class.
QString tr(const char *text)
{
    return QCoreApplication::translate("DeviceSetView", text);
}

// Returns the same pointer with its own type T, so a widget can be constructed, named and stored
// in one statement. Rules such as QPushButton#okButton_1 in the stylesheets match only through
// these names.
template <typename T>
T *named(T *object, const char *name)
{
    object->setObjectName(QLatin1String(name));
    return object;
}

QLabel *label(const char *name, const char *text, QWidget *parent)
{
    return named(new QLabel(tr(text), parent), name);
}

QPushButton *button(const char *name, const char *text, QWidget *parent)
{
    return named(new QPushButton(tr(text), parent), name);
}

// The title size comes from the label's own stylesheet, which ranks above the page-wide stylesheet
// for this label.
QLabel *titleLabel(const char *name, const char *text, QWidget *parent)
{
    QLabel *title = label(name, text, parent);
    title->setStyleSheet(QStringLiteral("QLabel{font-size:26px;}"));
    return title;
}

// A grey tips box: "温馨提示" and the given lines.
QWidget *tipsBox(const char *name, const QList<const char *> &lines, QWidget *parent)
{
    auto *box = named(new QWidget(parent), name);
    // A plain QWidget paints a stylesheet background only with this attribute set; without it the
    // grey box would not show.
    box->setAttribute(Qt::WA_StyledBackground);
    // The title label is told apart by its object name "tipsTitle", so the id rule overrides the
    // grey colour that the general QLabel rule gives the tip lines.
    box->setStyleSheet(QStringLiteral("QWidget{background-color:#f3f4f9;}QLabel{color:#999999;}"
                                      "QLabel#tipsTitle{font-size:15px;color:#333333;margin-bottom:2px;}"));
    auto *layout = new QVBoxLayout(box);
    layout->addWidget(named(new QLabel(tr("温馨提示"), box), "tipsTitle"));
    for (const char *line : lines)
        layout->addWidget(new QLabel(tr(line), box));
    return box;
}

ComboBox *deviceList(const char *name, QWidget *parent)
{
    auto *list = named(new ComboBox(parent), name);
    list->setFixedHeight(40);
    // The drop-down area is borderless and transparent, and the arrow image replaces the style's
    // own arrow.
    list->setStyleSheet(QStringLiteral(
        "QComboBox{border:1px solid #dfe4e9;}QComboBox::drop-down{width:30px;border:none;"
        "background:transparent;}QComboBox::down-arrow{width:9px;height:5px;"
        "image:url(:/clsrc/image/classmanagerview/down_arrow.png);}"));
    return list;
}

QSlider *volumeSlider(const char *name, QWidget *parent)
{
    auto *slider = named(new QSlider(Qt::Horizontal, parent), name);
    // The range starts at -1, below any real volume. The slider stays at -1 and disabled until
    // DeviceSetView::sliderFromSystem enables it and sets the system volume, or 0 when reading
    // fails. DeviceSetView::slotVolumeBarChanged passes any negative value on as -1 instead of as
    // a volume.
    slider->setRange(-1, 100);
    slider->setValue(-1);
    slider->setEnabled(false);
    return slider;
}

// The trailing stretch keeps the widgets at their natural size and pushes them to the left. The
// layout is returned so callers can keep named rows such as contect4Layout_2.
QHBoxLayout *row(QVBoxLayout *into, const QList<QWidget *> &widgets, const char *name = nullptr)
{
    auto *layout = new QHBoxLayout;
    if (name)
        layout->setObjectName(QLatin1String(name));
    for (QWidget *w : widgets)
        layout->addWidget(w);
    layout->addStretch();
    into->addLayout(layout);
    return layout;
}

QVBoxLayout *pageLayout(QWidget *page, const char *name)
{
    auto *layout = named(new QVBoxLayout(page), name);
    layout->setSpacing(12);
    return layout;
}

// A left button's image follows its dynamic "pass" property ("1" or "0") and its checked state.
// The [pass] and :checked rules for the same id have equal specificity, so the later :checked rule
// wins and a checked button shows its "_02" image whatever its pass value. Until "pass" is set,
// neither pass rule matches and only the transparent base rule applies.
const char *const leftButtonStyle =
    "QPushButton{color:#666666;background:transparent;border:none;}"
    "QPushButton#systemLeftButton[pass=\"1\"]{border-image:url(:/clsrc/image/classmanagerview/system_01.png);}"
    "QPushButton#systemLeftButton[pass=\"0\"]{border-image:url(:/clsrc/image/classmanagerview/system_03.png);}"
    "QPushButton#systemLeftButton:checked{color:#0081ff;border-image:url(:/clsrc/image/classmanagerview/system_02.png);}"
    "QPushButton#speakLeftButton[pass=\"1\"]{border-image:url(:/clsrc/image/classmanagerview/speak_01.png);}"
    "QPushButton#speakLeftButton[pass=\"0\"]{border-image:url(:/clsrc/image/classmanagerview/speak_03.png);}"
    "QPushButton#speakLeftButton:checked{color:#0081ff;border-image:url(:/clsrc/image/classmanagerview/speak_02.png);}"
    "QPushButton#microLeftButton[pass=\"1\"]{border-image:url(:/clsrc/image/classmanagerview/micro_01.png);}"
    "QPushButton#microLeftButton[pass=\"0\"]{border-image:url(:/clsrc/image/classmanagerview/micro_03.png);}"
    "QPushButton#microLeftButton:checked{color:#0081ff;border-image:url(:/clsrc/image/classmanagerview/micro_02.png);}"
    "QPushButton#videoLeftButton[pass=\"1\"]{border-image:url(:/clsrc/image/classmanagerview/video_01.png);}"
    "QPushButton#videoLeftButton[pass=\"0\"]{border-image:url(:/clsrc/image/classmanagerview/video_03.png);}"
    "QPushButton#videoLeftButton:checked{color:#0081ff;border-image:url(:/clsrc/image/classmanagerview/video_02.png);}";

// Set on the whole page, so each rule reaches its widget only through the exact object name;
// renaming a widget silently drops its look. The result page swaps the colours: okButton_5
// ("重新检测") is red and cancelButton_5 ("检测完成") is green.
const char *const pageStyle =
    "QLabel#speakLabel,QLabel#microLabel,QLabel#videoLabel,QLabel#contect3Label_2,"
    "QLabel#contect3Label_3{font-size:15px;color:#999999;}"
    "QLabel#info1Label_2,QLabel#info1Label_3,QLabel#info2Label_3{color:#333333;}"
    "QToolButton#speakButton{color:#808d97;background:transparent;border:none;}"
    "QToolButton#speakButton:hover{color:#6aabd9;}"
    "QPushButton#microButton,QPushButton#videoButton{color:#808d97;border:1px solid #d3d3d3;"
    "border-radius:2px;background:transparent;}"
    "QPushButton#microButton:hover,QPushButton#videoButton:hover{color:white;background-color:#6aabd9;}"
    "QPushButton#microButton:disabled,QPushButton#videoButton:disabled{background-color:#f3f4f9;}"
    "QPushButton#okButton_1,QPushButton#okButton_2,QPushButton#okButton_3,QPushButton#okButton_4,"
    "QPushButton#cancelButton_5{font-size:16px;color:#55aa7f;border:1px solid #55aa7f;"
    "border-radius:2px;background:transparent;}"
    "QPushButton#okButton_1:hover,QPushButton#okButton_2:hover,QPushButton#okButton_3:hover,"
    "QPushButton#okButton_4:hover{color:white;background-color:#54aa7e;}"
    "QPushButton#cancelButton_5:hover{color:white;background-color:#da525b;}"
    "QPushButton#cancelButton_2,QPushButton#cancelButton_3,QPushButton#cancelButton_4,"
    "QPushButton#okButton_5{font-size:16px;color:#d95058;border:1px solid #d95058;"
    "border-radius:2px;background:transparent;}"
    "QPushButton#cancelButton_2:hover,QPushButton#cancelButton_3:hover,"
    "QPushButton#cancelButton_4:hover{color:white;background-color:#da525b;}"
    "QPushButton#okButton_5:hover{color:white;background-color:#54aa7e;}";

} // namespace

void DeviceSetViewForm::setupUi(QWidget *page)
{
    page->setObjectName(QStringLiteral("DeviceSetView"));
    page->setWindowTitle(tr("Form"));
    // Only the starting size; the layouts decide the final geometry.
    page->resize(600, 450);
    page->setStyleSheet(QLatin1String(pageStyle));

    viewLayout = named(new QHBoxLayout(page), "viewLayout");
    viewLayout->setSpacing(0);
    // Zero margins and spacing let the main stack fill the whole page.
    viewLayout->setContentsMargins(0, 0, 0, 0);
    mainStackedWidget = named(new QStackedWidget(page), "mainStackedWidget");
    viewLayout->addWidget(mainStackedWidget);

    // Page 0: the first-run tip.
    tipWidget = named(new QWidget, "tipWidget");
    tipLayout = named(new QVBoxLayout(tipWidget), "tipLayout");
    tipLabel = label("tipLabel", "为了给你带来更好的体验，请先检测设备!", tipWidget);
    tipLabel->setAlignment(Qt::AlignCenter);
    tipLabel->setStyleSheet(QStringLiteral("QLabel{font-size:26px;}"));
    // okButton_0 is not covered by pageStyle, so it carries its own filled red style.
    okButton_0 = button("okButton_0", "开始检测", tipWidget);
    okButton_0->setStyleSheet(QStringLiteral(
        "QPushButton{font-size:16px;color:white;background-color:#d7525b;border:none;border-radius:2px;}"
        "QPushButton:hover{background-color:#de737b;}"));
    tipLayout->addStretch();
    tipLayout->addWidget(tipLabel);
    // AlignHCenter keeps the button at its size hint in the middle, instead of stretched across
    // the page; the stretches above and below centre the pair vertically.
    tipLayout->addWidget(okButton_0, 0, Qt::AlignHCenter);
    tipLayout->addStretch();
    mainStackedWidget->addWidget(tipWidget);

    // Page 1: the left column and the five check pages.
    testWidget = named(new QWidget, "testWidget");
    auto *testLayout = new QHBoxLayout(testWidget);
    testLayout->setSpacing(0);
    testLayout->setContentsMargins(0, 0, 0, 0);
    leftWidget = named(new QWidget(testWidget), "leftWidget");
    leftWidget->setFixedWidth(140);
    leftWidget->setAttribute(Qt::WA_StyledBackground);
    // leftButtonStyle is appended here and not to pageStyle, so its rules reach only the buttons
    // inside this column.
    leftWidget->setStyleSheet(QStringLiteral("QWidget#leftWidget{background-color:white;}")
                              + QLatin1String(leftButtonStyle));
    auto *leftLayout = new QVBoxLayout(leftWidget);
    leftLayout->setSpacing(0);
    leftLayout->setContentsMargins(0, 0, 0, 0);
    // autoExclusive makes the four buttons, which share leftWidget as parent, behave as a radio
    // group: checking one unchecks the others, and the checked one cannot be unchecked by a click.
    auto leftButton = [this, leftLayout](const char *name, const char *text) {
        QPushButton *b = button(name, text, leftWidget);
        b->setCheckable(true);
        b->setAutoExclusive(true);
        b->setFixedSize(140, 40);
        leftLayout->addWidget(b);
        return b;
    };
    systemLeftButton = leftButton("systemLeftButton", "系统");
    // DeviceSetView::slotAudioInfoChanged chooses the level bar by which of speakLeftButton or
    // microLeftButton is checked, so these buttons also decide where the sound level is shown.
    speakLeftButton = leftButton("speakLeftButton", "扬声器");
    microLeftButton = leftButton("microLeftButton", "麦克风");
    videoLeftButton = leftButton("videoLeftButton", "摄像头");
    // Checked to match the system page, which is index 0 of the inner stack below.
    systemLeftButton->setChecked(true);
    leftLayout->addStretch();
    testLayout->addWidget(leftWidget);
    // The pages are added in this order: system 0, speaker 1, microphone 2, camera 3, result 4.
    stackedWidget = named(new QStackedWidget(testWidget), "stackedWidget");
    testLayout->addWidget(stackedWidget);
    mainStackedWidget->addWidget(testWidget);

    // System page.
    systemPage = named(new QWidget, "systemPage");
    systemLayout = pageLayout(systemPage, "systemLayout");
    systemLayout->addWidget(titleLabel("titleLabel_1", "系统检测", systemPage));
    productWidget = named(new DeviceInfoLabel(systemPage), "productWidget");
    processorWidget = named(new DeviceInfoLabel(systemPage), "processorWidget");
    memoryWidget = named(new DeviceInfoLabel(systemPage), "memoryWidget");
    diskWidget = named(new DeviceInfoLabel(systemPage), "diskWidget");
    networkWidget = named(new DeviceInfoLabel(systemPage), "networkWidget");
    for (QWidget *w : {productWidget, processorWidget, memoryWidget, diskWidget, networkWidget})
        systemLayout->addWidget(w);
    systemLayout->addStretch();
    okButton_1 = button("okButton_1", "下一步", systemPage);
    row(systemLayout, {okButton_1});
    stackedWidget->addWidget(systemPage);

    // Speaker page.
    speakPage = named(new QWidget, "speakPage");
    speakLayout = pageLayout(speakPage, "speakLayout");
    speakLayout->addWidget(titleLabel("titleLabel_2", "扬声器检测", speakPage));
    speakComboBox = deviceList("speakComboBox", speakPage);
    row(speakLayout, {label("speakLabel", "扬声器设备:", speakPage), speakComboBox});
    speakLayout->addWidget(
        label("info1Label_2", "请点击\"播放\"按钮:将播出一段音乐,请选择是否听见该音乐", speakPage));
    speakSlider = volumeSlider("speakSlider", speakPage);
    row(speakLayout, {label("contect3Label_2", "扬声器音量:", speakPage), speakSlider});
    // A QToolButton, unlike the other test buttons, so its look comes from the
    // QToolButton#speakButton rules.
    speakButton = named(new QToolButton(speakPage), "speakButton");
    speakButton->setText(tr("播放"));
    speakButton->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    // Stays disabled until DeviceSetView::slotComboBoxCurrentChanged sees a valid entry in
    // speakComboBox.
    speakButton->setEnabled(false);
    contect4Layout_2 = row(speakLayout, {speakButton}, "contect4Layout_2");
    speakLayout->addWidget(tipsBox("contect5Widget_2",
                                   {"如果您没有听到任何声音,试试下面的办法吧：",
                                    "1.当有杀毒软件显示拦截信息时,请选择允许", "2.请确认您的扬声器音量已经最大",
                                    "3.请检查扬声器设备是否正常", "4.请尝试重启您的计算机"},
                                   speakPage));
    speakLayout->addStretch();
    okButton_2 = button("okButton_2", "可以听到", speakPage);
    cancelButton_2 = button("cancelButton_2", "不可以听到", speakPage);
    row(speakLayout, {okButton_2, cancelButton_2});
    stackedWidget->addWidget(speakPage);

    // Microphone page.
    microPage = named(new QWidget, "microPage");
    microLayout = pageLayout(microPage, "microLayout");
    microLayout->addWidget(titleLabel("titleLabel_3", "麦克风检测", microPage));
    microComboBox = deviceList("microComboBox", microPage);
    row(microLayout, {label("microLabel", "麦克风设备:", microPage), microComboBox});
    microLayout->addWidget(label("info1Label_3", "1.对着麦克风从一数到十", microPage));
    microLayout->addWidget(label("info2Label_3", "2.看下面的能量条是否有波动", microPage));
    microSlider = volumeSlider("microSlider", microPage);
    row(microLayout, {label("contect3Label_3", "麦克风音量:", microPage), microSlider});
    microButton = button("microButton", "麦克风测试", microPage);
    // Enabled the same way, by a valid entry in microComboBox.
    microButton->setEnabled(false);
    contect4Layout_3 = row(microLayout, {microButton}, "contect4Layout_3");
    microLayout->addWidget(tipsBox("contect5Widget_3",
                                   {"当你录音时如果无法观察到能量条的波动：",
                                    "1.当有杀毒软件显示拦截信息时,请选择允许",
                                    "2.请确认您的麦克风音量已经设置到最高", "3.请尝试重启您的计算机设备"},
                                   microPage));
    microLayout->addStretch();
    okButton_3 = button("okButton_3", "可以看到", microPage);
    cancelButton_3 = button("cancelButton_3", "不可以看到", microPage);
    row(microLayout, {okButton_3, cancelButton_3});
    stackedWidget->addWidget(microPage);

    // Camera page.
    videoPage = named(new QWidget, "videoPage");
    videoLayout = pageLayout(videoPage, "videoLayout");
    videoLayout->addWidget(titleLabel("titleLabel_4", "摄像头检测", videoPage));
    videoComboBox = deviceList("videoComboBox", videoPage);
    row(videoLayout, {label("videoLabel", "摄像头设备:", videoPage), videoComboBox});
    // Index 0 holds videoLabelWidget for the closed-camera picture and index 1 holds
    // videoCameraWidget for the preview. Both layouts are left empty here;
    // DeviceSetView::audioInitial adds cameraLabel and cameraPicture to them and sets the same 190
    // by 142 size.
    videoStackedWidget = named(new QStackedWidget(videoPage), "videoStackedWidget");
    videoStackedWidget->setFixedSize(190, 142);
    auto *videoLabelWidget = named(new QWidget, "videoLabelWidget");
    videoLabelLayout = named(new QVBoxLayout(videoLabelWidget), "videoLabelLayout");
    // No margins, so the picture added later fills the whole 190 by 142 area.
    videoLabelLayout->setContentsMargins(0, 0, 0, 0);
    auto *videoCameraWidget = named(new QWidget, "videoCameraWidget");
    videoCameraLayout = named(new QVBoxLayout(videoCameraWidget), "videoCameraLayout");
    videoCameraLayout->setContentsMargins(0, 0, 0, 0);
    videoStackedWidget->addWidget(videoLabelWidget);
    videoStackedWidget->addWidget(videoCameraWidget);
    videoButton = button("videoButton", "打开预览画面", videoPage);
    // Enabled only when videoComboBox holds a camera other than the "禁用" entry.
    videoButton->setEnabled(false);
    row(videoLayout, {videoStackedWidget, videoButton});
    videoLayout->addWidget(tipsBox("contect4Widget_4",
                                   {"当您无法预览到摄像头画面的时候.试试下面的办法吧：",
                                    "1.当有杀毒软件显示拦截信息时,请选择允许", "2.请检查您的摄像头设备",
                                    "3.是否禁用了摄像头设备(按下键盘的Fn+摄像机键)", "4.尝试重新启动计算机"},
                                   videoPage));
    videoLayout->addStretch();
    okButton_4 = button("okButton_4", "可以看到", videoPage);
    cancelButton_4 = button("cancelButton_4", "不可以看到", videoPage);
    row(videoLayout, {okButton_4, cancelButton_4});
    stackedWidget->addWidget(videoPage);

    // Result page.
    resultPage = named(new QWidget, "resultPage");
    resultLayout = pageLayout(resultPage, "resultLayout");
    resultLayout->addWidget(titleLabel("titleLabel_5", "检测结果", resultPage));
    result1Widget = named(new DeviceInfoLabel(resultPage), "result1Widget");
    result2Widget = named(new DeviceInfoLabel(resultPage), "result2Widget");
    result3Widget = named(new DeviceInfoLabel(resultPage), "result3Widget");
    result4Widget = named(new DeviceInfoLabel(resultPage), "result4Widget");
    for (QWidget *w : {result1Widget, result2Widget, result3Widget, result4Widget})
        resultLayout->addWidget(w);
    resultLayout->addStretch();
    okButton_5 = button("okButton_5", "重新检测", resultPage);
    cancelButton_5 = button("cancelButton_5", "检测完成", resultPage);
    row(resultLayout, {okButton_5, cancelButton_5});
    stackedWidget->addWidget(resultPage);

    // Leaves the first-run tip showing, with the system page ready behind it.
    mainStackedWidget->setCurrentIndex(0);
    stackedWidget->setCurrentIndex(0);
}
