// Ends as Qt's X11 layer ends the client when its display is lost: the loss's warning, then
// exit(1) on the same thread. The end registered for it does what the client's end does on its
// GUI thread: it removes a recording's upload row through the thread's own database connection,
// and it reads a thread_local object of the probe's own, which must still be alive. Arguments:
// the working folder (the database's) and the log file's path.
#include "dao/dbmanager.h"
#include "dao/transferfiledao.h"
#include "dao/userfiledao.h"
#include "logfilemanager.h"
#include "platform/displayloss.h"
#include "record/recorduploadrow.h"
#include "utils/globalvalues.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QtDebug>

#include <cstdlib>

namespace {

struct ThreadObject
{
    bool alive = true;
    ~ThreadObject() { alive = false; }
};
thread_local ThreadObject threadObject;

} // namespace

int main(int argc, char *argv[])
{
    auto *app = new QCoreApplication(argc, argv);
    QDir::setCurrent(app->arguments().value(1));
    g_logFilePath = app->arguments().value(2);
    g_userId = QStringLiteral("10001");
    // Never destroyed: the process ends with the log installed, as it does from the event loop.
    new LogFileManager;
    if (!DBManager::dbFileInitial() || (!QFile::exists(g_dbName) && !DBManager::createDataFile(g_dbName))
        || !UserFileDao::initial() || !TransferFileDao::initial() || !RecordUploadRow::save(QStringLiteral("lesson.ts")))
        return 2;
    qInfo() << "the thread's object before the loss, alive:" << threadObject.alive;
    DisplayLoss::setEnd([] {
        qInfo() << "the thread's object at the end, alive:" << threadObject.alive;
        qInfo() << "the upload row removed:" << RecordUploadRow::remove(QStringLiteral("lesson.ts"));
    });
    qWarning("The X11 connection broke (error 1). Did the X11 server die?");
    std::exit(1);
}
