// CenterView: the strip of course-file tabs under the courseware page.
#include "course/centerview.h"
#include "ui_centerview.h"

#include "container/coursefilehash.h"
#include "container/userinfohash.h"
#include "course/coursefilebutton.h"
#include "course/coursefileview.h"
#include "course/toolbutton.h"
#include "socketclientmanager.h"
#include "utils/globalfunc.h"
#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QFileInfo>
#include <QMouseEvent>

// Tabs are read from the strip's layout on each call, in strip order. Layout items that are not
// course-file tabs are skipped.
QList<CourseFileButton *> CenterView::courseTabs() const
{
    QList<CourseFileButton *> tabs;
    QLayout *layout = ui->selectCourseLayout;
    for (int i = 0; i < layout->count(); ++i)
        if (auto *tab = qobject_cast<CourseFileButton *>(layout->itemAt(i)->widget()))
            tabs.append(tab);
    return tabs;
}

// A linear search in which the first tab with the id wins; slotAddCourseFile keeps ids one per
// tab.
CourseFileButton *CenterView::tabOf(const QString &fileIdAll) const
{
    for (CourseFileButton *tab : courseTabs())
        if (tab->getFileIdAll() == fileIdAll)
            return tab;
    return nullptr;
}

// A second add of a known id is ignored. Each new tab opens its file on a left click, toggles
// delete mode on a right click, and removes its file through its delete button.
void CenterView::slotAddCourseFile(const QString &fileIdAll, const QString &fileName)
{
    if (tabOf(fileIdAll))
        return;
    auto *tab = new CourseFileButton(fileIdAll, fileName);
    connect(tab, &CourseFileButton::signalBtnLeftClicked, this, &CenterView::slotBtnLeftClicked);
    connect(tab, &CourseFileButton::signalBtnRightClicked, this, &CenterView::slotBtnRightClicked);
    connect(tab, &CourseFileButton::signalDelBtnClicked, this, &CenterView::slotRemoveCourseFile);
    ui->selectCourseLayout->addWidget(tab, 0, Qt::AlignLeft);
}

void CenterView::slotCourseFileStatus(const QString &fileIdAll, int progress)
{
    // Progress reports say nothing of the file's state: a server without a length sends none,
    // and a package reaches 1000 before it is unpacked.
    UserFile file;
    // The file hash decides, not the progress value. A local file's tab is enabled with its normal
    // look, and any other tab stays disabled and shows the progress.
    const bool local = g_courseFileHash.selectCourseFile(fileIdAll, file) && file.isLocal();
    for (CourseFileButton *tab : courseTabs()) {
        if (tab->getFileIdAll() != fileIdAll)
            continue;
        if (local) {
            tab->setEnabled(true);
            tab->setNormalStyle();
        } else {
            tab->setEnabled(false);
            tab->setProgress(progress);
        }
    }
}

void CenterView::slotCourseFileLocal(const QString &fileIdAll)
{
    LOG_ENTRY(Debug) << "fileIdAll:" << fileIdAll;
    // This passes the full progress of 1000, but whether the tab enables still rests on the file
    // hash.
    slotCourseFileStatus(fileIdAll, 1000);
}

void CenterView::slotBtnLeftClicked(const QString &fileIdAll)
{
    LOG_ENTRY(Info) << "fileIdAll:" << fileIdAll;
    slotOpenFile(fileIdAll, ownOrigin());
}

// isDeleteFlag holds whether delete mode is on. When it is false, enabled tabs show their delete
// buttons and the flag turns true; the next call hides them again. Disabled tabs keep their button
// as it was, and eventFilter calls this with an empty id to leave the mode.
void CenterView::slotBtnRightClicked(const QString &fileIdAll)
{
    LOG_ENTRY(Info) << "fileIdAll:" << fileIdAll << "isDeleteFlag:" << isDeleteFlag;
    for (CourseFileButton *tab : courseTabs())
        if (tab->isEnabled())
            tab->setDelBtnHidden(isDeleteFlag);
    isDeleteFlag = !isDeleteFlag;
}

bool CenterView::eventFilter(QObject *watched, QEvent *event)
{
    // Only left-button presses on the strip widget are handled here; anything else goes to the
    // base filter. A handled press returns true and goes no further.
    if (watched != ui->courseFileWidget || event->type() != QEvent::MouseButtonPress)
        return QWidget::eventFilter(watched, event);
    const auto *press = static_cast<QMouseEvent *>(event);
    if (press->buttons() != Qt::LeftButton)
        return QWidget::eventFilter(watched, event);
    // A press on the bare strip (outside a tab) ends delete mode.
    for (CourseFileButton *tab : courseTabs()) {
        // The press is mapped from the strip into the scroll contents, the coordinates the tabs'
        // geometries are in.
        const QPoint inRow =
            ui->selectCourseScrollAreaWidgetContents->mapFrom(ui->courseFileWidget, press->pos());
        if (!tab->geometry().contains(inRow)) {
            stripPressed = true;
            break;
        }
    }
    // Delete mode ends through slotBtnRightClicked, which hides the delete buttons and clears
    // isDeleteFlag.
    if (stripPressed && isDeleteFlag) {
        slotBtnRightClicked(QString());
        stripPressed = false;
    }
    return true;
}

void CenterView::slotRemoveCourseFile(const QString &fileIdAll)
{
    LOG_ENTRY(Info) << "fia:" << fileIdAll;
    // The tab goes first, so a file on screen falls back to the default page before its local copy
    // is removed. The file view then refreshes that file's status.
    slotRemoveCourseBtn(fileIdAll);
    emit signalRemoveLocalFile(fileIdAll);
    fileView->slotUpdateFileStatus(fileIdAll);
}

void CenterView::slotRemoveCourseBtn(const QString &fileIdAll)
{
    for (CourseFileButton *tab : courseTabs()) {
        if (tab->getFileIdAll() != fileIdAll)
            continue;
        // A checked tab is the file on screen, so the default page is opened before the tab goes.
        if (tab->isChecked())
            slotOpenDefaultView(ownOrigin());
        // Out of the strip at once: an echo of the removal finds no tab left to remove.
        ui->selectCourseLayout->removeWidget(tab);
        tab->hide();
        tab->deleteLater();
        // With no users in the hash, the removal ends here without freeing a picture entry. The
        // tab can still be read after deleteLater, because deletion waits for the event loop.
        if (g_userInfoHash.userCount() == 0)
            return;
        const QString name = tab->getFileName();
        // The picture name is the tab's name up to its first '('; for "maths(2).png" the prefix is
        // "maths".
        const int bracket = name.indexOf(QLatin1Char('('));
        slotDeletePicHash(bracket < 0 ? name : name.left(bracket));
    }
}

void CenterView::slotDeletePicHash(const QString &name)
{
    // Only a real name may free an entry: an empty one would match every picture.
    if (name.trimmed().isEmpty())
        return;
    // Only the first picture whose file name starts with the prefix is removed, and the loop
    // returns right after removeAt, so no index is skipped.
    for (int i = 0; i < g_coursePictureList.size(); ++i) {
        const QString pictureName = QFileInfo(g_coursePictureList.at(i)).fileName();
        if (pictureName.startsWith(name)) {
            qInfo().noquote() << "remove the chat picture:" << g_coursePictureList.at(i);
            g_coursePictureList.removeAt(i);
            return;
        }
    }
}

void CenterView::slotGetClassFile()
{
    if (!g_socketClientManager)
        return;
    for (CourseFileButton *tab : courseTabs()) {
        // Each tab's file id is the part before the first '_' ("ab12_1" gives "ab12"). It is
        // requested with "0" for the class id.
        const QString fileId = tab->getFileIdAll().section(QLatin1Char('_'), 0, 0);
        g_socketClientManager->sendTFile(fileId, QStringLiteral("0"), g_classId);
    }
}
