#pragma once

#include <QPointer>
#include <QSize>
#include <QWidget>

namespace Ui {
class VideoViewFull;
}

// The body of a full-screen video window: it has no picture of its own but takes over another
// widget (the panel's picture), holds it in its layout while the window is open and gives it
// back on request.
class VideoViewFull : public QWidget
{
    Q_OBJECT

public:
    explicit VideoViewFull(const int h, QWidget *parent = nullptr);
    ~VideoViewFull() override;

    // The least size for a window of height h: 1.5 times (h x 11 / 8) by 1.5 times h.
    static QSize minimumSizeFor(int h);

    QWidget *heldWidget() const { return held; }
    // Whether the widget sits in the video layout now.
    bool holds(QWidget *widget) const;

public slots:
    void setShow(QWidget *vv);
    void setHide();

signals:
    void signalShowOut();

private:
    Ui::VideoViewFull *form;
    QPointer<QWidget> held;
};
