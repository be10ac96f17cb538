#pragma once

#include "message/groupinfo.h"

#include <QDateTime>
#include <QList>
#include <QWidget>

class ComboBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;

// The dialog in which a teacher creates a lesson for one of the classes the class server lists:
// name, class, start and length. It checks the form, sends the create request and reports the
// class server's answer. Shown inside a frame of the class page.
class ClassCreateView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(ClassCreateView)

public:
    static constexpr int nameMinLength = 2;
    static constexpr int nameMaxLength = 20;

    explicit ClassCreateView(QWidget *parent = nullptr);
    ~ClassCreateView() override;

    // The start offered at showing: the next five-minute mark, seconds kept.
    static QDateTime nextFiveMinutes(const QDateTime &t);
    void resetStartTime();

    QList<GroupInfo> subjects() const { return subjectList; }

public slots:
    void slotSubmitButtonClicked();
    void slotCancelButtonClicked();
    void slotRecvSubjectInfo(const QList<GroupInfo> &list);
    void slotRecvCreateProtocol(const QString &line);

signals:
    void signalCloseOut();

protected:
    void showEvent(QShowEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    void initial();
    void setWaiting(bool waiting);

    QList<GroupInfo> subjectList;
    bool waitingForReply = false;

    QLabel *titleLabel = nullptr;
    QLineEdit *classNameLineEdit = nullptr;
    ComboBox *classGradeComboBox = nullptr;
    QDateEdit *startDateEdit = nullptr;
    QComboBox *startComboBox_1 = nullptr;
    QComboBox *startComboBox_2 = nullptr;
    QComboBox *classTimeComboBox = nullptr;
    QLabel *tipLabel = nullptr;
    QPushButton *cancelPushButton = nullptr;
    QPushButton *submitPushButton = nullptr;
};
