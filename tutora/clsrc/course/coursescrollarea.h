#pragma once

#include "utils/globalenum.h"

#include <QElapsedTimer>
#include <QScrollArea>

// The scroll area of a paged course view: scrolls by dragging and by the wheel without scroll
// bars, reports the user's moves (at most one per 50 ms, and the last one of a drag) and takes
// moves from outside without reporting them.
class CourseScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    static constexpr qint64 reportGapMs = 50;

    explicit CourseScrollArea(QWidget *parent = nullptr);
    ~CourseScrollArea() override;

signals:
    void signalScrollAreaMove(int horizontal, int vertical, GlobalEnum::PPMFromType origin);

public slots:
    void setScrollArea(int horizontal, int vertical);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;

private:
    Q_DISABLE_COPY(CourseScrollArea)

    void report();

    int pressX = 0;
    int pressY = 0;
    int pressHorizontal = 0;
    int pressVertical = 0;
    bool dragging = false;
    bool dragUnreported = false;
    QElapsedTimer *moveTimer;
};
