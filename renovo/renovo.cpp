#include "renovo.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <set>

#include <unistd.h>

#include "listnames.h"
#include "logentry.h"
#include "nfile.h"
#include "platform/clientstarter.h"
#include "platform/processlist.h"
#include "updatelog.h"

#ifndef RENOVO_UPDATE_HOST
#define RENOVO_UPDATE_HOST "127.0.0.1"
#endif

using ZQ::logEntry;
using ZQ::NFile;

const char Renovo::kSelfName[] = "RenovoEtea.exe";
const char Renovo::kClientName[] = "Tutora";
const char Renovo::kOldClientName[] = "Mentora.exe";
const char Renovo::kLockName[] = "Renova";

namespace {

const char kListFile[] = "temp.xml";
// Working files of older updaters.
const char *const kLeftovers[] = {"RenovoEstu.exe_temp", "RenovoEtea.exe_temp", "a.vbs",
                                  "mybat.bat", "filelist.xml", "temp.temp"};

std::string inWorkingFolder(const std::string &fileName)
{
    return std::string(".\\\\") + fileName;
}

std::string copyOf(const std::string &name)
{
    return name + ZQ::FileSwap::kCopySuffix;
}

bool endsWith(const std::string &text, const std::string &end)
{
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

} // namespace

Renovo::Renovo()
    : m_strUrl(std::string("http://") + RENOVO_UPDATE_HOST + ":8088/nubo/update/")
    , m_hMutex(kLockName)
{
}

Renovo::~Renovo()
{
    stopDownloads();
}

void Renovo::applyArguments(const std::vector<std::string> &arguments)
{
    for (const std::string &argument : arguments) {
        if (argument.compare(0, 5, "-url:") == 0)
            m_strUrl = argument.substr(5);
        else if (argument.compare(0, 5, "-log:") == 0 && argument.substr(5) == "true")
            setLogEnabled(true);
    }
}

int Renovo::run()
{
    if (m_hMutex.acquire() == ZQ::InstanceLock::HeldElsewhere)
        return ExitAlreadyRunning;

    // Whatever an interrupted swap left is put right before anything else is looked at.
    if (!ZQ::FileSwap::recover()) {
        logEntry("the installed files could not be restored; no update");
        m_exitCode = ExitUpdateFailed;
        onStartRunExe(false, false, false);
        return m_exitCode;
    }

    m_strSelfName = kSelfName;
    m_strUrl += "/teacher/files/";
    m_xmlDownload.setFinishCallback([this](int result) { onXmldownloadFinsh(result); });
    m_xmlDownload.download(m_strUrl + m_strXmlName, kListFile);
    return m_exitCode;
}

void Renovo::onXmldownloadFinsh(int result)
{
    logEntry("Infor:onXmldownloadFinsh:", result);
    if (result != 0) {
        logEntry("can't download xml");
        m_exitCode = ExitUpdateFailed;
        onStartRunExe(false, false, false);
        return;
    }

    const ZQ::UpdateList::Status status = m_list.load(inWorkingFolder(kListFile));
    if (status == ZQ::UpdateList::NotXml || status == ZQ::UpdateList::MissingElement) {
        m_exitCode = ExitUpdateFailed;
        onStartRunExe(false, false, false);
        logEntry("isXmlIntegrity failed");
        return;
    }
    // Every name is checked before anything is touched, so a bad list changes nothing.
    std::string refused = m_list.unsafeName();
    if (refused.empty()) {
        for (const auto &entry : m_list.fileMd5()) {
            if (!NFile::staysInside(".", entry.first)) {
                refused = entry.first;
                break;
            }
        }
    }
    if (!refused.empty()) {
        logEntry("file name out of the install folder: ", refused);
        m_exitCode = ExitUpdateFailed;
        onStartRunExe(false, false, false);
        return;
    }
    // From here on every name is in its one canonical form; a name that would overwrite a
    // working file of ours, or reach a file another name reaches, stops the update untouched.
    std::string offending;
    const ZQ::ListNames::Result names = listNames().canonicalise(m_list.fileMd5(), m_mapFileMd5,
                                                                 offending);
    if (names != ZQ::ListNames::Ok) {
        if (names == ZQ::ListNames::Outside)
            logEntry("file name out of the install folder: ", offending);
        else if (names == ZQ::ListNames::Reserved)
            logEntry("file name kept for the updater's own files: ", offending);
        else
            logEntry("two file names reach one file: ", offending);
        m_mapFileMd5.clear();
        m_exitCode = ExitUpdateFailed;
        onStartRunExe(false, false, false);
        return;
    }

    ZQ::killProcessByName(kOldClientName);
    for (const char *leftover : kLeftovers)
        NFile::removeFile(inWorkingFolder(leftover));

    m_vecCompleteList = m_list.completeList();
    m_localListed = NFile::getAllFiles(".\\", false, true, true, m_vecLocalCompleteList);
    if (!m_localListed)
        logEntry("ZQ::NFile::getAllFiles failed!");
    else if (m_vecLocalCompleteList.empty())
        logEntry("m_vecLocalCompleteList.size() == 0!");

    m_strVersion = m_list.version();
    logEntry("xml version:  ", m_strVersion);

    logEntry(" onstart calcul md5 ....: ");
    for (const auto &entry : m_mapFileMd5) {
        std::string md5;
        if (!NFile::isRegularFile(entry.first) || !NFile::getFileMd5(entry.first, 32, md5)
            || md5 != entry.second)
            m_vecDownloadList.push_back(entry.first);
    }
    logEntry(" onend calcul md5 ....:");

    if (!m_vecDownloadList.empty()) {
        onDownloadFile();
        return;
    }
    // The install matches the list: what it no longer names can go.
    removeUnlistedLibraries();
    onStartRunExe(false, false, false);
    logEntry("no need update files");
}

void Renovo::onDownloadFile()
{
    logEntry("Renovo::onDownloadFile", "onstart download ....:");
    m_showWidget.create(Qt::Window | Qt::FramelessWindowHint, true, ShowWidget::kWidth,
                        ShowWidget::kHeight, -1, -1, "RenovoUpdate");
    m_showWidget.setIcon(":/renovo/icon.png");
    m_showWidget.setRoundedRegion(ShowWidget::kWidth, ShowWidget::kHeight, 5, 5);
    m_showWidget.setVersion(m_strVersion);

    for (const std::string &name : m_vecDownloadList) {
        const std::string url = m_strUrl + NFile::fileName(name);
        logEntry(url);
        m_mapUrlFile.emplace(url, name);
        unsigned long long length = 0;
        if (!m_xmlDownload.getFileLength(&length, url)) {
            logEntry("query the files lengs cautch error ;");
            m_showWidget.close();
            m_exitCode = ExitUpdateFailed;
            onStartRunExe(false, false, false);
            return;
        }
        m_totalSize += length;
    }
    logEntry("  total files size:  ", static_cast<unsigned long long>(m_totalSize));

    for (const std::string &name : m_vecDownloadList) {
        if (!NFile::createDirs(name, &m_createdFolders)) {
            logEntry("Renovo::onDownloadFile", " create need dir fail!:  ",
                     static_cast<unsigned long long>(m_totalSize));
            m_showWidget.close();
            m_exitCode = ExitUpdateFailed;
            onStartRunExe(true, false, false);
            return;
        }
    }

    m_threadCount = std::min<int>(3, static_cast<int>(m_mapUrlFile.size()));
    m_itNextFile = m_mapUrlFile.begin();
    for (int i = 0; i < m_threadCount; ++i)
        m_downloads.push_back(std::make_unique<Slot>());
    for (auto &slot : m_downloads) {
        Slot *current = slot.get();
        slot->download.setFinishCallback([this, current](int result) { onFileFinish(*current, result); });
        slot->download.setProgressCallback(
            [this](int &chunk, unsigned long long &, unsigned long long &) { onProgress(chunk); });
        std::string url;
        std::string copy;
        {
            // The slots started before may already be taking their next files.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!takeNextFile(*slot, url, copy))
                break;
        }
        slot->thread = std::thread([this, current, url, copy] { runSlot(*current, url, copy); });
    }

    {
        std::unique_lock<std::mutex> lock(m_mutex);
        // Woken by each finished download; a failure ends the wait at once.
        m_downloadFinished.wait(lock, [this] {
            return !m_allSucceed || m_finishedFiles == m_mapUrlFile.size();
        });
    }
    // No download may still write or report once the files are checked and swapped.
    stopDownloads();

    m_showWidget.close();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    logEntry("all duty finshs");
    replaceFiles();
}

bool Renovo::takeNextFile(Slot &slot, std::string &url, std::string &copy)
{
    if (!m_allSucceed || m_itNextFile == m_mapUrlFile.end())
        return false;
    url = m_itNextFile->first;
    copy = copyOf(NFile::toLocalPath(m_itNextFile->second));
    slot.name = m_itNextFile->second;
    ++m_itNextFile;
    return true;
}

void Renovo::runSlot(Slot &slot, std::string url, std::string copy)
{
    // A slot whose download ended goes on with the next file itself: no thread per file and no
    // round through the waiting thread between two files.
    for (;;) {
        slot.download.download(url, copy);
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!takeNextFile(slot, url, copy))
            return;
    }
}

void Renovo::stopDownloads()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_allSucceed) {
            for (auto &slot : m_downloads)
                slot->download.abort();
        }
    }
    for (auto &slot : m_downloads) {
        if (slot->thread.joinable())
            slot->thread.join();
    }
}

void Renovo::onProgress(int &chunkBytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_downloadedSize += static_cast<std::uint64_t>(chunkBytes);
    const int old = m_progressCount++;
    if (progressDue(old, m_downloadedSize - m_shownSize, m_downloadedSize, m_totalSize)) {
        m_showWidget.setProgress(static_cast<float>(m_downloadedSize)
                                 / static_cast<float>(m_totalSize));
        m_progressCount = 0;
        m_shownSize = m_downloadedSize;
    }
}

bool Renovo::progressDue(int chunksSinceShown, std::uint64_t bytesSinceShown, std::uint64_t done,
                         std::uint64_t total)
{
    if (total == 0)
        return false;
    // Large blocks make 600 chunks many per cent of an update: a per cent always shows too.
    return chunksSinceShown >= 600 || done == total || bytesSinceShown * 100 >= total;
}

void Renovo::onFileFinish(Slot &slot, int result)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    logEntry("finsh!", result);
    if (result != 0)
        m_allSucceed = false;
    else
        m_copyMd5[slot.name] = slot.download.writtenMd5();
    ++m_finishedFiles;
    m_downloadFinished.notify_one();
}

void Renovo::replaceFiles()
{
    // Every name needs its own checked copy: a missing one fails the update as a bad one does.
    if (m_allSucceed) {
        for (const std::string &name : m_vecDownloadList) {
            // Hashed while it was written; a copy without a digest is read again.
            const auto hashed = m_copyMd5.find(name);
            std::string md5 = hashed != m_copyMd5.end() ? hashed->second : std::string();
            if (!NFile::isRegularFile(copyOf(name))
                || (md5.empty() && !NFile::getFileMd5(copyOf(name), 32, md5))
                || md5 != m_mapFileMd5[name]) {
                m_allSucceed = false;
                break;
            }
        }
    }
    if (!m_allSucceed) {
        logEntry("the one of the file download  fail");
        m_exitCode = ExitUpdateFailed;
        onStartRunExe(true, false, false);
        return;
    }

    m_swap = std::make_unique<ZQ::FileSwap>(m_vecDownloadList);
    switch (m_swap->swap()) {
    case ZQ::FileSwap::Swapped:
        m_createdFolders.clear();
        removeUnlistedLibraries();
        onStartRunExe(false, true, true);
        break;
    case ZQ::FileSwap::JournalFailed:
        m_exitCode = ExitUpdateFailed;
        onStartRunExe(true, false, false);
        break;
    case ZQ::FileSwap::BackupFailed:
    case ZQ::FileSwap::MoveFailed:
        m_exitCode = ExitUpdateFailed;
        onStartRunExe(true, true, false);
        break;
    }
}

void Renovo::removeUnlistedLibraries()
{
    // A list entry without dllPath might have meant any library: keep them all.
    if (!m_localListed || m_vecLocalCompleteList.empty() || !m_list.completeListWhole())
        return;
    // Compared in the form the listing and the file names have.
    std::set<std::string> keep;
    const ZQ::ListNames forms = listNames();
    for (const std::string &library : m_vecCompleteList) {
        std::string form;
        keep.insert(forms.canonical(library, form) ? form : library);
    }
    for (const std::string &file : m_vecLocalCompleteList) {
        if (keep.count(file) || m_mapFileMd5.count(file) || !endsWith(file, "dll"))
            continue;
        NFile::removeFile(file);
    }
}

ZQ::ListNames Renovo::listNames() const
{
    std::vector<std::string> reserved = {inWorkingFolder(kListFile), ZQ::FileSwap::kJournalName,
                                         std::string(ZQ::FileSwap::kJournalName) + ".new",
                                         inWorkingFolder(updateLogFileName())};
    // Removed on every run: an installed file under one of these names would not last.
    for (const char *leftover : kLeftovers)
        reserved.push_back(inWorkingFolder(leftover));
    return ZQ::ListNames(reserved, {m_hMutex.path()});
}

void Renovo::removeCreatedFolders()
{
    // Innermost first; a folder that is not empty stays.
    for (auto it = m_createdFolders.rbegin(); it != m_createdFolders.rend(); ++it)
        rmdir(NFile::toLocalPath(*it).c_str());
    m_createdFolders.clear();
}

void Renovo::onStartRunExe(bool removeTemporaries, bool removeBackups, bool checkSelfUpdate)
{
    logEntry("Renovo::onStartRunExe", "  onstart run exe....:");
    const std::string self = inWorkingFolder(m_strSelfName.empty() ? kSelfName : m_strSelfName);
    const bool selfUpdate = checkSelfUpdate && NFile::exists(self)
                            && NFile::exists(self + ZQ::FileSwap::kBackupSuffix);

    if (removeTemporaries) {
        for (const std::string &name : m_vecDownloadList) {
            if (NFile::exists(copyOf(name)))
                NFile::removeFile(copyOf(name));
        }
        removeCreatedFolders();
    }
    // Only a committed swap has backups to remove; after a roll-back any backup left is one
    // that could not be put back, and it stays.
    if (removeBackups && m_swap && m_swap->committed()) {
        m_swap->removeBackups(selfUpdate ? self : std::string());
        if (!selfUpdate)
            m_swap->finish();
    }
    NFile::removeFile(inWorkingFolder(kListFile));

    // The running program's file may be unlinked here, so the old updater goes at once: its
    // journal goes with it while this run still holds the lock, and no other updater can find
    // a half-finished swap.
    if (selfUpdate)
        updateSelf();

    m_hMutex.release();
    logEntry("start run exe");
    ZQ::startProgram(NFile::currentDir() + "/" + kClientName);
}

void Renovo::updateSelf()
{
    logEntry("start update self....");
    const std::string backup = NFile::currentDir() + "/" + m_strSelfName + ZQ::FileSwap::kBackupSuffix;
    logEntry("delete ", backup);
    unlink(backup.c_str());
    if (m_swap)
        m_swap->finish();
}
