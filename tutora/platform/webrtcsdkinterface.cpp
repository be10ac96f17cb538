/*
 * Loads an external WebRTC library at run time with QLibrary, resolves its entry points once and
 * forwards calls to them. The library, its entries, the released flag and the path override are
 * shared state guarded by g_sdkLock. Callers copy the entries under the lock and call them after
 * it is released. onRtcInit loads the library on its first call and runs rtc_init. onRtcRelease
 * marks the library released, clears the callback registry and runs rtc_release. A later onRtcInit
 * reuses the loaded library and does not load it again. The push and event calls return false
 * while the library is not live or lacks their entry.
 */
#include "platform/webrtcsdkinterface.h"

#include "platform/rtccallbackregistry.h"
#include "utils/logentry.h"
#include "utils/settingconfig.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

namespace {

using InitFunc = void (*)();
using ReleaseFunc = void (*)();
using RegisterLogFunc = void (*)(WebrtcSdkInterface::LogCallBackType);
using StartPushFunc = void (*)(const char *, void *, WebrtcSdkInterface::EventCallBackType, void *,
                               WebrtcSdkInterface::StreamCallBackType);
using StopPushFunc = void (*)(const char *);
using EventFunc = void (*)(const char *, int);

// The entry points, resolved once the library is open; an entry is empty when missing.
struct Entries
{
    // Each entry is null on its own when the library lacks that symbol.
    InitFunc init = nullptr;
    ReleaseFunc release = nullptr;
    RegisterLogFunc registerLog = nullptr;
    StartPushFunc startPush = nullptr;
    StopPushFunc stopPush = nullptr;
    EventFunc event = nullptr;
};

QMutex g_sdkLock;
QLibrary *g_library = nullptr; // never unloaded once open
Entries g_entries;
// True between onRtcRelease and the next onRtcInit. The library stays loaded meanwhile.
bool g_released = false;
// Empty means the setting, then the default name, decides.
QString g_pathOverride;

// The entries while the library is open and not released; all empty otherwise.
Entries liveEntries()
{
    QMutexLocker locker(&g_sdkLock);
    if (!g_library || g_released)
        return Entries();
    return g_entries;
}

template <typename T>
T resolve(QLibrary &library, const char *name)
{
    // QLibrary::resolve yields null for a missing symbol, which leaves that entry null.
    return reinterpret_cast<T>(library.resolve(name));
}

} // namespace

QString WebrtcSdkInterface::libraryPath()
{
    QString path;
    {
        QMutexLocker locker(&g_sdkLock);
        path = g_pathOverride;
    }
    // Order: the override, then the "WebRtc/library" setting, then defaultLibraryName.
    if (path.isEmpty())
        path = SettingConfig::getSetting().getValue(QStringLiteral("WebRtc/library"));
    if (path.isEmpty())
        path = QString::fromLatin1(defaultLibraryName);
    // Never a bare name: the loader would search the system's library folders for it.
    return QFileInfo(QDir(QCoreApplication::applicationDirPath()), path).absoluteFilePath();
}

void WebrtcSdkInterface::setLibraryPath(const QString &path)
{
    QMutexLocker locker(&g_sdkLock);
    // Takes effect only at the next load. A library once loaded is never loaded again.
    g_pathOverride = path;
}

void WebrtcSdkInterface::onRtcInit()
{
    LOG_ENTRY(Debug);
    InitFunc init = nullptr;
    RegisterLogFunc registerLog = nullptr;
    {
        QMutexLocker locker(&g_sdkLock);
        if (g_library && !g_released) {
            qDebug() << "the library is initialised already";
            return;
        }
        if (!g_library) {
            // libraryPath() takes g_sdkLock itself, and the mutex is not recursive, so the lock
            // must be dropped before calling it.
            locker.unlock();
            const QString path = libraryPath();
            auto *library = new QLibrary(path);
            if (!library->load()) {
                qDebug() << "hWebrtcModule == NULL" << "path:" << path << library->errorString();
                delete library;
                return;
            }
            locker.relock();
            g_library = library;
            g_entries.init = resolve<InitFunc>(*library, "rtc_init");
            g_entries.release = resolve<ReleaseFunc>(*library, "rtc_release");
            g_entries.registerLog = resolve<RegisterLogFunc>(*library, "rtc_registerLogCB");
            g_entries.startPush = resolve<StartPushFunc>(*library, "rtc_startPushStream");
            g_entries.stopPush = resolve<StopPushFunc>(*library, "rtc_stopPushStream");
            g_entries.event = resolve<EventFunc>(*library, "rtc_event");
            qInfo() << "WebRTC library loaded, path:" << path;
        }
        // Also clears the flag when an already loaded library is initialised again after a
        // release.
        g_released = false;
        init = g_entries.init;
        registerLog = g_entries.registerLog;
    }
    if (!init) {
        qWarning() << "!funcInit";
        return;
    }
    // Called outside the lock, so the library may call back into this interface.
    init();
    if (registerLog)
        registerLog(&WebrtcSdkInterface::onRtcLog);
}

void WebrtcSdkInterface::onRtcRelease()
{
    LOG_ENTRY(Debug);
    ReleaseFunc release = nullptr;
    {
        QMutexLocker locker(&g_sdkLock);
        if (!g_library) {
            // Nothing was loaded, so there is nothing to release.
            qDebug() << "hWebrtcModule == NULL";
            return;
        }
        if (g_released)
            return;
        // Set before the library is told, so liveEntries already hands other threads empty
        // entries.
        g_released = true;
        release = g_entries.release;
    }
    // Whatever the library still reports from here on reaches nobody.
    RtcCallbackRegistry::clear();
    // Without an rtc_release entry, the library still counts as released.
    if (!release) {
        qWarning() << "!funcRelease";
        return;
    }
    release();
}

bool WebrtcSdkInterface::onRtcStartPushStream(const char *parameters, void *resultContext,
                                              EventCallBackType resultCallBack, void *frameContext,
                                              StreamCallBackType frameCallBack)
{
    LOG_ENTRY(Debug);
    // A copy taken under the lock; the call itself runs without the lock.
    const Entries entries = liveEntries();
    if (!entries.startPush) {
        qWarning() << "!funcStartPush";
        return false;
    }
    entries.startPush(parameters, resultContext, resultCallBack, frameContext, frameCallBack);
    return true;
}

bool WebrtcSdkInterface::onRtcStopPushStream(const char *roomId)
{
    LOG_ENTRY(Debug) << "roomId:" << roomId;
    const Entries entries = liveEntries();
    if (!entries.stopPush) {
        qWarning() << "!funcStop";
        return false;
    }
    entries.stopPush(roomId);
    return true;
}

bool WebrtcSdkInterface::onRtcEvent(const QString &text, int kind)
{
    LOG_ENTRY(Debug) << "kind:" << kind;
    qDebug() << "Kick" << text;
    const Entries entries = liveEntries();
    if (!entries.event) {
        qWarning() << "!funcEvent";
        return false;
    }
    // Kept in a variable so the pointer stays valid for the whole call.
    const QByteArray utf8 = text.toUtf8();
    entries.event(utf8.constData(), kind);
    return true;
}

void WebrtcSdkInterface::onRtcLog(const char *text, int level)
{
    // A null text logs an empty line.
    const QString line = text ? QString::fromUtf8(text) : QString();
    // Level 0 logs as debug and 1 as a warning. Any other level, negative ones included, logs as
    // critical.
    if (level == 0)
        qDebug().noquote() << line;
    else if (level == 1)
        qWarning().noquote() << line;
    else
        qCritical().noquote() << line;
}

bool WebrtcSdkInterface::isLoaded()
{
    QMutexLocker locker(&g_sdkLock);
    // The same test liveEntries applies before handing out entries.
    return g_library && !g_released;
}
