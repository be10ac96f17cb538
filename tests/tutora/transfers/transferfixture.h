#pragma once

// Shared by the transfer tests: the recorder's transfer row of a recording, reading a row back,
// and finding and selecting rows of a transfer list.
#include "../classlink/managerfixture.h"
#include "../storage/networkfixture.h"
#include "../storage/storagefixture.h"

#include "course/centerview.h"
#include "course/coursefilebutton.h"
#include "dao/dbmanager.h"
#include "dao/transferfiledao.h"
#include "dao/userfiledao.h"
#include "model/transferfile.h"
#include "transferfile/transfertreeview.h"
#include "utils/globalvalues.h"

namespace TransferFixture {

// The row the recorder writes when a recording starts, with what the test needs on top.
inline bool saveRecorderRow(const QString &name, const QString &user, int progress = 0,
                            qint64 range = 0, const QString &stamp = QString(),
                            const QString &classTitle = QStringLiteral("数学课"))
{
    TransferFile row;
    row.composeId(name, user);
    row.setFileName(name);
    row.setFileUrl(QStringLiteral("./media/") + name);
    row.setClassTitle(classTitle);
    row.setFileProgress(progress);
    row.setFileRange(range);
    row.setFileMd5(stamp);
    TransferFileDao dao;
    return dao.saveTransferFile(row);
}

inline TransferFile readRow(const QString &name)
{
    TransferFile row;
    row.composeId(name, g_userId);
    TransferFileDao dao;
    dao.selectTransferFileById(row);
    return row;
}

inline TransferInfo treeRow(TransferTreeView *tree, const QString &id)
{
    TransferInfo info;
    info.setId(id);
    tree->selectRow(info);
    return info;
}

// The course area's tab of that course file; null when there is none.
inline CourseFileButton *courseTab(const CenterView &view, const QString &fileIdAll)
{
    for (CourseFileButton *tab : view.courseTabs())
        if (tab->getFileIdAll() == fileIdAll)
            return tab;
    return nullptr;
}

// Makes the row with this id the tree's current row; false when there is none.
inline bool selectTreeRow(TransferTreeView *tree, const QString &id)
{
    QAbstractItemModel *proxy = tree->model();
    for (int r = 0; r < proxy->rowCount(); ++r) {
        if (proxy->index(r, 0).data().toString() == id) {
            tree->setCurrentIndex(proxy->index(r, 2));
            return true;
        }
    }
    return false;
}

// What the transfer windows live in: the application-data folder with its database, the
// "Network Engine" thread, a class-server link logged in as "u1", the file server on filePort.
struct Surroundings
{
    ManagerFixture::Session *session = nullptr;
    QThread *engine = nullptr;
    QString home;

    bool start(quint16 filePort)
    {
        home = StorageFixture::enterAppDataFolder();
        if (!DBManager::dbFileInitial() || !TransferFileDao::initial() || !UserFileDao::initial())
            return false;
        engine = NetworkFixture::startNetworkEngine();
        session = new ManagerFixture::Session;
        if (!session->start())
            return false;
        g_socketClientManager = &session->manager;
        g_fileHost = QStringLiteral("127.0.0.1");
        g_filePort = QString::number(filePort);
        g_scaleFactor = 1.0;
        return g_userId == QLatin1String("u1");
    }

    void stop()
    {
        g_socketClientManager = nullptr;
        delete session;
        session = nullptr;
        NetworkFixture::stopNetworkEngine(engine);
    }
};

} // namespace TransferFixture
