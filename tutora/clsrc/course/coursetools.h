#pragma once

#include <QString>

class DrawBoard;

// The tool bar's drawing buttons, by object name, carried out on a board. Returns false for a
// name that is no drawing button.
namespace CourseTools {
bool apply(DrawBoard *board, const QString &name);
}
