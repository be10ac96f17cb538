#pragma once

#include <QString>
#include <QWidget>

class NetFlow;
class PadTcpManager;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QRCodeWidget;
class QSpacerItem;
class QVBoxLayout;
class SettingConfig;
class TitleView;

// The thin bar at the bottom of a main board: traffic rates, class-server link quality, the
// students' screen lock, and the tablet server with the window that shows its address as a
// QR code. The board takes the tablet server from the bar, wires it and starts it.
class ToolView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ToolView)

public:
    struct Form
    {
        QHBoxLayout *horizontalLayout = nullptr;
        QPushButton *devSetBtn = nullptr;
        QPushButton *lockScreenBtn = nullptr;
        QPushButton *padConnectBtn = nullptr;
        QSpacerItem *horizontalSpacer = nullptr;
        QLabel *netStateLabel = nullptr;
        QVBoxLayout *verticalLayout = nullptr;
        QHBoxLayout *upLayout = nullptr;
        QLabel *upImage = nullptr;
        QLabel *upSpeed = nullptr;
        QHBoxLayout *downLayout = nullptr;
        QLabel *downImage = nullptr;
        QLabel *downSpeed = nullptr;
        void setupUi(QWidget *widget);
    };

    static const QString kNormalQuality;

    explicit ToolView(QWidget *parent = nullptr);
    ~ToolView() override;

    PadTcpManager *getPadTcpManager() const { return padTcpManager; }
    // Repeats the lock to a student who joined late, while the screens are locked.
    void sendLateState(const QString &uid);

    // How the bar prints a rate: two significant digits, in "Mbps" above 100, else "Kbps".
    static QString rateText(double rate);

    const Form &form() const { return ui; }
    NetFlow *netFlow() const { return flow; }
    QRCodeWidget *qrCodeWidget() const { return qrWidget; }
    TitleView *qrWindow() const { return qrTitleView; }
    bool isLocked() const { return lockFlag; }

public slots:
    void sendLockScreen();
    void slotClassLockScreen(const QString &data);
    void slotNetFlowChange(double up, double down);
    void slotNetworkStateChange(bool lost, const QString &text);
    void padConnectSlot();
    void newPadConnectIn(uchar type);
    void disPadConnectIn(uchar type);

signals:
    void devSetSignal();
    void showMessageTip(QString text, uint seconds);

private:
    void initial();
    void setLockProperty(const char *value);

    Form ui;
    SettingConfig &setting;
    bool lockFlag = false;
    NetFlow *flow = nullptr;
    PadTcpManager *padTcpManager = nullptr;
    QRCodeWidget *qrWidget = nullptr;
    TitleView *qrTitleView = nullptr;
};
