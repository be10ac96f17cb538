#ifndef POPUP_H
#define POPUP_H

#include <QDialog>
#include <QPoint>

class QTimer;

namespace Ui {
class PopUp;
}

// A frameless toast at the bottom right of the screen: it slides up two pixels every 5 ms,
// stays five seconds (longer while the mouse moves over it) and slides down again.
class PopUp : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY(PopUp)

public:
    explicit PopUp(QWidget *parent = nullptr);
    ~PopUp() override;

public slots:
    void showDialog(QString text);
    void showDialogWithImg(QString text, QString imagePath);
    void closeDialog();
    void onShow();
    void onStay();
    void onClose();

protected:
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    Ui::PopUp *ui;
    QTimer *showTimer;
    QTimer *stayTimer;
    QTimer *closeTimer;
    QPoint startPos;
    QPoint currentPos;
    QPoint shownPos;
};

#endif // POPUP_H
