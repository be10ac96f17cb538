#pragma once

#include <QSlider>

// The review player's seek bar: a click away from the handle jumps there.
class MediaSlider : public QSlider
{
    Q_OBJECT
    Q_DISABLE_COPY(MediaSlider)

public:
    explicit MediaSlider(QWidget *parent = nullptr);
    ~MediaSlider() override;

    // The value under a pixel position along the groove, the handle centred on it.
    int valueAt(const QPoint &position) const;

signals:
    void onEnter();
    void onLeave();
    void onHover(int x, int value);

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
};
