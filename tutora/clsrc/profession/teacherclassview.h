#pragma once

#include "interface/mainviewinterface.h"

#include <QWidget>

class ExitConfirmation;
class QLabel;

// The teacher-class main board (meetings). This first version carries what the window flow drives:
// late set-up inside its frame, going on- and offline with the class-server link, and its
// close signal.
class TeacherClassView : public QWidget, public MainViewInterface
{
    Q_OBJECT
    Q_DISABLE_COPY(TeacherClassView)

public:
    explicit TeacherClassView(QWidget *parent = nullptr);
    ~TeacherClassView() override;

    void initialLater();
    void clientOnline() override;
    void clientOffline() override;

signals:
    void signalCloseOut();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QLabel *classLabel = nullptr;
    ExitConfirmation *exitConfirmation = nullptr;
};
