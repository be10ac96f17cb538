/*
 * Lets the board's text editor be dragged with the left button while ordinary text editing keeps
 * working, and reports when it loses focus so the board can close it.
 */
#include "paint/drawtextedit.h"

#include "utils/logentry.h"

#include <QMouseEvent>
#include <QTextDocument>

DrawTextEdit::DrawTextEdit(QWidget *parent) : QTextEdit(parent)
{
    LOG_ENTRY(Debug) << "parent:" << parent;
    document()->setDocumentMargin(0);
    viewport()->setCursor(Qt::SizeAllCursor);
}

DrawTextEdit::~DrawTextEdit()
{
    LOG_ENTRY(Debug);
}

void DrawTextEdit::mousePressEvent(QMouseEvent *event)
{
    if (event->buttons() & Qt::LeftButton) {
        // The grabbed point stays under the pointer: an editor at (100, 50) grabbed at global
        // (300, 200) has offset (200, 150), so a move to (310, 205) places it at (110, 55).
        dragOffset = event->globalPos() - pos();
        dragging = true;
    }
    QTextEdit::mousePressEvent(event);
}

void DrawTextEdit::mouseMoveEvent(QMouseEvent *event)
{
    if (dragging && (event->buttons() & Qt::LeftButton))
        move(event->globalPos() - dragOffset);
    QTextEdit::mouseMoveEvent(event);
}

void DrawTextEdit::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        dragging = false;
    QTextEdit::mouseReleaseEvent(event);
}

void DrawTextEdit::focusOutEvent(QFocusEvent *event)
{
    emit focusChange();
    QTextEdit::focusOutEvent(event);
}
