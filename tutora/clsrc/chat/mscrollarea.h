#pragma once

#include <QScrollArea>

// A scroll area the teacher pans by dragging the picture with the left button. A drag that has
// not yet left a 9-pixel square around its start does not pan, so a click does not jolt the view.
class MScrollArea : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY(MScrollArea)

public:
    explicit MScrollArea(QWidget *parent = nullptr);

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void enterEvent(QEvent *event) override;
    void leaveEvent(QEvent *event) override;

private:
    bool dragging = false;
    bool moved = false;
    int lastX = 0;
    int lastY = 0;
};
