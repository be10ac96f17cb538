/*
 * Each NWin owns one raster window, which is created and destroyed on the GUI thread through
 * runOnGuiThread. Every event of the surface goes through windowProc, which finds the owner in a
 * shared registry and passes the event to its handleMessage. That registry also records parent and
 * child links, so unregistering a window closes its children first. Work handed to postJob runs on
 * the window's pool and is counted, so close() waits for it before the window is destroyed.
 */
#include "nwin.h"

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <random>
#include <sstream>
#include <thread>
#include <vector>

#include <QGuiApplication>
#include <QIcon>
#include <QPaintEvent>
#include <QPainterPath>
#include <QPolygon>
#include <QRasterWindow>
#include <QRegion>
#include <QScreen>
#include <QThread>

namespace ZQ {

namespace {

// The raster window behind an NWin: hands every event to NWin::windowProc.
class NWinSurface final : public QRasterWindow
{
public:
    NWinSurface() = default;

protected:
    // The handler returns true to let Qt handle the event as usual; false means it consumed the
    // event, which is then accepted here.
    bool event(QEvent *event) override
    {
        // A paint reaches the handler once, from paintEvent, inside the backing store's cycle.
        if (event->type() == QEvent::Paint || NWin::windowProc(this, event))
            return QRasterWindow::event(event);
        event->accept();
        return true;
    }

    void paintEvent(QPaintEvent *event) override { NWin::windowProc(this, event); }
};

std::mutex s_registryMutex;
// Maps each surface to its NWin; this is the only route from an event to its object.
std::map<QRasterWindow *, NWin *> s_hwndMap;
// Together with s_parentMap this keeps both directions of a parent link, so a closing parent
// reaches its children and a closing child leaves its parent's list.
std::map<NWin *, std::vector<NWin *>> s_childMap;
std::map<NWin *, NWin *> s_parentMap;
// Raised only when a new handle is registered.
int s_windowCount = 0;

// Read and extended only on the GUI thread, where windows are made.
std::vector<int> s_usedClassNumbers;

} // namespace

// Numbers run from 0 to 9999. Two calls in the same second start from the same seed, and the loop
// keeps drawing until it finds an unused number.
int uniqueClassNumber()
{
    // A generator of our own, seeded with the time on every call like the C runtime's
    // would be, without disturbing anybody else's rand().
    std::minstd_rand generator(static_cast<unsigned>(std::time(nullptr)));
    int number;
    do {
        number = static_cast<int>(generator() % 10000);
    } while (std::find(s_usedClassNumbers.begin(), s_usedClassNumbers.end(), number)
             != s_usedClassNumbers.end());
    s_usedClassNumbers.push_back(number);
    return number;
}

std::string numberToString(int number)
{
    std::ostringstream stream;
    // The number goes through double with the default precision; values up to 9999 print as plain
    // integers, so 4711 gives "4711".
    stream << static_cast<double>(number);
    return stream.str();
}

NWin::NWin() = default;

NWin::~NWin()
{
    close();
}

void NWin::runOnGuiThread(const std::function<void()> &work)
{
    QCoreApplication *app = QCoreApplication::instance();
    // With no application, or when already on its thread, the work runs directly, since a blocking
    // queued call to one's own thread would never return.
    if (!app || QThread::currentThread() == app->thread()) {
        work();
        return;
    }
    // The caller waits until the work has run, which lets callers capture locals by reference.
    QMetaObject::invokeMethod(app, work, Qt::BlockingQueuedConnection);
}

QPoint NWin::centredPosition(const QRect &available, float width, float height)
{
    // With an available area of 1920x1050 at (0, 30) and a 400x300 window, x = 760 and y = 375,
    // placed at (760, 405).
    const float x = (static_cast<float>(available.width()) - width) * 0.5f;
    const float y = (static_cast<float>(available.height()) - height) * 0.5f;
    // Cut to whole numbers; the area's own origin counts, so a panel on the top or left
    // does not push the window off centre.
    return QPoint(available.x() + static_cast<int>(x), available.y() + static_cast<int>(y));
}

bool NWin::create(Qt::WindowFlags flags, bool shown, float width, float height, float x, float y,
                  const std::string &title)
{
    // Refused without a GUI application, when a window already exists, or after close.
    if (!qobject_cast<QGuiApplication *>(QCoreApplication::instance()) || m_hwnd || m_closed)
        return false;
    runOnGuiThread([&] {
        m_classNumber = uniqueClassNumber();
        QPoint position(static_cast<int>(x), static_cast<int>(y));
        // (-1, -1) asks for centring on the primary screen; without a screen the position stays
        // (-1, -1).
        if (x == -1 && y == -1) {
            const QScreen *screen = QGuiApplication::primaryScreen();
            if (screen)
                position = centredPosition(screen->availableGeometry(), width, height);
        }
        createWindow(numberToString(m_classNumber), title, flags, position.x(), position.y(),
                     static_cast<int>(width), static_cast<int>(height), nullptr, shown);
    });
    // createWindow sets m_created inside the blocking call; it is reset here so the flag reflects
    // only this call.
    const bool created = m_created;
    m_created = false;
    return created && m_hwnd;
}

void NWin::createWindow(const std::string &className, const std::string &title,
                        Qt::WindowFlags flags, int x, int y, int width, int height, NWin *parent,
                        bool shown)
{
    auto *surface = new NWinSurface;
    surface->setObjectName(QString::fromStdString(className));
    surface->setFlags(flags);
    surface->setTitle(QString::fromStdString(title));
    surface->setGeometry(x, y, width, height);
    // Equal minimum and maximum sizes fix the window's size.
    surface->setMinimumSize(QSize(width, height));
    surface->setMaximumSize(QSize(width, height));
    m_hwnd = surface;
    // The window is registered before it is shown, so events raised by setVisible already reach
    // the object.
    registerWindow(this, parent, surface);
    surface->setVisible(shown);
    m_created = true;
}

void NWin::setIcon(const std::string &resourcePath)
{
    runOnGuiThread([&] {
        if (m_hwnd)
            m_hwnd->setIcon(QIcon(QString::fromStdString(resourcePath)));
    });
}

void NWin::setRoundedRegion(int width, int height, int ellipseWidth, int ellipseHeight)
{
    runOnGuiThread([&] {
        if (!m_hwnd)
            return;
        QPainterPath path;
        // The radii are half the ellipse sizes, and the rounded path is turned into a polygon for
        // the mask.
        path.addRoundedRect(QRectF(0, 0, width, height), ellipseWidth / 2.0, ellipseHeight / 2.0);
        m_hwnd->setMask(QRegion(path.toFillPolygon().toPolygon()));
        m_hwnd->update();
    });
}

bool NWin::handleMessage(QEvent *)
{
    // By default every event gets Qt's own handling.
    return true;
}

bool NWin::windowProc(QRasterWindow *window, QEvent *event)
{
    // The owner is looked up under the registry lock; a window with no owner gets default
    // handling.
    NWin *object = nullptr;
    {
        std::lock_guard<std::mutex> lock(s_registryMutex);
        const auto it = s_hwndMap.find(window);
        if (it != s_hwndMap.end())
            object = it->second;
    }
    // Windows are made, used and destroyed on the GUI thread, so the object outlives this.
    return object ? object->handleMessage(event) : true;
}

void NWin::postJob(std::function<void()> job)
{
    {
        std::lock_guard<std::mutex> lock(m_stateMutex);
        if (m_closed)
            return;
        // The job is counted before it is queued, so close() also waits for a job that is not yet
        // in the pool.
        ++m_pendingJobs;
    }
    // One poster at a time: the pool's start() must not race with itself over a slot.
    std::lock_guard<std::mutex> posting(m_postMutex);
    // The job runs while holding m_stateMutex, so close() cannot mark the window closed mid-job. A
    // job must therefore not call postJob or close on this window.
    m_task.post([this, job = std::move(job)] {
        {
            std::lock_guard<std::mutex> lock(m_stateMutex);
            if (!m_closed)
                job();
            --m_pendingJobs;
        }
        // The notification comes after the lock is released and wakes close() to recheck the
        // count.
        m_jobsDone.notify_all();
    });
    m_task.start();
}

void NWin::close()
{
    {
        std::unique_lock<std::mutex> lock(m_stateMutex);
        // From here postJob refuses new jobs; jobs already queued still run down the count but
        // skip their work.
        m_closed = true;
        // Drain: every job posted before has run (or seen the window closed) when this returns.
        m_jobsDone.wait(lock, [this] { return m_pendingJobs == 0; });
    }
    // A second close finds no window and only drains.
    if (m_hwnd)
        runOnGuiThread([this] { destroyWindow(); });
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

void NWin::destroyWindow()
{
    if (!m_hwnd)
        return;
    // Unregistering comes first, so events from hide and delete get default handling and the
    // children are closed before this window goes.
    unregisterWindow(this);
    m_hwnd->hide();
    delete m_hwnd;
    m_hwnd = nullptr;
}

bool NWin::registerWindow(NWin *window, NWin *parent, QRasterWindow *handle)
{
    std::lock_guard<std::mutex> lock(s_registryMutex);
    // The parent link is recorded even when handle is null; only a non-null handle is counted.
    if (parent && window) {
        std::vector<NWin *> &children = s_childMap[parent];
        if (std::find(children.begin(), children.end(), window) == children.end())
            children.push_back(window);
        s_parentMap[window] = parent;
    }
    if (!window || !handle)
        return false;
    // A handle already in the map keeps its first owner and is not counted twice.
    if (s_hwndMap.emplace(handle, window).second)
        ++s_windowCount;
    return true;
}

bool NWin::unregisterWindow(NWin *window)
{
    std::vector<NWin *> children;
    {
        std::lock_guard<std::mutex> lock(s_registryMutex);
        // Only a registered window goes further; otherwise nothing changes and the children stay
        // open.
        if (!window || !window->m_hwnd || s_hwndMap.erase(window->m_hwnd) == 0)
            return false;
        const auto it = s_childMap.find(window);
        if (it != s_childMap.end()) {
            children = it->second;
            s_childMap.erase(it);
        }
    }
    // Never holding the registry lock while a window closes.
    for (NWin *child : children)
        child->close();
    // The lock is taken again only after the children are closed, because each child's
    // unregisterWindow takes it too.
    std::lock_guard<std::mutex> lock(s_registryMutex);
    const auto parent = s_parentMap.find(window);
    if (parent != s_parentMap.end()) {
        std::vector<NWin *> &siblings = s_childMap[parent->second];
        siblings.erase(std::remove(siblings.begin(), siblings.end(), window), siblings.end());
        s_parentMap.erase(parent);
    }
    --s_windowCount;
    return true;
}

int NWin::windowCount()
{
    std::lock_guard<std::mutex> lock(s_registryMutex);
    return s_windowCount;
}

} // namespace ZQ
