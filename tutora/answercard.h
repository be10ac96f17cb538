#pragma once

#include "userinfo/userinfo.h"

#include <QLabel>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>

class QButtonGroup;
class QCloseEvent;
class QGridLayout;
class QPushButton;
class TipWidget;

namespace Ui {
class AnswerCard;
}

// One quick-quiz question as it goes to the class.
struct AnswerQuestion
{
    int type = 0;      // 0 one option marked, 1 several
    QString title;     // never set by the card
    int Options = 0;   // options offered
    QString Ace;       // the marked letters in button order
    QString ID;        // set only through AnswerCard::setQuestionID

    // Compact JSON, members in code-point order of their names.
    QString toJson() const;
};

// The teacher's quick-quiz card: mark the right letters among A.. (2 to 12 options), start the
// question, watch the answers come in as answered/expected, then end it and hand the answers
// to the result window.
class AnswerCard : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(AnswerCard)

public:
    static constexpr int maxOptions = 12;
    static constexpr int minOptions = 2;

    explicit AnswerCard(QWidget *parent = nullptr);
    ~AnswerCard() override;

    // The board's late-joiner step: a newcomer gets the running question personally.
    void sendLateState(const QString &userId);

    // State, for the board and tests.
    bool isRunning() const { return running; }
    const AnswerQuestion &currentQuestion() const { return question; }
    uint expectedCount() const { return total; }
    int answeredCount() const { return answered; }
    const QMap<QString, QString> &answers() const { return results; }
    QButtonGroup *optionButtons() const { return optionGroup; }
    QPushButton *addButton() const;
    QPushButton *removeButton() const;
    QPushButton *sendButton() const;
    QLabel *noteLabel() const;
    QLabel *progressLabel() const { return resultLabels[3]; }
    QLabel *answerLabel() const { return resultLabels[1]; }
    TipWidget *tipBox() const { return tip; }

signals:
    void signalShowAnalysis(QString answer, QMap<QString, QString> results, int optionCount,
                            int answered, uint total);
    void signalHideAnsercard();
    void signalStartQustion();
    void signalRefreshProcess();

public slots:
    void setQuestionID(QString id);
    void onResulltInfo(QString info);
    void setOnlineSum(uint n);
    void userLogout(UserInfo user);
    void clearText();
    void setMultiOption();
    void OnAddOption();
    void OnDelOption();
    void OnSendQuestion();
    void maxLength();
    void refreshProcess();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    static QString studentKey(const QString &userId, const QString &userName);
    QPushButton *makeOptionButton(int index);
    void setSendButtonRunning(bool run);
    void clearOptionGrid();
    void renewResultLabels();
    void startQuestion();
    void endQuestion();
    void sendCloseQuestion();

    Ui::AnswerCard *ui;
    AnswerQuestion question;
    bool running = false;
    QMap<QString, QString> results;
    QButtonGroup *optionGroup = nullptr;
    QGridLayout *optionGrid = nullptr;
    // Captions and values of the running question; off the grid while idle.
    std::array<QPointer<QLabel>, 4> resultLabels;
    uint total = 0;
    int answered = 0;
    TipWidget *tip = nullptr;
};
