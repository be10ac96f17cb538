#pragma once

#include "message/groupinfo.h"

#include <QList>
#include <QString>
#include <QWidget>

class QListWidget;
class QListWidgetItem;

// The class page of the class manager: the teacher's classes as the class server lists them,
// and entering one, which writes the joined class into the login-state values and asks to join.
class SelectClassView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(SelectClassView)

public:
    explicit SelectClassView(QWidget *parent = nullptr);
    ~SelectClassView() override;

    void clearClassList();
    // Asks for the first page of the class list again.
    void reloadCurrentTab();
    int classCount() const;

public slots:
    void slotRecvClassInfo(const QList<GroupInfo> &list, const QString &key);
    void slotJoinClassesIn(const GroupInfo &info);

signals:
    void signalRequestJoinClassesOut();

protected:
    void showEvent(QShowEvent *event) override;

private:
    void onItemActivated(QListWidgetItem *item);

    QListWidget *classList = nullptr;
    QList<GroupInfo> entries;
};
