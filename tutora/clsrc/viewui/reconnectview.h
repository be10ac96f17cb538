#pragma once

#include "interface/processuniqueinterface.h"

#include <QString>
#include <QWidget>

class QLabel;
class QPushButton;

// The window shown while the client logs in and joins again after the class-server link was
// lost. It drives the shared login and join exchanges as the second owner of the flow lock
// and reacts to their results only while it owns that lock.
class ReconnectView : public QWidget, public ProcessUniqueInterface
{
    Q_OBJECT
    Q_DISABLE_COPY(ReconnectView)

public:
    explicit ReconnectView(QWidget *parent = nullptr);
    ~ReconnectView() override;

    QString stateText() const;

public slots:
    bool slotLoginStartIn(const QString &account, const QString &password);
    void slotReconnectButtonClicked();
    void slotLoginSuccessIn();
    void slotLoginFailIn(const QString &text);
    void slotLoginTimeoutIn(const QString &text);
    void slotRequestJoinClassesIn();
    void slotJoinSuccessIn();
    void slotJoinFailIn(const QString &text);
    void slotJoinTimeoutIn(const QString &text);
    void slotExitButtonClicked();

signals:
    void signalExitButtonClicked();
    void signalCloseEventOut();
    void signalLoginSuccessOut();
    void signalJoinSuccessOut();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    bool isOwner() const;
    void setStateText(const QString &text);

    QLabel *stateContentLabel = nullptr;
    QLabel *stateNameLabel = nullptr;
    QPushButton *reconnectButton = nullptr;
    QPushButton *exitButton = nullptr;
};
