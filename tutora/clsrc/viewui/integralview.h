#pragma once

#include <QString>
#include <QWidget>

namespace Ui {
class IntegralView;
}

class QLabel;

// The content of the points window at the end of a lesson: "本次课程已结束!" over the points
// the class server reports with "积分", or a thank-you line when there are none.
class IntegralView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(IntegralView)

public:
    explicit IntegralView(QWidget *parent = nullptr);
    ~IntegralView() override;

    QLabel *info1Label() const;
    QLabel *integralLabel() const;
    QLabel *info2Label() const;

public slots:
    void slotIntegralResult(QString points);

signals:
    void signalShowOut();

private:
    Ui::IntegralView *ui;
};
