#pragma once

#include <QString>
#include <QWidget>

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;

// A small box inside its owner's titled frame: a text with a close button, a text that hides
// itself after some seconds, or a download's progress whose completion hides after a delay.
// None of the slots shows the box: the owner shows it (and its frame).
class ClassTipMessage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ClassTipMessage)

public:
    explicit ClassTipMessage(QWidget *parent = nullptr);
    ~ClassTipMessage() override;

    QLabel *tipLabel() const { return label; }
    QProgressBar *progressBar() const { return bar; }
    QPushButton *surePushButton() const { return button; }
    bool isTimerRunning() const;

public slots:
    // Text with the close button; stays until the owner hides it (stops a running timer).
    // Taken by a non-const string so that a plain string variable picks this overload.
    void slotShow(QString &text);
    // Text without button, hidden after the given seconds.
    void slotShow(const QString &text, uint seconds = 5);
    // Download progress in percent; at 100 the box hides after the given seconds.
    void slotShow(const int &percent, uint seconds = 5);
    void hideTip();

signals:
    void signalCloseButtonClicked();
    void signalShows();
    void signalHide();

private:
    QLabel *label;
    QProgressBar *bar;
    QPushButton *button;
    QTimer *timer;
};
