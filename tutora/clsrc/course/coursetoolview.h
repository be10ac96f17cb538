#pragma once

#include <QWidget>

namespace Ui {
class CourseToolView;
}
class QPushButton;

// The bar above a paged course view: course name, whiteboard tools, a page jump menu and the
// zoom rates. Holds no courseware state: it turns clicks into signals and shows what its
// course manager tells it.
class CourseToolView : public QWidget
{
    Q_OBJECT
public:
    explicit CourseToolView(QWidget *parent = nullptr);
    ~CourseToolView() override;

    void setCourseName(const QString &name);
    void setPageCombox(int page, int count);
    void setRateCombox(double rate);

    // The ten drawing buttons in layout order (drag ... clear).
    QList<QPushButton *> drawButtons() const;

signals:
    void signalColorButtonClicked();
    void signalDrawButtonClicked(QString objectName);
    void signalPageComboboxChanged(QString text, int page);
    void signalRationComboboxChanged(QString text, double rate);
    void signalMaximizeButtonToggled(bool checked);

public slots:
    void viewResizeIn(uint h);
    void setToolBtnEnable(bool flag);
    void setToolBtnHidden(bool flag);
    void setDrawBtnHidden(bool flag);
    void setMaximizeBtnHidden(bool flag);
    void slotPenColorChange(QString colour);
    void onDrawButtonClicked();
    void onPageComboboxCurrentIndexChanged(int index);
    void onRationComboboxCurrentIndexChanged(int index);

private:
    Q_DISABLE_COPY(CourseToolView)

    void initial();
    void applyStyles();

    Ui::CourseToolView *ui;
};
