/*
 * Installs handlers for six fatal signals. On the first crash, a handler writes a report folder
 * holding backtrace.txt and report.txt, then re-raises the signal with its default action.
 * install() copies every string the handler needs into fixed static buffers, records the UTC
 * offset and the installing thread's id, primes backtrace() and sets an alternate stack, so the
 * handler only formats text through SafeWriter and writes through file descriptors. addFile() and
 * setCrashCallback() need a prior install(); addProperty() and writeLogLine() are for the
 * callback, which runs while report.txt.part is still open. Renaming that file to report.txt is
 * the last step, and only then does CrashReportUploader take the folder on a later start.
 */
#include "platform/crashreporter.h"

#include "platform/crashreportuploader.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <csignal>
#include <cstring>
#include <ctime>

#include <execinfo.h>
#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {

// Everything below is prepared at install time and only read inside the signal handler.
constexpr int kTextMax = 4096;
// addFile() refuses attachments beyond this count.
constexpr int kMaxFiles = 8;

// A NUL-terminated UTF-8 copy of at most kTextMax - 1 bytes, which the handler can read without
// touching QString.
struct FixedText
{
    char data[kTextMax];
    int size;
};

const int kCrashSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGSYS};

// Set only at the end of install(), once every handler is in place; addFile() and
// setCrashCallback() refuse to work until then.
std::atomic<bool> s_installed{false};
FixedText s_reportRoot;
FixedText s_appName;
FixedText s_appVersion;
FixedText s_mainThreadName;
FixedText s_files[kMaxFiles];
FixedText s_fileDescriptions[kMaxFiles];
// addFile() stores the new count only after both texts of its slot are filled, so the handler
// never reads a slot that is half written.
std::atomic<int> s_fileCount{0};
std::atomic<CrashReporter::CrashCallback> s_callback{nullptr};
// Opened for appending at install when a log path is given; while it is -1, writeLogLine() writes
// to stdout only.
int s_logFd = -1;
// Seconds east of UTC, taken from tm_gmtoff at install; a later change of offset is not followed.
long s_utcOffset = 0;
// writeLogLine() compares against this to show the stored Qt thread name instead of the kernel's
// thread name.
pid_t s_mainTid = 0;

// The first crashing thread wins the exchange in onCrash; every later one blocks there.
std::atomic<bool> s_handling{false};
// Outside the callback this stays -1, so addProperty() writes nothing.
int s_reportFd = -1; // open only while the handler runs the callback

// Big enough for backtrace() and our formatting even when the stack itself overflowed.
alignas(16) char s_altStack[128 * 1024];

// Written only by the calls made outside the handler; the handler never touches it.
QString s_lastError;

// Refuses to truncate: the UTF-8 form must leave a byte for the NUL, so 4095 bytes fit and 4096
// fail.
bool setText(FixedText &text, const QString &value)
{
    const QByteArray bytes = value.toUtf8();
    if (bytes.size() >= kTextMax)
        return false;
    memcpy(text.data, bytes.constData(), size_t(bytes.size()));
    text.data[bytes.size()] = '\0';
    text.size = bytes.size();
    return true;
}

// Async-signal-safe text building into a fixed buffer, written out with write(2).
class SafeWriter
{
public:
    explicit SafeWriter(int fd) : m_fd(fd) {}
    // Destruction flushes, so once a writer's scope ends, all its text has been written;
    // writeReport relies on this before the callback writes to the same descriptor.
    ~SafeWriter() { flush(); }
    SafeWriter(const SafeWriter &) = delete;
    SafeWriter &operator=(const SafeWriter &) = delete;

    void put(char c)
    {
        // A full buffer is written out first, so text of any length passes through the 1024 bytes.
        if (m_size == sizeof(m_buffer))
            flush();
        m_buffer[m_size++] = c;
    }
    void put(const char *s)
    {
        while (s && *s)
            put(*s++);
    }
    void put(const char *s, int n)
    {
        for (int i = 0; i < n; ++i)
            put(s[i]);
    }
    void put(const FixedText &t) { put(t.data, t.size); }
    void number(long long value, int width = 0)
    {
        char digits[24];
        int n = 0;
        const bool negative = value < 0;
        // Negating in unsigned arithmetic keeps the smallest long long representable: 0 - 2^63
        // modulo 2^64 is 2^63.
        unsigned long long v = negative ? 0ull - static_cast<unsigned long long>(value)
                                        : static_cast<unsigned long long>(value);
        // A do-while loop, so zero still produces the digit "0".
        do {
            digits[n++] = char('0' + v % 10);
            v /= 10;
        } while (v);
        if (negative)
            put('-');
        // Zero padding goes after the sign and counts digits only: number(7, 2) gives "07", and
        // number(-7, 3) gives "-007".
        for (int i = n; i < width; ++i)
            put('0');
        while (n)
            put(digits[--n]);
    }
    void hex(unsigned long long v)
    {
        put("0x");
        char digits[20];
        int n = 0;
        do {
            // Lowercase digits without padding: 255 gives "0xff", and 0 gives "0x0".
            digits[n++] = "0123456789abcdef"[v & 0xf];
            v >>= 4;
        } while (v);
        while (n)
            put(digits[--n]);
    }
    // A value of report.txt: backslash, line feed and carriage return are escaped so one
    // value stays on one line.
    void escaped(char c)
    {
        if (c == '\\')
            put("\\\\");
        else if (c == '\n')
            put("\\n");
        else if (c == '\r')
            put("\\r");
        else
            put(c);
    }
    void escaped(const FixedText &t)
    {
        for (int i = 0; i < t.size; ++i)
            escaped(t.data[i]);
    }
    // UTF-16 straight from a QString's storage to escaped UTF-8; bad surrogates become U+FFFD.
    void escapedUtf16(const QChar *chars, int count)
    {
        for (int i = 0; i < count; ++i) {
            unsigned cp = chars[i].unicode();
            // A high surrogate followed by a low one combines: D83D DE00 gives 0x10000 + (0x3D <<
            // 10) + 0x200 = 0x1F600. A high surrogate at the end of the string, or a lone low one,
            // reaches the else-if branch and becomes U+FFFD.
            if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < count) {
                const unsigned low = chars[i + 1].unicode();
                if (low >= 0xDC00 && low <= 0xDFFF) {
                    cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
                    ++i;
                } else {
                    cp = 0xFFFD;
                }
            } else if (cp >= 0xD800 && cp <= 0xDFFF) {
                cp = 0xFFFD;
            }
            // Only code points below 0x80 go through escaped(); backslash, LF and CR are all
            // ASCII, and the bytes of a multibyte UTF-8 sequence are all 0x80 or above, so those
            // sequences never need escaping.
            if (cp < 0x80) {
                escaped(char(cp));
            } else if (cp < 0x800) {
                put(char(0xC0 | (cp >> 6)));
                put(char(0x80 | (cp & 0x3F)));
            } else if (cp < 0x10000) {
                put(char(0xE0 | (cp >> 12)));
                put(char(0x80 | ((cp >> 6) & 0x3F)));
                put(char(0x80 | (cp & 0x3F)));
            } else {
                put(char(0xF0 | (cp >> 18)));
                put(char(0x80 | ((cp >> 12) & 0x3F)));
                put(char(0x80 | ((cp >> 6) & 0x3F)));
                put(char(0x80 | (cp & 0x3F)));
            }
        }
    }
    void flush()
    {
        int done = 0;
        // Partial writes are continued; a failed write drops the rest of the buffer without
        // retrying, and m_size is reset either way.
        while (m_fd >= 0 && done < m_size) {
            const ssize_t n = ::write(m_fd, m_buffer + done, size_t(m_size - done));
            if (n <= 0)
                break;
            done += int(n);
        }
        m_size = 0;
    }

private:
    int m_fd;
    int m_size = 0;
    char m_buffer[1024];
};

struct CivilTime
{
    long long year;
    int month, day, hour, minute, second, millisecond;
};

// Local time without localtime(), which is not async-signal-safe: the UTC offset was taken
// at install time. Days to civil date after H. Hinnant's public-domain algorithm.
CivilTime localNow()
{
    timespec ts{};
    clock_gettime(CLOCK_REALTIME, &ts);
    // Worked example: day 59 after the epoch (midnight) becomes 719527, so era is 4, doe is
    // 135139, yoe is 370, doy is 0 and mp is 0, giving day 1, month 3, year 1970. Years are
    // counted from March 1, so a leap day falls at the end of the counted year.
    const long long secs = static_cast<long long>(ts.tv_sec) + s_utcOffset;
    long long days = secs / 86400;
    long long rest = secs % 86400;
    // Division truncates toward zero, so before the epoch the remainder is negative; secs = -1
    // becomes days -1 with rest 86399, which is 23:59:59.
    if (rest < 0) {
        rest += 86400;
        --days;
    }
    days += 719468;
    const long long era = (days >= 0 ? days : days - 146096) / 146097;
    const long long doe = days - era * 146097;
    const long long yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
    const long long doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
    const long long mp = (5 * doy + 2) / 153;
    CivilTime t{};
    t.day = int(doy - (153 * mp + 2) / 5 + 1);
    t.month = int(mp < 10 ? mp + 3 : mp - 9);
    t.year = yoe + era * 400 + (t.month <= 2 ? 1 : 0);
    t.hour = int(rest / 3600);
    t.minute = int(rest % 3600 / 60);
    t.second = int(rest % 60);
    // Milliseconds come from the nanoseconds unchanged, because the offset is a whole number of
    // seconds.
    t.millisecond = int(ts.tv_nsec / 1000000);
    return t;
}

// Names only the six installed signals; any other gives "UNKNOWN".
const char *signalName(int sig)
{
    switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
    case SIGSYS: return "SIGSYS";
    default: return "UNKNOWN";
    }
}

// "yyyy-MM-dd hh:mm:ss", written without allocating (safe inside the signal handler).
void writeDateTime(SafeWriter &w, const CivilTime &now)
{
    w.number(now.year, 4);
    w.put('-');
    w.number(now.month, 2);
    w.put('-');
    w.number(now.day, 2);
    w.put(' ');
    w.number(now.hour, 2);
    w.put(':');
    w.number(now.minute, 2);
    w.put(':');
    w.number(now.second, 2);
}

// One "key=value" line whose value is escaped; the uploader's unescape() reverses this.
void writeLine(SafeWriter &w, const char *key, const FixedText &value)
{
    w.put(key);
    w.put('=');
    w.escaped(value);
    w.put('\n');
}

void writeReport(const CrashReporter::CrashInfo &info)
{
    const CivilTime now = localNow();

    // <root>/crash_yyyyMMdd_hhmmss_<pid>
    char folder[kTextMax + 64];
    {
        int n = 0;
        // Stops one byte short of the buffer to keep room for the NUL, so an overlong path is cut
        // off instead of running past the end.
        auto add = [&](const char *s, int len) {
            for (int i = 0; i < len && n < int(sizeof(folder)) - 1; ++i)
                folder[n++] = s[i];
        };
        // Zero-padded digits like SafeWriter::number, but with no sign handling and into the path
        // buffer.
        auto addNumber = [&](long long v, int width) {
            char digits[24];
            int k = 0;
            do {
                digits[k++] = char('0' + v % 10);
                v /= 10;
            } while (v > 0);
            for (int i = k; i < width; ++i)
                add("0", 1);
            while (k) {
                --k;
                add(&digits[k], 1);
            }
        };
        add(s_reportRoot.data, s_reportRoot.size);
        add("/crash_", 7);
        addNumber(now.year, 4);
        addNumber(now.month, 2);
        addNumber(now.day, 2);
        add("_", 1);
        addNumber(now.hour, 2);
        addNumber(now.minute, 2);
        addNumber(now.second, 2);
        add("_", 1);
        addNumber(getpid(), 0);
        folder[n] = '\0';
    }
    // The result is not checked; if the folder is not there, the open below fails and the report
    // is abandoned.
    mkdir(folder, 0700);
    const int dirFd = open(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirFd < 0)
        return;

    const int backtraceFd =
        openat(dirFd, "backtrace.txt", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (backtraceFd >= 0) {
        void *frames[128];
        const int count = backtrace(frames, 128);
        // backtrace_symbols_fd writes the symbol lines straight to the descriptor without the heap
        // allocation that backtrace_symbols needs.
        backtrace_symbols_fd(frames, count, backtraceFd);
        close(backtraceFd);
    }

    // report.txt comes last but one: the uploader takes a folder only once it holds it.
    const int fd = openat(dirFd, "report.txt.part", O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd >= 0) {
        {
            // The inner block ends this writer, flushing it before the callback appends through
            // writers of its own on the same fd; otherwise property lines could land ahead of
            // these fields.
            SafeWriter w(fd);
            w.put("kind=");
            w.put(info.kind);
            w.put("\nsignal=");
            w.number(info.signalNumber);
            w.put("\ncode=");
            w.number(info.code);
            w.put("\naddress=");
            w.hex(reinterpret_cast<unsigned long long>(info.address));
            w.put("\ntime=");
            writeDateTime(w, now);
            w.put("\npid=");
            w.number(getpid());
            w.put('\n');
            writeLine(w, "appName", s_appName);
            writeLine(w, "appVersion", s_appVersion);
            // The count is loaded once, and the check against kMaxFiles also bounds the loop.
            const int files = s_fileCount.load();
            for (int i = 0; i < files && i < kMaxFiles; ++i) {
                writeLine(w, "file", s_files[i]);
                writeLine(w, "fileDescription", s_fileDescriptions[i]);
            }
        }
        CrashReporter::CrashCallback callback = s_callback.load();
        if (callback) {
            // Setting the fd only for the length of the call limits addProperty() to the callback.
            s_reportFd = fd;
            callback(&info);
            s_reportFd = -1;
        }
        close(fd);
        // Renaming is the last step: a crash before it leaves only report.txt.part, which
        // pendingReports() ignores.
        renameat(dirFd, "report.txt.part", dirFd, "report.txt");
    }
    close(dirFd);
}

// Runs on the alternate stack where one was set for the thread, with all six crash signals
// blocked.
void onCrash(int sig, siginfo_t *si, void *)
{
    // One report per process: a second crashing thread waits here until the first one has
    // finished and the process dies.
    if (s_handling.exchange(true)) {
        for (;;)
            pause();
    }
    CrashReporter::CrashInfo info;
    info.signalNumber = sig;
    // si is checked before use; a missing siginfo gives code 0 and a null address.
    info.code = si ? si->si_code : 0;
    info.address = si ? si->si_addr : nullptr;
    info.kind = signalName(sig);
    writeReport(info);

    // Die of the same signal: it is blocked while we run, so it arrives once we return.
    struct sigaction dfl{};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
    raise(sig);
}

} // namespace

int CrashReporter::install(const InstallInfo &info)
{
    // A second install is refused with 1, and nothing is changed.
    if (s_installed.load()) {
        s_lastError = QStringLiteral("crash reporting is already installed");
        return 1;
    }
    const QString root = QDir(info.reportFolder).absolutePath();
    // An empty folder is rejected on its own test, since QDir of an empty string resolves to the
    // current directory.
    if (info.reportFolder.isEmpty() || !QDir().mkpath(root)) {
        s_lastError = QStringLiteral("cannot create the report folder: ") + info.reportFolder;
        return 2;
    }
    // Texts are copied in order; the first one too long stops install with 3 before any handler is
    // set. The installing thread's object name and kernel id stand for the main thread in
    // writeLogLine().
    if (!setText(s_reportRoot, root) || !setText(s_appName, info.appName)
        || !setText(s_appVersion, info.appVersion)
        || !setText(s_mainThreadName, QThread::currentThread()->objectName())) {
        s_lastError = QStringLiteral("install text too long");
        return 3;
    }
    if (!info.logFilePath.isEmpty()) {
        const QByteArray path = QFile::encodeName(QFileInfo(info.logFilePath).absoluteFilePath());
        // Opened without O_CREAT, so the log file must already exist; if the open fails, s_logFd
        // stays -1 and log lines go to stdout only.
        s_logFd = ::open(path.constData(), O_WRONLY | O_APPEND | O_CLOEXEC);
    }

    const time_t now = time(nullptr);
    struct tm local{};
    localtime_r(&now, &local);
    s_utcOffset = local.tm_gmtoff;
    s_mainTid = pid_t(syscall(SYS_gettid));

    // backtrace() loads its unwinder on first use, which allocates: do it now, not in the handler.
    void *frames[4];
    backtrace(frames, 4);

    stack_t altStack{};
    altStack.ss_sp = s_altStack;
    altStack.ss_size = sizeof(s_altStack);
    altStack.ss_flags = 0;
    // sigaltstack affects only the calling thread; on other threads the handler runs on their own
    // stacks.
    sigaltstack(&altStack, nullptr);

    struct sigaction action{};
    action.sa_sigaction = onCrash;
    // SA_SIGINFO supplies the code and fault address, and SA_ONSTACK selects the alternate stack
    // where one is set.
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    // A fault inside the handler is then fatal at once instead of re-entering it.
    for (int sig : kCrashSignals)
        sigaddset(&action.sa_mask, sig);
    for (int sig : kCrashSignals) {
        // Stops with 4 at the first signal that cannot be set; s_installed then stays false.
        if (sigaction(sig, &action, nullptr) != 0) {
            s_lastError = QStringLiteral("sigaction failed for signal ") + QString::number(sig);
            return 4;
        }
    }
    s_installed.store(true);

    // Reports that an earlier run left behind.
    if (QCoreApplication::instance() && !info.uploadUrl.isEmpty()) {
        auto *uploader = new CrashReportUploader(root, QUrl(info.uploadUrl),
                                                 QCoreApplication::instance());
        QObject::connect(uploader, &CrashReportUploader::finished, uploader,
                         &QObject::deleteLater);
        uploader->start();
    }
    return 0;
}

int CrashReporter::addFile(const QString &path, const QString &description)
{
    if (!s_installed.load()) {
        s_lastError = QStringLiteral("crash reporting is not installed");
        return 1;
    }
    // The slot is the current count. A failed add leaves the count unchanged, so the next call
    // reuses the same slot.
    const int index = s_fileCount.load();
    if (index >= kMaxFiles) {
        s_lastError = QStringLiteral("too many attached files");
        return 2;
    }
    // The path is stored as absolute because the uploader opens it in a later run, from whatever
    // directory that run uses.
    if (path.isEmpty() || !setText(s_files[index], QFileInfo(path).absoluteFilePath())
        || !setText(s_fileDescriptions[index], description)) {
        s_lastError = QStringLiteral("invalid file path: ") + path;
        return 3;
    }
    s_fileCount.store(index + 1);
    return 0;
}

int CrashReporter::setCrashCallback(CrashCallback callback)
{
    if (!s_installed.load()) {
        s_lastError = QStringLiteral("crash reporting is not installed");
        return 1;
    }
    // nullptr is accepted and turns the callback off; the handler loads the pointer once per
    // crash.
    s_callback.store(callback);
    return 0;
}

int CrashReporter::addProperty(const char *name, const QString &value)
{
    // Outside the callback s_reportFd is -1, so the call returns 1 and writes nothing; an empty
    // name also returns 1.
    const int fd = s_reportFd;
    if (fd < 0 || !name || !*name)
        return 1;
    SafeWriter w(fd);
    w.put("property.");
    for (const char *c = name; *c; ++c)
        w.escaped(*c == '=' ? '_' : *c);
    w.put('=');
    // constData() and size() only read: no detach, no allocation.
    w.escapedUtf16(value.constData(), value.size());
    w.put('\n');
    return 0;
}

void CrashReporter::writeLogLine(const char *function, const char *message, const char *value)
{
    FixedText thread{};
    // The main thread uses the Qt object name stored at install; other threads use the kernel
    // name, at most 15 characters plus a NUL, which fits the 17-byte buffer.
    if (pid_t(syscall(SYS_gettid)) == s_mainTid) {
        thread = s_mainThreadName;
    } else {
        char name[17] = {};
        prctl(PR_GET_NAME, name, 0, 0, 0);
        thread.size = int(strnlen(name, 16));
        memcpy(thread.data, name, size_t(thread.size));
    }
    const CivilTime now = localNow();
    // The same line goes to the log file, when open, and to stdout.
    const int fds[] = {s_logFd, STDOUT_FILENO};
    for (int fd : fds) {
        if (fd < 0)
            continue;
        SafeWriter w(fd);
        writeDateTime(w, now);
        w.put(':');
        w.number(now.millisecond, 3);
        w.put(" [");
        w.put(thread);
        w.put("] CRITICAL: - ");
        w.put(function);
        w.put(' ');
        w.put(message);
        w.put(' ');
        w.put(value);
        // Log file lines end in CRLF, stdout lines in LF.
        w.put(fd == s_logFd ? "\r\n" : "\n");
    }
}

// Not for the handler: this returns a QString copy.
QString CrashReporter::lastErrorMessage()
{
    return s_lastError;
}

bool CrashReporter::isInstalled()
{
    return s_installed.load();
}
