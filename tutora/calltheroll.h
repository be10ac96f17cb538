#pragma once

#include "userinfo/userinfo.h"

#include <QDateTime>
#include <QMap>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>

class QCloseEvent;
class QLabel;
class QPushButton;
class QTableWidget;

namespace Ui {
class CallTheRoll;
}

// The teacher's roll call: one press opens a 20-second roll call for the class, the button
// counts the seconds down, the label counts the answers against the enrolled students, and the
// end lists who did not answer (those in the lesson first, then the absent ones) and tells the
// class it is over. A student arriving meanwhile gets it with the time left. While the teaching
// assistant runs a roll call the start button gives way to a notice.
class CallTheRoll : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(CallTheRoll)

public:
    static constexpr int rollCallMs = 20000;
    static constexpr int minimumLeftMs = 1000;

    explicit CallTheRoll(QWidget *parent = nullptr);
    ~CallTheRoll() override;

    // Monotonic milliseconds for the time left; tests replace it.
    void setClock(const std::function<qint64()> &nowMs);

    // State and parts, for the board and tests.
    bool isRunning() const { return running; }
    bool isAssistantRunning() const { return assistantRunning; }
    int answeredCount() const { return answered; }
    int expectedCount() const { return expected; }
    QDateTime startedAt() const { return startTime; }
    QTimer *ticker() { return &tickTimer; }
    QPushButton *startButton() const;
    QLabel *statusLabel() const;
    QTableWidget *table() const;
    QLabel *resultText() const { return resultLabel; }
    QLabel *listCaptionLabel() const { return listCaption; }

signals:
    void signalsReSetSize(int width, int height);
    void showMessageTip(QString text, uint seconds);

public slots:
    void onAddStudentList(UserInfo user);
    void onStudentResponse(QString payload);
    void slotClassCallRoll(QString state);
    void onStartCallRoll();
    void onFinshCallRoll();
    void noTableShow();
    void onUpdateTime();
    void reSetSize();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    QString startPayload(qint64 leftMs) const;
    void appendRow(const QString &name, const QColor *colour);
    void setStartLook();

    Ui::CallTheRoll *ui;
    bool running = false;
    QDateTime startTime;
    QTimer tickTimer;
    int tickLimit = 20;
    int tickCount = 0;
    std::function<qint64()> nowMs;
    qint64 startMs = 0;
    int expected = 0;
    int answered = 0;
    QStringList answeredIds;
    QMap<QString, QString> notAnswered;
    QMap<QString, QString> absentStudents;
    bool assistantRunning = false;
    QLabel *resultLabel = nullptr;
    QLabel *listCaption = nullptr;
};
