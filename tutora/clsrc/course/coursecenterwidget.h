#pragma once

#include <QWidget>

// The centre of a paged course view: reports every resize so that its manager can fit the page.
class CourseCenterWidget : public QWidget
{
    Q_OBJECT
public:
    explicit CourseCenterWidget(QWidget *parent = nullptr);

signals:
    void signalCenterWidgetResize(QSize size);

protected:
    void resizeEvent(QResizeEvent *event) override;
};
