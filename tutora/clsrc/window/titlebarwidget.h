#pragma once

#include <QColor>
#include <QWidget>

// The title bar of a TitleView. When active it handles presses and double-clicks itself:
// a drag moves the window (through the window system), a double-click asks to maximise.
class TitleBarWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(TitleBarWidget)

public:
    explicit TitleBarWidget(QWidget *parent = nullptr);

    void setActive(bool on);
    void setDoubleClickMaximize(bool on);
    void setPressMove(bool on);
    void setBarColor(const QColor &color);

    bool isActive() const { return active; }
    bool isDoubleClickMaximize() const { return doubleClickMaximize; }
    bool isPressMove() const { return pressMove; }
    QColor barColor() const { return fillColor; }

signals:
    void signalShowMax();

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool active = false;
    bool doubleClickMaximize = true;
    bool pressMove = true;
    QColor fillColor = Qt::transparent;
    bool movePending = false;
    QPoint pressAt;
};
