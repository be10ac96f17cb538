#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// A one-sheet spreadsheet file (.xlsx) of text cells, row by row: the statistics tables the
// demo's web server hands out for the lesson review's exports.
bool writeDemoWorkbook(const QString &path, const QList<QStringList> &rows);
