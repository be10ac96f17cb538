#pragma once

#include "window/framelesswindow.h"

#include <QColor>
#include <QString>

class QHBoxLayout;
class QLabel;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class TitleBarWidget;

// The frame every top-level window of the client is shown in: one content widget under a
// title bar of our own. One flag word chooses the buttons, margins, modality, resizing,
// dragging, stay-on-top, the size of the bar and what the close button does:
//   0x1 no close button          0x2 no minimise button      0x4 no maximise button
//   0x8 thin margins, no shadow  0x10 not modal              0x20 no title label
//   0x40 fixed size              0x80 not movable            0x100 stays on top
//   0x400 large bar with icon, version and class title      0x100000 the bar handles
//   presses and double-clicks    0x200000 close button emits signalCustomClose
class TitleView : public FramelessWindow
{
    Q_OBJECT
    Q_DISABLE_COPY(TitleView)

public:
    // Widgets of the form, by their object names.
    struct Form
    {
        QVBoxLayout *titleViewLayout = nullptr;
        TitleBarWidget *titleWidget = nullptr;
        QHBoxLayout *titleLayout = nullptr;
        QHBoxLayout *widgetLayout = nullptr;
        QHBoxLayout *controlLayout = nullptr;
        QVBoxLayout *centerLayout = nullptr;
        QToolButton *iconButton = nullptr;
        QLabel *iconLabel = nullptr;
        QLabel *titleName = nullptr;
        QLabel *versionLabel = nullptr;
        QToolButton *indexButton = nullptr;
        QPushButton *minButton = nullptr;
        QPushButton *maxButton = nullptr;
        QPushButton *exitButton = nullptr;
        void setupUi(QWidget *frame);
    };

    static constexpr int largeBarHeight = 40;
    static constexpr int smallBarHeight = 28;

    TitleView(QWidget *content, const QString &title, unsigned int flags,
              QWidget *parent = nullptr);
    ~TitleView() override;

    virtual void setWideMargins(bool wide);

    void setTitle(const QString &title);
    QString title() const { return titleText; }
    unsigned int flags() const { return flagWord; }
    void setFlags(unsigned int flags);
    void setFixedWindowSize(const QSize &size);
    void addCustomWidget(QWidget *w);
    void setClassTitleVisible(bool on);
    QWidget *centerWidget() const { return content; }
    const Form &form() const { return *ui; }

public slots:
    void show();
    void show(unsigned int flags);
    void slotMinButtonClicked();
    void slotMaxButtonClicked();
    void slotExitButtonClicked();
    void slotIndexButtonClicked();
    void slotPrimeButtonClicked();
    void slotCenterWidgetDestroyed(QObject *obj);

signals:
    void signalClose();
    void signalCustomClose();
    void signalRestoreOrMaxsize(bool maximised);

protected:
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void applyFlags();
    int shadowMargin() const;
    void fitToContent();
    void setMaxButtonPictures(bool maximised);

    Form *ui;
    QWidget *content;
    unsigned int flagWord = 0;
    QString titleText;
    QColor titleColor;
    bool pendingFirstShow = true;
};
