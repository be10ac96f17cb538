#pragma once

#include <QScrollArea>

// The scroll area of the course-file tab row: the mouse wheel scrolls it sideways.
class SelectCourseScrollArea : public QScrollArea
{
    Q_OBJECT
public:
    explicit SelectCourseScrollArea(QWidget *parent = nullptr);

protected:
    void wheelEvent(QWheelEvent *event) override;
};
