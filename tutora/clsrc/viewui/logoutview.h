#ifndef LOGOUTVIEW_H
#define LOGOUTVIEW_H

#include <QWidget>

namespace Ui {
class LogoutView;
}

// The question panel shown before leaving a class: a picture, a message, a confirm and a
// cancel button. Type bit 0x1 hides cancel, bit 0x2 hides confirm.
class LogoutView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(LogoutView)

public:
    explicit LogoutView(const unsigned int type, QWidget *parent = nullptr);
    ~LogoutView() override;

    void setText(const QString &text);

signals:
    void signalClose();
    void signalLogout();

private:
    Ui::LogoutView *ui;
    unsigned int type;
};

#endif // LOGOUTVIEW_H
