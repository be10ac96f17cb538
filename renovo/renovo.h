#pragma once

#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fileswap.h"
#include "httpdownload.h"
#include "listnames.h"
#include "platform/instancelock.h"
#include "showwidget.h"
#include "updatelist.h"

// The update: one instance at a time fetches the update list, compares every listed file's
// MD5 with the local copy, downloads what differs three at a time with the progress window
// open, swaps the new files in (all or nothing) and starts the client. Runs on a thread of
// its own; the progress window lives on the GUI thread.
class Renovo final
{
public:
    enum ExitCode {
        ExitDone = 0,          // up to date, or updated
        ExitUpdateFailed = 1,  // something failed; the installed files are as they were
        ExitAlreadyRunning = 2 // another updater runs; nothing was done
    };

    static const char kSelfName[];   // the updater's own file in the working folder
    static const char kClientName[]; // the client started at the end
    static const char kOldClientName[];
    static const char kLockName[];

    Renovo();
    ~Renovo();
    Renovo(const Renovo &) = delete;
    Renovo &operator=(const Renovo &) = delete;

    // Every argument, the program path included: "-url:" + base URL, "-log:true".
    void applyArguments(const std::vector<std::string> &arguments);
    const std::string &baseUrl() const { return m_strUrl; }

    // The whole update. Returns when the flow has ended.
    int run();

    void onXmldownloadFinsh(int result);
    void onDownloadFile();
    void onProgress(int &chunkBytes);
    // Whether the progress window is moved after a chunk: every 600 chunks, every per cent of
    // the total and at the end.
    static bool progressDue(int chunksSinceShown, std::uint64_t bytesSinceShown, std::uint64_t done,
                            std::uint64_t total);
    void replaceFiles();
    void onStartRunExe(bool removeTemporaries, bool removeBackups, bool checkSelfUpdate);
    void updateSelf();

private:
    struct Slot
    {
        ZQ::HttpDownload download;
        std::thread thread;
        std::string name; // the list name of the file being downloaded
    };

    void onFileFinish(Slot &slot, int result);

    // Under m_mutex: gives the slot the next file to download; false when none is left or a
    // download failed.
    bool takeNextFile(Slot &slot, std::string &url, std::string &copy);
    // A slot's thread: downloads its first file, then each next one it can take.
    void runSlot(Slot &slot, std::string url, std::string copy);
    void stopDownloads();
    void removeUnlistedLibraries();
    void removeCreatedFolders();
    // The names of the update list checked against our own working files.
    ZQ::ListNames listNames() const;

    std::string m_strUrl;
    std::string m_strXmlName = "filelist.xml";
    ZQ::HttpDownload m_xmlDownload;
    ZQ::UpdateList m_list;
    std::map<std::string, std::string> m_mapFileMd5;
    std::vector<std::string> m_vecDownloadList;
    std::vector<std::string> m_vecCompleteList;
    // List name to the MD5 of its downloaded copy, hashed while it was received.
    std::map<std::string, std::string> m_copyMd5;
    std::vector<std::string> m_vecLocalCompleteList;
    bool m_localListed = false;
    std::uint64_t m_totalSize = 0;
    std::uint64_t m_downloadedSize = 0;
    std::vector<std::unique_ptr<Slot>> m_downloads;
    int m_threadCount = 3;
    // Download URL to list name, in the order of the downloads. Two names with the same file
    // name share the URL; each gets its own download.
    std::multimap<std::string, std::string> m_mapUrlFile;
    std::multimap<std::string, std::string>::const_iterator m_itNextFile;
    std::mutex m_mutex;
    std::condition_variable m_downloadFinished;
    std::size_t m_finishedFiles = 0;
    ShowWidget m_showWidget;
    int m_progressCount = 0;
    std::uint64_t m_shownSize = 0;
    bool m_allSucceed = true;
    std::string m_strSelfName;
    std::string m_strVersion;
    ZQ::InstanceLock m_hMutex;
    std::unique_ptr<ZQ::FileSwap> m_swap;
    std::vector<std::string> m_createdFolders;
    int m_exitCode = ExitDone;
};
