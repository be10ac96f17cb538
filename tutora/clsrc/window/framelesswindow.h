#pragma once

#include <QColor>
#include <QPointer>
#include <QRect>
#include <QSet>
#include <QWidget>
#include <QWindow>

// Base of every top-level window that draws its own frame. The window system's frame is
// removed; resizing by the edges and dragging by a title area are kept by answering a hit
// test of our own on every press and handing the result to the window system
// (QWindow::startSystemResize / startSystemMove). Paints a frame band with an optional soft
// shadow and keeps its own full-screen state.
class FramelessWindow : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(FramelessWindow)

public:
    // Answers of the hit test; the numbers are those of the classic non-client hit codes.
    enum HitCode {
        HitNowhere = 0,
        HitCaption = 2,
        HitLeft = 10,
        HitRight = 11,
        HitTop = 12,
        HitTopLeft = 13,
        HitTopRight = 14,
        HitBottom = 15,
        HitBottomLeft = 16,
        HitBottomRight = 17
    };
    Q_ENUM(HitCode)

    // Width of the edge bands that resize the window; fixed, independent of the border width.
    static constexpr int edgeBand = 8;

    // The frame is translucent only when asked for and a compositor runs.
    explicit FramelessWindow(bool translucentAsked, QWidget *parent = nullptr);
    ~FramelessWindow() override;

    virtual bool isFullScreen() const;
    virtual void showFullScreen();
    virtual void showMaximized();
    virtual void showNormal();
    virtual void setStayOnTop(bool on);
    virtual bool isStayOnTop() const;
    virtual void setResizable(bool on);
    virtual bool isResizable() const;
    virtual void setMaximizable(bool on);
    virtual bool isMaximizable() const;
    virtual void setMinimizable(bool on);
    virtual bool isMinimizable() const;
    virtual void setMovable(bool on);
    virtual bool isMovable() const;
    virtual bool isTranslucent() const;
    virtual void setTitleWidget(QWidget *w);
    virtual void setBackgroundColor(const QColor &color);
    virtual const QColor &backgroundColor() const;
    virtual void setBorderColor(const QColor &color);
    virtual const QColor &borderColor() const;
    virtual void setBorderWidth(int width);
    virtual int borderWidth() const;
    virtual void addCaptionWidget(QWidget *w);
    virtual void addCaptionWidgets(const QSet<QWidget *> &widgets);

    // What a press at a global position would do: an edge code, HitCaption, or HitNowhere
    // (the press belongs to the widget under it).
    int hitTest(const QPoint &globalPos) const;
    // The same for a position in the window's own coordinates.
    int hitTestLocal(const QPoint &pos) const;
    // The edge code of a position within a window rectangle; later rules replace earlier ones.
    static int edgeHit(const QRect &windowRect, const QPoint &pos, bool horizontal, bool vertical);
    // The window edges an edge code resizes; none for other codes.
    static Qt::Edges edgesOf(int code);

    // Alpha of the shadow ring i pixels in from the outside of the border band (3..14).
    static int shadowAlpha(int ring);

public slots:
    void onTitleWidgetDestroyed(QObject *obj);

protected:
    void paintEvent(QPaintEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void watchWindow();
    void setVisibleAsBefore(bool wasVisible);
    void comeToFront();
    void followDrag(const QPoint &globalPos);
    void updateEdgeCursor(const QPoint &pos);

    QWidget *titleWidget = nullptr;
    QSet<QWidget *> captionWidgets;
    bool stayOnTop = false;
    bool resizable = false;
    bool maximizable = false;
    bool minimizable = false;
    bool movable = false;
    const bool translucent;
    QColor bgColor;
    QColor frameColor;
    int frameWidth = 8;
    bool savedResizable = false;
    bool savedMovable = false;
    bool wasMaximized = false;
    bool fullScreen = false;
    QRect normalGeometry;
    // Guarded: a change of window flags deletes the native window and its QWindow.
    QPointer<QWindow> watchedWindow;
    // Shown but not yet on the screen: raised and activated at its first expose.
    bool frontPending = false;
    bool edgeCursorSet = false;
    // A move or resize the window system could not take: followed here until release.
    int dragCode = HitNowhere;
    // A left press on the caption that has not become a move yet.
    bool captionPressed = false;
    QPoint dragStart;
    QRect dragGeometry;
};
