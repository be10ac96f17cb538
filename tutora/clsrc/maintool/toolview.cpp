/*
 * Builds and runs the thin tool bar: Form::setupUi lays out the buttons, the link-quality label
 * and the two rate rows in code, then initial() creates the traffic meter, the tablet server and
 * the QR-code window and wires their signals to the bar's slots. NetFlow reports feed the rate
 * labels, and socket timeouts from the class-server link feed the quality label. The lock button
 * flips lockFlag, restyles itself through its "lock" property, forwards the state to the class
 * server and stores it in the settings. The tablet button shows the server address as a QR code,
 * and tablet connect and disconnect events swap its picture.
 */
#include "maintool/toolview.h"

#include "maintool/netflow.h"
#include "maintool/padtcpmanager.h"
#include "maintool/qrcodewidget.h"
#include "platform/qrcodebuild.h"
#include "socketclientmanager.h"
#include "utils/globalfunc.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"
#include "utils/settingconfig.h"
#include "window/titleview.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPixmap>
#include <QPushButton>
#include <QSpacerItem>
#include <QStyle>
#include <QVBoxLayout>

// Q_INIT_RESOURCE may not be used inside a namespace, so this helper stays outside the anonymous
// one; the function-local static runs the registration once, even when several bars are built or
// threads race.
static void initToolResources()
{
    // The pictures live in the static library; register its resource tree once.
    static const bool done = [] {
        Q_INIT_RESOURCE(toolview);
        return true;
    }();
    Q_UNUSED(done)
}

namespace {

// Style for the two rate labels; initial() measures the label width with this font.
const QString kRateStyle = QStringLiteral("QLabel{font:10px Arial;color:#666666;}");
// Green is used for the normal-quality text, orange for a poor link that is not lost, red for a
// lost one.
const QString kQualityGood = QStringLiteral("QLabel{color:#00cc00;}");
const QString kQualityPoor = QStringLiteral("QLabel{color:#ff7f0d;}");
const QString kQualityLost = QStringLiteral("QLabel{color:#ff0000;}");
// Passed as the side to QRCodeBuild::stringToPixmap.
constexpr int kQrSide = 235;

// Button picture from the toolview resource folder, with %2 on hover or press;
// pictureStyle("set-1.png", "set-2.png") shows set-2.png under the mouse.
QString pictureStyle(const QString &normal, const QString &active)
{
    return QStringLiteral("QPushButton{border-image:url(:/clsrc/image/toolview/%1);}"
                          "QPushButton:hover,QPushButton:pressed{border-image:url(:/clsrc/image/"
                          "toolview/%2);}")
        .arg(normal, active);
}

} // namespace

// The initial label text; slotNetworkStateChange compares against it to choose green.
const QString ToolView::kNormalQuality = QStringLiteral("正常");

// Hand-built layout: three square buttons on the left, a stretching spacer, then the quality label
// and a column of upload and download rows. Layouts added with addLayout are owned by the outer
// layout and the widgets by widget.
void ToolView::Form::setupUi(QWidget *widget)
{
    widget->setObjectName(QStringLiteral("ToolView"));
    widget->resize(322, 69);
    horizontalLayout = new QHBoxLayout(widget);
    horizontalLayout->setObjectName(QStringLiteral("horizontalLayout"));
    horizontalLayout->setSpacing(12);
    horizontalLayout->setContentsMargins(4, 0, 0, 0);

    devSetBtn = new QPushButton(widget);
    devSetBtn->setObjectName(QStringLiteral("devSetBtn"));
    devSetBtn->setToolTip(QStringLiteral("设备检测"));
    devSetBtn->setStyleSheet(pictureStyle(QStringLiteral("set-1.png"), QStringLiteral("set-2.png")));
    horizontalLayout->addWidget(devSetBtn);

    lockScreenBtn = new QPushButton(widget);
    lockScreenBtn->setObjectName(QStringLiteral("lockScreenBtn"));
    lockScreenBtn->setCheckable(true);
    lockScreenBtn->setToolTip(QStringLiteral("学生锁屏"));
    // The lock pictures are chosen only by this property, so it must start at one of the two
    // values the sheet matches, or the button has no image.
    lockScreenBtn->setProperty("lock", QStringLiteral("false"));
    lockScreenBtn->setStyleSheet(QStringLiteral(
        "QPushButton[lock=\"false\"]{border-image:url(:/clsrc/image/toolview/lock-1.png);}"
        "QPushButton[lock=\"false\"]:hover{border-image:url(:/clsrc/image/toolview/lock-2.png);}"
        "QPushButton[lock=\"true\"]{border-image:url(:/clsrc/image/toolview/lock-3.png);}"
        "QPushButton[lock=\"true\"]:hover,QPushButton[lock=\"true\"]:checked{"
        "border-image:url(:/clsrc/image/toolview/lock-4.png);}"));
    horizontalLayout->addWidget(lockScreenBtn);

    padConnectBtn = new QPushButton(widget);
    padConnectBtn->setObjectName(QStringLiteral("padConnectBtn"));
    padConnectBtn->setStyleSheet(QStringLiteral(
        "QPushButton{border-image:url(:/clsrc/image/toolview/padconnect-1.png);}"
        "QPushButton:hover,QPushButton:checked{"
        "border-image:url(:/clsrc/image/toolview/padconnect-2.png);}"));
    horizontalLayout->addWidget(padConnectBtn);

    horizontalSpacer = new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum);
    horizontalLayout->addItem(horizontalSpacer);

    netStateLabel = new QLabel(widget);
    netStateLabel->setObjectName(QStringLiteral("netStateLabel"));
    netStateLabel->setText(ToolView::kNormalQuality);
    netStateLabel->setStyleSheet(kQualityGood);
    horizontalLayout->addWidget(netStateLabel);

    verticalLayout = new QVBoxLayout();
    verticalLayout->setObjectName(QStringLiteral("verticalLayout"));
    verticalLayout->setSpacing(0);
    // Builds one rate row, an icon fixed at 6x7 next to a text label, and stores the new objects
    // through the reference parameters into the Form fields.
    auto row = [widget](QHBoxLayout *&layout, const char *layoutName, QLabel *&image,
                        const char *imageName, const QString &picture, QLabel *&speed,
                        const char *speedName) {
        layout = new QHBoxLayout();
        layout->setObjectName(QString::fromLatin1(layoutName));
        image = new QLabel(widget);
        image->setObjectName(QString::fromLatin1(imageName));
        image->setPixmap(QPixmap(picture));
        image->setScaledContents(true);
        image->setFixedSize(6, 7);
        speed = new QLabel(widget);
        speed->setObjectName(QString::fromLatin1(speedName));
        speed->setStyleSheet(kRateStyle);
        layout->addWidget(image);
        layout->addWidget(speed);
    };
    row(upLayout, "upLayout", upImage, "upImage",
        QStringLiteral(":/clsrc/image/toolview/upload-2.png"), upSpeed, "upSpeed");
    row(downLayout, "downLayout", downImage, "downImage",
        QStringLiteral(":/clsrc/image/toolview/download-1.png"), downSpeed, "downSpeed");
    verticalLayout->addLayout(upLayout);
    verticalLayout->addLayout(downLayout);
    horizontalLayout->addLayout(verticalLayout);
}

// Resources must be registered before setupUi loads pixmaps from them, and setupUi must run before
// initial() touches the ui fields.
ToolView::ToolView(QWidget *parent)
    : QWidget(parent),
      setting(SettingConfig::getSetting())
{
    initToolResources();
    ui.setupUi(this);
    initial();
}

ToolView::~ToolView()
{
    // These three objects are created without a parent, so the bar frees them itself;
    // padTcpManager has the bar as parent and goes with it.
    flow->deleteLater();
    qrWidget->deleteLater();
    qrTitleView->deleteLater();
}

void ToolView::initial()
{
    LOG_ENTRY(Debug);
    flow = new NetFlow;
    padTcpManager = new PadTcpManager(g_userId, g_userName, this);
    qrWidget = new QRCodeWidget;
    qrWidget->setFixedSize(qrWidget->size());
    qrTitleView = new TitleView(qrWidget, QStringLiteral("平板识别码"), 0x46);
    qrTitleView->setWindowFlags(qrTitleView->windowFlags() | Qt::FramelessWindowHint | Qt::Tool);

    // The rate labels keep one width, so the bar does not move as the figures change.
    ui.upSpeed->ensurePolished();
    // Measured after polishing so the 10px font from kRateStyle is the one counted; both labels
    // take the width of this sample text.
    const int rateWidth =
        ui.upSpeed->fontMetrics().horizontalAdvance(QStringLiteral("00.00Kbps"));
    ui.upSpeed->setFixedWidth(rateWidth);
    ui.downSpeed->setFixedWidth(rateWidth);

    // Buttons are 35 px square when g_scaleFactor is above 1.2, else 28 px.
    const int side = g_scaleFactor > 1.2 ? 35 : 28;
    for (QPushButton *button : {ui.devSetBtn, ui.lockScreenBtn, ui.padConnectBtn})
        button->setFixedSize(side, side);

    connect(ui.devSetBtn, &QPushButton::clicked, this, &ToolView::devSetSignal);
    connect(ui.lockScreenBtn, &QPushButton::clicked, this, &ToolView::sendLockScreen);
    connect(flow, &NetFlow::signalNetFlowChange, this, &ToolView::slotNetFlowChange);
    connect(padTcpManager, &PadTcpManager::newConnectOut, this, &ToolView::newPadConnectIn);
    connect(padTcpManager, &PadTcpManager::disConnectOut, this, &ToolView::disPadConnectIn);
    connect(ui.padConnectBtn, &QPushButton::clicked, this, &ToolView::padConnectSlot);
    // The link is connected only if the manager exists when the bar is built; one created later
    // never reaches slotNetworkStateChange.
    if (g_socketClientManager)
        connect(g_socketClientManager, &SocketClientManager::signalSocketTimeout, this,
                &ToolView::slotNetworkStateChange);

    ui.devSetBtn->hide();
    ui.padConnectBtn->hide();
    // The lock button stays visible only for a lecturer and a class type other than 5.
    if (!GlobalFunc::isCurrentUserLect() || g_classType == 5)
        ui.lockScreenBtn->hide();
}

// Rates above 100 are divided by 1024 and printed in Mbps, with two significant digits: 50 gives
// "50Kbps", 2048 gives "2Mbps", 150 gives "0.15Mbps", and 12.345 gives "12Kbps".
QString ToolView::rateText(double rate)
{
    if (rate > 100)
        return QString::number(rate / 1024, 'g', 2) + QStringLiteral("Mbps");
    return QString::number(rate, 'g', 2) + QStringLiteral("Kbps");
}

void ToolView::slotNetFlowChange(double up, double down)
{
    ui.upSpeed->setText(rateText(up));
    ui.downSpeed->setText(rateText(down));
}

void ToolView::slotNetworkStateChange(bool lost, const QString &text)
{
    ui.netStateLabel->setText(text);
    // The text is checked first, so the normal text is green even when lost is true; otherwise
    // lost picks red over orange.
    if (text == kNormalQuality)
        ui.netStateLabel->setStyleSheet(kQualityGood);
    else if (!lost)
        ui.netStateLabel->setStyleSheet(kQualityPoor);
    else
        ui.netStateLabel->setStyleSheet(kQualityLost);
}

// value must be "true" or "false", the two states the lock style sheet matches.
void ToolView::setLockProperty(const char *value)
{
    ui.lockScreenBtn->setProperty("lock", QString::fromLatin1(value));
    // The picture follows the property only after the style is applied again.
    ui.lockScreenBtn->style()->unpolish(ui.lockScreenBtn);
    ui.lockScreenBtn->style()->polish(ui.lockScreenBtn);
    ui.lockScreenBtn->update();
}

// Flips the lock state, so each call reverses the last one. When called from a click, the
// checkable button has already toggled, and setChecked re-syncs it with lockFlag. The new state is
// sent as "1" or "0" and saved under lockScreen/flag.
void ToolView::sendLockScreen()
{
    LOG_ENTRY(Info) << "locked before:" << lockFlag;
    lockFlag = !lockFlag;
    const QString data = lockFlag ? QStringLiteral("1") : QStringLiteral("0");
    ui.lockScreenBtn->setToolTip(lockFlag ? QStringLiteral("学生已锁屏")
                                          : QStringLiteral("学生锁屏"));
    ui.lockScreenBtn->setChecked(lockFlag);
    setLockProperty(lockFlag ? "true" : "false");
    // A dropped link loses the command (with a warning); the bar shows the choice all the same.
    if (g_socketClientManager)
        g_socketClientManager->sendServerForwardSchoolClass(data, QStringLiteral("2"));
    else
        qWarning() << "ToolView::sendLockScreen no class-server link";
    setting.setValue(QStringLiteral("lockScreen/flag"), data);
}

// Acts only when the incoming state differs from lockFlag, so repeated messages cannot toggle the
// lock back; values other than "1" and "0" are ignored. The switch goes through sendLockScreen, so
// it is also forwarded and stored.
void ToolView::slotClassLockScreen(const QString &data)
{
    LOG_ENTRY(Info) << "data:" << data;
    if (data == QLatin1String("1") && !lockFlag) {
        emit showMessageTip(QStringLiteral("助教已锁定学生屏幕"), 5);
        sendLockScreen();
    } else if (data == QLatin1String("0") && lockFlag) {
        emit showMessageTip(QStringLiteral("助教已解除学生锁屏"), 5);
        sendLockScreen();
    }
}

// Does nothing while unlocked or without a class-server manager.
void ToolView::sendLateState(const QString &uid)
{
    if (!lockFlag)
        return;
    if (g_socketClientManager)
        g_socketClientManager->sendServerForwardPersonal(uid, QStringLiteral("1"),
                                                         QStringLiteral("2"));
}

void ToolView::padConnectSlot()
{
    LOG_ENTRY(Info);
    // While a tablet already controls the bar, no code window is opened.
    if (padTcpManager->isPadControl())
        return;
    const quint16 port = padTcpManager->getServerPort();
    QString text;
    QString code;
    // Port 0 means the server has no port, so an error text and a placeholder address are encoded
    // instead of a real one.
    if (port == 0) {
        text = QStringLiteral("服务未正常启动");
        code = QStringLiteral("0.0.0.0:0");
    } else {
        text = QStringLiteral("手动输入\n") + padTcpManager->getIpNumber() + QLatin1Char('-')
            + QString::number(port);
        code = padTcpManager->getIpAddress() + QLatin1Char(':') + QString::number(port);
    }
    QPixmap picture;
    // If encoding fails, a bundled error picture is shown in place of the code.
    if (!QRCodeBuild::stringToPixmap(code, kQrSide, picture)) {
        picture.load(QStringLiteral(":/clsrc/image/toolview/qrerror.png"));
        qWarning() << "the stringToPixmap fial! ";
    }
    qrWidget->setCodePixmap(picture);
    qrWidget->setCodeText(text);
    qrTitleView->show();
}

void ToolView::newPadConnectIn(uchar type)
{
    // Only type 0 changes the button. The plain sheet replaces the one from setupUi and drops its
    // hover rule, and the code window closes once a tablet is in.
    if (type != 0)
        return;
    ui.padConnectBtn->setStyleSheet(
        QStringLiteral("border-image: url(:/clsrc/image/toolview/padconnect-4.png);"));
    qrTitleView->hide();
}

void ToolView::disPadConnectIn(uchar type)
{
    // Same type filter; the disconnected picture is set but the code window is left as it is.
    if (type != 0)
        return;
    ui.padConnectBtn->setStyleSheet(
        QStringLiteral("border-image: url(:/clsrc/image/toolview/padconnect-3.png);"));
}
