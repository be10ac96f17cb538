/*
 * Moves whiteboard strokes between the paged course managers and a late joiner. sendAllStrokes
 * walks the stroke registry and sends each stroke as a kind-3 message. On the joiner's side,
 * fileStroke checks each message and picks either the shown page's set or a registry set. It then
 * hands the stroke to addStroke, which joins the pieces of a stroke and replaces repeats through
 * the caller's unfinished set.
 */
#include "course/coursecatchup.h"

#include "container/filegraphsethash.h"
#include "container/graphtoidhash.h"
#include "course/coursepagelimit.h"
#include "course/coursesend.h"
#include "paint/graphset.h"
#include "paint/pointset.h"

#include <QtDebug>

namespace CourseCatchUp {

quint32 sendAllStrokes(const QString &userId, GraphToIdHash &graphs)
{
    quint32 count = 0;
    // The hash is held in a local copy, so the loop walks the sets as they were when the send
    // began.
    const QHash<unsigned int, GraphSet *> sets = graphs.getGraphSetHash();
    for (auto it = sets.cbegin(); it != sets.cend(); ++it) {
        // One control is built per set and reused for each of its strokes, since the file, page
        // and page count belong to the set.
        DrawControl control;
        control.setFileId(graphs.selectUIntToFileIdAll(it.key()));
        control.setPageId(graphs.selectPageId(it.key()));
        control.setStepId(0);
        control.setPageCount(graphs.selectPPtFileCount(it.key()));
        GraphSet *set = it.value();
        // The set stays locked while all of its strokes are sent and is unlocked only after the
        // last one.
        set->lock();
        for (PointSet *stroke : set->pointSets()) {
            PPtMessage message(PPtMessage::allTrans);
            message.setDrawControl(control);
            message.setDrawSignal(DrawSignal(*stroke));
            // Only a message that left is counted: the joiner waits for exactly that many.
            if (CourseSend::toPerson(userId, message))
                ++count;
        }
        set->unlock();
    }
    return count;
}

void addStroke(GraphSet &set, const DrawSignal &signal, QSet<quint64> &unfinished)
{
    // The set id fills the high 32 bits and the stroke id the low ones, so equal stroke ids in
    // different sets stay apart; for example, set 2 and stroke 5 give 2·2^32 + 5.
    const quint64 key = (quint64(set.getId()) << 32) | signal.getId();
    // A temporary piece marks the stroke as unfinished and is added beside its earlier pieces. A
    // whole stroke that ends a marked one only clears the mark and keeps those pieces. A whole
    // stroke with no mark first erases any stroke with its id, so a repeat replaces the stroke
    // instead of doubling it.
    if (signal.getTemp() != 0)
        unfinished.insert(key);
    else if (!unfinished.remove(key))
        set.erasePointSet(signal.getId());
    set.addPointSet(new PointSet(signal));
}

bool fileStroke(const PPtMessage &message, FileGraphSetHash &files, GraphToIdHash &graphs,
                const QString &shownFile, unsigned int shownPage, GraphSet *shown,
                QSet<quint64> &unfinished)
{
    if (message.getPpmType() != PPtMessage::allTrans)
        return false;
    const DrawControl control = message.getDrawControl();
    const QString fia = control.getFileId();
    const quint32 strokePage = control.getPageId();
    const quint32 count = control.getPageCount();
    // The range is checked before any registry is touched; for example, a count of 10 accepts
    // pages 0 to 9, and a count of 0 or one above CoursePageLimit::mostPages is refused.
    if (count == 0 || count > CoursePageLimit::mostPages || strokePage >= count) {
        qWarning().noquote() << "the catch-up page is out of range! page:" << strokePage
                             << "pageCount:" << count;
        return false;
    }
    GraphSet *set = nullptr;
    if (shown && !shownFile.isEmpty() && fia == shownFile && strokePage == shownPage) {
        set = shown;
    } else {
        PageGraphSetList *pages = files.getPageGraphSetList(count, fia);
        set = graphs.graphSetForPage(*pages, strokePage, count);
    }
    // A null set from the registry drops the stroke, so the caller gets false and nothing is
    // stored.
    if (!set)
        return false;
    addStroke(*set, message.getDrawSignal(), unfinished);
    return true;
}

} // namespace CourseCatchUp
