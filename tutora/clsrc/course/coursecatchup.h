#pragma once

#include "message/pptmessage.h"

#include <QSet>
#include <QString>

class FileGraphSetHash;
class GraphSet;
class GraphToIdHash;

// The whiteboard side of a late joiner's catch-up for the paged course managers: every stroke
// a manager holds goes to the joiner, and the strokes a joiner receives are filed under their
// page.
namespace CourseCatchUp {

// Sends every stroke of every graph set in the registry to the user as kind-3 messages with
// the set's file, page, step 0 and page count. Returns the number of messages sent.
quint32 sendAllStrokes(const QString &userId, GraphToIdHash &graphs);

// Stores a received stroke in set. The pieces of a stroke still being drawn (temporary ones,
// which a live stroke for a page not shown arrives in) add up, and its last piece completes it;
// a whole stroke for a point id the set already holds whole replaces that stroke, so a
// catch-up sent again (after its time-out) or one that repeats a stroke received live leaves
// every point once. unfinished holds the strokes of the caller's sets still being drawn.
void addStroke(GraphSet &set, const DrawSignal &signal, QSet<quint64> &unfinished);

// Files a received kind-3 stroke under its file and page (addStroke): in shown when that file
// and page are on screen (shownFile empty when none is), else in the page's set of the
// registries, made when the page has none yet. False (and nothing kept) for another kind or a
// page out of range.
bool fileStroke(const PPtMessage &message, FileGraphSetHash &files, GraphToIdHash &graphs,
                const QString &shownFile, unsigned int shownPage, GraphSet *shown,
                QSet<quint64> &unfinished);

} // namespace CourseCatchUp
