#include "window/framelesswindow.h"

#include "platform/compositor.h"
#include "utils/logentry.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace {

// Alpha by ring index (3..14); rings 0..2 are the solid frame.
constexpr int kShadowAlpha[15] = {0, 0, 0, 100, 60, 35, 20, 10, 5, 5, 5, 5, 0, 0, 0};

} // namespace

FramelessWindow::FramelessWindow(bool translucentAsked, QWidget *parent)
    // Without a compositor the shadow band would show black: the frame is built opaque.
    : QWidget(parent), translucent(translucentAsked && Compositor::isRunning())
{
    LOG_ENTRY(Debug) << "translucent:" << translucent << "parent:" << parent;
    if (translucent)
        setAttribute(Qt::WA_TranslucentBackground);
    setWindowFlags(windowFlags() | Qt::Window | Qt::FramelessWindowHint);
    // The native window is made by the first show, where the frame has its size and place: one
    // made here would be moved while unmapped, and the window system's answer to that move can
    // reach us after the window manager has put the window into a frame it has not placed yet,
    // leaving our idea of the position at the screen's corner (see eventFilter).
    installEventFilter(this);

    setResizable(true);
    setMaximizable(true);
    setMinimizable(true);
    setMovable(true);

    bgColor = Qt::white;
    frameColor = QColor(95, 95, 95, 255);
    savedMovable = movable;
    savedResizable = resizable;
    frameWidth = 8;
    wasMaximized = false;
    fullScreen = false;
}

FramelessWindow::~FramelessWindow()
{
    // ~QWidget deletes the title bar after this part of the object is gone: its destroyed()
    // must not reach our slot then.
    if (titleWidget)
        disconnect(titleWidget, &QObject::destroyed, this, &FramelessWindow::onTitleWidgetDestroyed);
}

void FramelessWindow::watchWindow()
{
    QWindow *window = windowHandle();
    if (window == watchedWindow)
        return;
    if (watchedWindow)
        watchedWindow->removeEventFilter(this);
    watchedWindow = window;
    if (watchedWindow)
        watchedWindow->installEventFilter(this);
}

void FramelessWindow::setVisibleAsBefore(bool wasVisible)
{
    setVisible(wasVisible);
}

bool FramelessWindow::isFullScreen() const
{
    return fullScreen;
}

void FramelessWindow::showFullScreen()
{
    LOG_ENTRY(Debug);
    if (fullScreen) {
        qWarning() << "FramelessWindow::showFullScreen isFullScreenFlag:" << fullScreen;
        return;
    }
    if (isMaximized()) {
        showNormal();
        wasMaximized = true;
    }
    fullScreen = true;
    normalGeometry = geometry();
    QScreen *screen = QWidget::screen();
    const QRect area = screen ? screen->geometry() : QRect(QPoint(0, 0), size());
    savedResizable = resizable;
    setResizable(false);
    savedMovable = movable;
    setMovable(false);
    // The frame and shadow band lies outside the screen.
    const int b = frameWidth;
    setGeometry(area.adjusted(-b, -b, b, b));
}

void FramelessWindow::showMaximized()
{
    LOG_ENTRY(Debug);
    if (fullScreen || isMaximized()) {
        qWarning() << "FramelessWindow::showMaximized isFullScreenFlag:" << fullScreen
                   << "isMaximized:" << isMaximized();
        return;
    }
    normalGeometry = geometry();
    QWidget::showMaximized();
}

void FramelessWindow::showNormal()
{
    LOG_ENTRY(Debug);
    if (fullScreen) {
        fullScreen = false;
        setResizable(savedResizable);
        setMovable(savedMovable);
        setGeometry(normalGeometry);
        if (wasMaximized) {
            wasMaximized = false;
            showMaximized();
        }
    } else if (isMaximized()) {
        QWidget::showNormal();
    } else {
        qWarning() << "isFullScreenFlag:" << fullScreen << "isMaximized:" << isMaximized();
    }
}

void FramelessWindow::setStayOnTop(bool on)
{
    stayOnTop = on;
    // Changing window flags re-creates the native window; leave it alone when nothing changes.
    if (bool(windowFlags() & Qt::WindowStaysOnTopHint) == on)
        return;
    const bool wasVisible = isVisible();
    setWindowFlag(Qt::WindowStaysOnTopHint, on);
    watchWindow();
    setVisibleAsBefore(wasVisible);
}

bool FramelessWindow::isStayOnTop() const
{
    return stayOnTop;
}

void FramelessWindow::setResizable(bool on)
{
    resizable = on;
}

bool FramelessWindow::isResizable() const
{
    return resizable;
}

// A frameless window shows no system buttons; the two options say what our own title bar
// offers and are read by its owner.
void FramelessWindow::setMaximizable(bool on)
{
    maximizable = on;
}

bool FramelessWindow::isMaximizable() const
{
    return maximizable;
}

void FramelessWindow::setMinimizable(bool on)
{
    minimizable = on;
}

bool FramelessWindow::isMinimizable() const
{
    return minimizable;
}

void FramelessWindow::setMovable(bool on)
{
    movable = on;
}

bool FramelessWindow::isMovable() const
{
    return movable;
}

bool FramelessWindow::isTranslucent() const
{
    return translucent;
}

void FramelessWindow::setTitleWidget(QWidget *w)
{
    if (titleWidget)
        disconnect(titleWidget, &QObject::destroyed, this, &FramelessWindow::onTitleWidgetDestroyed);
    titleWidget = w;
    if (w)
        connect(w, &QObject::destroyed, this, &FramelessWindow::onTitleWidgetDestroyed);
}

void FramelessWindow::onTitleWidgetDestroyed(QObject *obj)
{
    qDebug() << "sender:" << obj;
    if (obj == titleWidget)
        titleWidget = nullptr;
}

void FramelessWindow::setBackgroundColor(const QColor &color)
{
    bgColor = color;
}

const QColor &FramelessWindow::backgroundColor() const
{
    return bgColor;
}

void FramelessWindow::setBorderColor(const QColor &color)
{
    frameColor = color;
}

const QColor &FramelessWindow::borderColor() const
{
    return frameColor;
}

void FramelessWindow::setBorderWidth(int width)
{
    frameWidth = width;
}

int FramelessWindow::borderWidth() const
{
    return frameWidth;
}

void FramelessWindow::addCaptionWidget(QWidget *w)
{
    if (w && !captionWidgets.contains(w))
        captionWidgets.insert(w);
}

void FramelessWindow::addCaptionWidgets(const QSet<QWidget *> &widgets)
{
    for (QWidget *w : widgets)
        addCaptionWidget(w);
}

int FramelessWindow::shadowAlpha(int ring)
{
    return ring >= 0 && ring < 15 ? kShadowAlpha[ring] : 0;
}

int FramelessWindow::edgeHit(const QRect &r, const QPoint &pos, bool horizontal, bool vertical)
{
    const int x = pos.x();
    const int y = pos.y();
    // QRect's right() and bottom() are the last pixels inside; the bands end past them.
    const int right = r.x() + r.width();
    const int bottom = r.y() + r.height();
    const bool left = x >= r.x() && x < r.x() + edgeBand;
    const bool rightBand = x >= right - edgeBand && x < right;
    const bool top = y >= r.y() && y < r.y() + edgeBand;
    const bool bottomBand = y >= bottom - edgeBand && y < bottom;
    int code = HitNowhere;
    if (horizontal) {
        if (left)
            code = HitLeft;
        if (rightBand)
            code = HitRight;
    }
    if (vertical) {
        if (bottomBand)
            code = HitBottom;
        if (top)
            code = HitTop;
    }
    if (horizontal && vertical) {
        if (left && bottomBand)
            code = HitBottomLeft;
        if (rightBand && bottomBand)
            code = HitBottomRight;
        if (left && top)
            code = HitTopLeft;
        if (rightBand && top)
            code = HitTopRight;
    }
    return code;
}

Qt::Edges FramelessWindow::edgesOf(int code)
{
    switch (code) {
    case HitLeft:
        return Qt::LeftEdge;
    case HitRight:
        return Qt::RightEdge;
    case HitTop:
        return Qt::TopEdge;
    case HitBottom:
        return Qt::BottomEdge;
    case HitTopLeft:
        return Qt::TopEdge | Qt::LeftEdge;
    case HitTopRight:
        return Qt::TopEdge | Qt::RightEdge;
    case HitBottomLeft:
        return Qt::BottomEdge | Qt::LeftEdge;
    case HitBottomRight:
        return Qt::BottomEdge | Qt::RightEdge;
    default:
        return Qt::Edges();
    }
}

int FramelessWindow::hitTest(const QPoint &globalPos) const
{
    return hitTestLocal(mapFromGlobal(globalPos));
}

int FramelessWindow::hitTestLocal(const QPoint &pos) const
{
    if (resizable) {
        const bool horizontal = minimumWidth() != maximumWidth();
        const bool vertical = minimumHeight() != maximumHeight();
        const int code = edgeHit(rect(), pos, horizontal, vertical);
        if (code != HitNowhere)
            return code;
    }
    if (titleWidget) {
        const QPoint p = titleWidget->mapFrom(this, pos);
        if (titleWidget->rect().contains(p)) {
            QWidget *child = titleWidget->childAt(p);
            if (movable && (!child || captionWidgets.contains(child)))
                return HitCaption;
        }
    }
    return HitNowhere;
}

void FramelessWindow::paintEvent(QPaintEvent *event)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing, true);
    const int w = width();
    const int h = height();
    const int b = frameWidth;

    painter.setPen(QPen(frameColor, 1));
    painter.setBrush(frameColor);
    for (int a = 0; a <= 2 && a <= b; ++a) {
        const int inset = b - a;
        const QRect r(QPoint(inset, inset), QPoint(w - 1 - inset, h - 1 - inset));
        if (translucent)
            painter.drawRoundedRect(r, 3, 3);
        else
            painter.drawRect(r);
    }

    painter.setPen(QPen(bgColor, 1));
    painter.setBrush(bgColor);
    painter.drawRect(QRect(QPoint(b + 1, b + 1), QPoint(w - 1 - (b + 1), h - 1 - (b + 1))));

    if (translucent) {
        painter.setBrush(Qt::transparent);
        for (int i = 3; i < b; ++i) {
            painter.setPen(QPen(QColor(100, 100, 100, shadowAlpha(i)), 1));
            const int inset = b - i;
            painter.drawRoundedRect(QRect(QPoint(inset, inset), QPoint(w - 1 - inset, h - 1 - inset)),
                                    b, b);
        }
    }
    QWidget::paintEvent(event);
}

bool FramelessWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == this) {
        if (event->type() == QEvent::WinIdChange || event->type() == QEvent::Show)
            watchWindow();
        // A frame that is shown comes to the front, also where no window manager does it; but
        // only once it is on the screen. A restack asked for before the window is mapped comes
        // back as a configure notice that the toolkit reads after the window manager has
        // reparented the window into a frame still at the screen's corner: the toolkit then
        // keeps that corner as the window's position, and nothing corrects it, as the frame is
        // then put where the window already was.
        if (event->type() == QEvent::Show && isWindow()) {
            if (watchedWindow && watchedWindow->isExposed())
                comeToFront();
            else
                frontPending = true;
        }
        if (event->type() == QEvent::Hide)
            frontPending = false;
        return QWidget::eventFilter(watched, event);
    }
    if (watched != watchedWindow || !watchedWindow)
        return QWidget::eventFilter(watched, event);

    switch (event->type()) {
    case QEvent::Expose:
        if (frontPending && watchedWindow->isExposed()) {
            frontPending = false;
            comeToFront();
        }
        break;
    case QEvent::MouseButtonPress: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (me->button() != Qt::LeftButton)
            break;
        // Window coordinates: they hold even before the window system has told us where the
        // window was placed.
        const int code = hitTestLocal(me->pos());
        if (code == HitNowhere)
            break;
        dragStart = me->globalPos();
        dragGeometry = geometry();
        // A press on the caption may be the first of a double click: the move starts only
        // once the pointer has travelled the drag distance.
        if (code == HitCaption) {
            captionPressed = true;
            dragCode = HitNowhere;
            return true;
        }
        // The window system resizes; where it cannot, we follow the mouse ourselves.
        dragCode = watchedWindow->startSystemResize(edgesOf(code)) ? int(HitNowhere) : code;
        return true;
    }
    case QEvent::MouseButtonDblClick:
        captionPressed = false;
        break;
    case QEvent::MouseMove: {
        auto *me = static_cast<QMouseEvent *>(event);
        if (captionPressed && (me->buttons() & Qt::LeftButton)) {
            if ((me->globalPos() - dragStart).manhattanLength() < QApplication::startDragDistance())
                return true;
            captionPressed = false;
            dragCode = watchedWindow->startSystemMove() ? int(HitNowhere) : int(HitCaption);
        }
        if (dragCode != HitNowhere && (me->buttons() & Qt::LeftButton)) {
            followDrag(me->globalPos());
            return true;
        }
        if (me->buttons() == Qt::NoButton)
            updateEdgeCursor(me->pos());
        break;
    }
    case QEvent::MouseButtonRelease:
        if (captionPressed) {
            captionPressed = false;
            return true;
        }
        if (dragCode != HitNowhere) {
            dragCode = HitNowhere;
            return true;
        }
        break;
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void FramelessWindow::comeToFront()
{
    raise();
    activateWindow();
}

void FramelessWindow::followDrag(const QPoint &globalPos)
{
    const QPoint d = globalPos - dragStart;
    if (dragCode == HitCaption) {
        move(dragGeometry.topLeft() + d);
        return;
    }
    QRect g = dragGeometry;
    const Qt::Edges edges = edgesOf(dragCode);
    const QSize minSize = minimumSize().expandedTo(QSize(1, 1));
    const QSize maxSize = maximumSize();
    if (edges & Qt::LeftEdge)
        g.setLeft(qBound(g.right() + 1 - maxSize.width(), g.left() + d.x(), g.right() + 1 - minSize.width()));
    if (edges & Qt::RightEdge)
        g.setRight(qBound(g.left() - 1 + minSize.width(), g.right() + d.x(), g.left() - 1 + maxSize.width()));
    if (edges & Qt::TopEdge)
        g.setTop(qBound(g.bottom() + 1 - maxSize.height(), g.top() + d.y(), g.bottom() + 1 - minSize.height()));
    if (edges & Qt::BottomEdge)
        g.setBottom(qBound(g.top() - 1 + minSize.height(), g.bottom() + d.y(), g.top() - 1 + maxSize.height()));
    setGeometry(g);
}

void FramelessWindow::updateEdgeCursor(const QPoint &pos)
{
    Qt::CursorShape shape = Qt::ArrowCursor;
    bool edge = true;
    switch (resizable ? edgeHit(rect(), pos, minimumWidth() != maximumWidth(),
                                minimumHeight() != maximumHeight())
                      : int(HitNowhere)) {
    case HitLeft:
    case HitRight:
        shape = Qt::SizeHorCursor;
        break;
    case HitTop:
    case HitBottom:
        shape = Qt::SizeVerCursor;
        break;
    case HitTopLeft:
    case HitBottomRight:
        shape = Qt::SizeFDiagCursor;
        break;
    case HitTopRight:
    case HitBottomLeft:
        shape = Qt::SizeBDiagCursor;
        break;
    default:
        edge = false;
        break;
    }
    if (edge) {
        watchedWindow->setCursor(shape);
        edgeCursorSet = true;
    } else if (edgeCursorSet) {
        // Back to the cursor of the widget under the mouse.
        QWidget *under = childAt(pos);
        watchedWindow->setCursor((under ? under : this)->cursor());
        edgeCursorSet = false;
    }
}
