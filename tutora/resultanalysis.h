#pragma once

#include <QMap>
#include <QString>
#include <QVector>
#include <QWidget>

class QCPBars;
class QCloseEvent;
class QCustomPlot;
class QTableWidget;
class QLabel;

namespace Ui {
class ResultAnalysis;
}

// The outcome of one quick-quiz question: the correct answer, the progress, a bar per option
// letter (blue for the letters of the correct answer, grey for the others) with the number of
// students whose answer holds it, and a table of each student's answer, right or wrong.
// Closing empties it for the next question.
class ResultAnalysis : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(ResultAnalysis)

public:
    static constexpr int maxOptions = 12;

    explicit ResultAnalysis(QWidget *parent = nullptr);
    ~ResultAnalysis() override;

    // Adds one to the count of every letter the answer holds (case-sensitive).
    void countAnswer(QVector<QString> letters, const QString &answer);

    // Parts, for tests.
    QCustomPlot *plot() const;
    QTableWidget *table() const;
    QLabel *answerLabel() const;
    QLabel *progressLabel() const;
    QCPBars *correctSeries() const { return correctBars; }
    QCPBars *otherSeries() const { return otherBars; }

public slots:
    void showAnalysis(QString answer, QMap<QString, QString> results, int optionCount,
                      int answered, uint total);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    static double tickPosition(int letterNumber, int optionCount);
    void clearAnalysis();

    Ui::ResultAnalysis *ui;
    int optionCounts[maxOptions] = {};
    int xUpper = 0;
    int yUpper = 2;
    double barWidth = 1.0;
    QVector<QString> tickLabels;
    QVector<double> tickPositions;
    QVector<double> correctKeys;
    QVector<double> correctValues;
    QVector<double> otherKeys;
    QVector<double> otherValues;
    QCPBars *otherBars = nullptr;
    QCPBars *correctBars = nullptr;
};
