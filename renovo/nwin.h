#pragma once

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>

#include <QPoint>
#include <QRect>
#include <Qt>

#include "ntask.h"

class QEvent;
class QRasterWindow;

namespace ZQ {

// The updater's small window layer on Qt Gui. The window itself lives on the GUI thread;
// create and close may be called from any thread and return when the GUI thread has done
// the work. Events reach the one virtual handler; repaint jobs run on the window's job pool.
class NWin
{
public:
    NWin();
    virtual ~NWin();
    NWin(const NWin &) = delete;
    NWin &operator=(const NWin &) = delete;

    // x and y both -1 centre the window in the available area of the primary screen.
    // False when no window could be made (no GUI application, or the platform refused it).
    bool create(Qt::WindowFlags flags, bool shown, float width, float height, float x, float y,
                const std::string &title);
    // Ends the window: pending jobs are drained first, so no job runs against a closed window.
    void close();

    // True hands the event on to the default handling.
    virtual bool handleMessage(QEvent *event);

    QRasterWindow *handle() const { return m_hwnd; }
    bool isClosed() const { return m_closed; }

    // Every registered window of the process, with its parent and child windows.
    static bool registerWindow(NWin *window, NWin *parent, QRasterWindow *handle);
    static bool unregisterWindow(NWin *window);
    static int windowCount();
    // Dispatches an event of a registered window; false when nothing handles it further.
    static bool windowProc(QRasterWindow *window, QEvent *event);

    static QPoint centredPosition(const QRect &available, float width, float height);

    // The window's icon, and a mask of a rectangle with rounded corners (corner ellipse
    // ellipseWidth x ellipseHeight). Both no-ops without a window.
    void setIcon(const std::string &resourcePath);
    void setRoundedRegion(int width, int height, int ellipseWidth, int ellipseHeight);

protected:
    // Runs a job on the pool unless the window is closed; close() waits for every job posted.
    void postJob(std::function<void()> job);
    // Held by jobs and by close(): a job that sees the window open may use it until it ends.
    std::mutex &stateMutex() { return m_stateMutex; }

private:
    void createWindow(const std::string &className, const std::string &title,
                      Qt::WindowFlags flags, int x, int y, int width, int height, NWin *parent,
                      bool shown);
    void destroyWindow();
    // Runs work on the GUI thread and returns when it is done.
    static void runOnGuiThread(const std::function<void()> &work);

    std::mutex m_stateMutex;
    std::mutex m_postMutex;
    std::condition_variable m_jobsDone;
    int m_pendingJobs = 0;
    QRasterWindow *m_hwnd = nullptr;
    int m_classNumber = -1;
    std::atomic<bool> m_closed{false};
    std::atomic<bool> m_created{false};
    // Last, so its workers are joined before anything they might use is destroyed.
    NTask m_task{2};
};

int uniqueClassNumber();
std::string numberToString(int number);

} // namespace ZQ
