#pragma once

#include "message/groupinfo.h"

#include <QList>
#include <QListWidget>
#include <QString>

class QLabel;

// One paged list of class cards. Pages of pageSize entries are asked for by type; the last row
// always says whether more can be loaded, is loading, or whether the list is complete.
class ClassListWidget : public QListWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(ClassListWidget)

public:
    // LoadFailed: the last page asked for did not come (the review list says so and waits for
    // its refresh; the class page never sets it).
    enum LoadState { MorePages = 0, Loading = 1, NoMorePages = 2, LoadFailed = 3 };
    static constexpr int pageSize = 20;

    ClassListWidget(const QString &type, int mode, QWidget *parent = nullptr);
    ~ClassListWidget() override;

    void requestFirstPage();
    void appendGroupInfos(const QList<GroupInfo> &list);
    // Removes every card; the paging row, its text and the load state stay.
    void clearItems();
    void setLoadState(int state);

    QString type() const { return listType; }
    int mode() const { return cardMode; }
    int loadState() const { return state; }
    int pagesLoaded() const { return pages; }
    QString pagingText() const;

public slots:
    void slotVerticalBarChanged(int value);

signals:
    void signalEnterButtonClicked(const GroupInfo &info);
    void signalRequestGroupInfo(const QString &type, int page);

private:
    QString listType;
    int cardMode;
    int state = NoMorePages;
    int pages = 0;
    QListWidgetItem *pagingItem = nullptr;
    QLabel *pagingLabel = nullptr;
};
