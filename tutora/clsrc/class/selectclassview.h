#pragma once

#include "message/groupinfo.h"

#include <QElapsedTimer>
#include <QList>
#include <QString>
#include <QWidget>

class ClassCreateView;
class ClassListWidget;
class QLabel;
class QPushButton;
class QTabWidget;
class QVBoxLayout;
class TipWidget;
class TitleView;

// Accepts a refresh when at least minimumSeconds whole seconds passed since the last one it
// accepted. Fed from a monotonic clock, so a changed wall clock neither blocks nor floods it.
class RefreshGuard
{
public:
    static constexpr qint64 minimumSeconds = 4;

    bool tryAccept(qint64 monotonicMs);

private:
    bool accepted = false;
    qint64 lastMs = 0;
};

// The class page of the class manager: the teacher's classes in tabs of paged card lists, a
// throttled refresh, and the class-creation dialog. Entering a class writes it into the
// login-state values and asks to join. A self-contained widget for its host to lay out.
class SelectClassView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(SelectClassView)

public:
    explicit SelectClassView(QWidget *parent = nullptr);
    ~SelectClassView() override;

    void clearClassList();
    void reloadCurrentTab();

    QTabWidget *tabWidget() const { return classContentTabWidget; }
    // The list of a tab, or null for an index without one.
    ClassListWidget *classList(int index) const;
    ClassCreateView *createView() const { return classCreateView; }
    TitleView *createFrame() const { return classCreateTitle; }

public slots:
    void slotClassContentTabChanged(int index);
    void slotRequestGroupInfo(const QString &type, int page);
    void slotRecvClassInfo(const QList<GroupInfo> &list, const QString &key);
    void slotJoinClassesIn(const GroupInfo &info);
    void slotClassCreateBtnClicked();
    void slotClassCreateClosed();

signals:
    void signalRequestJoinClassesOut();

protected:
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void initial();
    void refreshList();

    QVBoxLayout *selectClassLayout = nullptr;
    QLabel *classTitleLabel = nullptr;
    QPushButton *pushButton = nullptr;
    QPushButton *classCreateBtn = nullptr;
    QTabWidget *classContentTabWidget = nullptr;
    ClassCreateView *classCreateView = nullptr;
    TitleView *classCreateTitle = nullptr;
    TipWidget *tipWidget = nullptr;

    QElapsedTimer refreshClock;
    RefreshGuard refreshGuard;
    QString lastRequestType = QStringLiteral("all");
    // The board selector the login set, put back when a non-meeting class follows a meeting.
    int loginUserType = -1;
};
