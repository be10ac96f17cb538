#pragma once

#include <QPoint>
#include <QTextEdit>

// The small editor the text tool opens on the board; it can be dragged before the text is
// committed, and says when it loses the focus.
class DrawTextEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit DrawTextEdit(QWidget *parent = nullptr);
    ~DrawTextEdit() override;

signals:
    void focusChange();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    QPoint dragOffset;
    bool dragging = false;
};
