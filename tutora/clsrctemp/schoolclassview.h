#pragma once

#include "interface/mainviewinterface.h"

#include <QWidget>

class ExitConfirmation;
class QLabel;

// The school-class main board. This first version carries what the window flow drives:
// late set-up inside its frame, going on- and offline with the class-server link, and its
// close signal.
class SchoolClassView : public QWidget, public MainViewInterface
{
    Q_OBJECT
    Q_DISABLE_COPY(SchoolClassView)

public:
    explicit SchoolClassView(QWidget *parent = nullptr);
    ~SchoolClassView() override;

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
