#ifndef TIPWIDGET_H
#define TIPWIDGET_H

#include <QTimer>
#include <QWidget>

namespace Ui {
class TipWidget;
}

// An orange bar with one line of text that hides itself after a number of seconds.
class TipWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(TipWidget)

public:
    explicit TipWidget(QWidget *parent = nullptr);
    ~TipWidget() override;

public slots:
    void showTip(const QString &text, const unsigned int seconds);
    void showTip(QString text);
    void hideTip();
    void slotCloseButtonClicked();
    void hideCloseButton();

private:
    Ui::TipWidget *ui;
    QTimer timer;
};

#endif // TIPWIDGET_H
