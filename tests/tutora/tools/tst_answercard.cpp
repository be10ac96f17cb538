// The answer card and its result window against the loopback class server through the real
// server link: the question line, the answers and the progress, leavers and late joiners, the
// close forward, the option area's limits, and the bar chart and table of the result window.
#include "toolsrig.h"

#include "mainmenu/menubutton.h"
#include "viewui/tipwidget.h"

#include <QGridLayout>
#include <QSignalSpy>
#include <QtTest>

#include <memory>
#include <qcustomplot.h>

namespace {

QString questionJson(const QString &ace, int options, int type)
{
    return QStringLiteral("{\"Ace\":\"%1\",\"ID\":\"\",\"Options\":%2,\"title\":\"\",\"type\":%3}")
        .arg(ace)
        .arg(options)
        .arg(type);
}

QStringList letters(const AnswerCard &card)
{
    QStringList out;
    for (QAbstractButton *b : card.optionButtons()->buttons())
        out << b->text();
    return out;
}

// Where a widget sits on the card's option grid.
QPoint gridCell(const AnswerCard &card, QWidget *w)
{
    auto *grid = qobject_cast<QGridLayout *>(card.findChild<QWidget *>("options")->layout());
    int row = -1, column = -1, rows = 0, columns = 0;
    const int index = grid ? grid->indexOf(w) : -1;
    if (index >= 0)
        grid->getItemPosition(index, &row, &column, &rows, &columns);
    return QPoint(column, row);
}

QString tipText(TipWidget *tip)
{
    const QList<QLabel *> labels = tip->findChildren<QLabel *>();
    return tip->isVisible() && !labels.isEmpty() ? labels.first()->text() : QString();
}

// Key and value of every bar of one series.
QList<QPair<double, double>> bars(QCPBars *series)
{
    QList<QPair<double, double>> out;
    for (auto it = series->data()->constBegin(); it != series->data()->constEnd(); ++it)
        out << qMakePair(it->key, it->value);
    return out;
}

QImage picture(const QString &path)
{
    return QPixmap(path).toImage();
}

} // namespace

class TestAnswerCard : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void questionAnswersResultsAndLateJoiner();
    void questionJsonFollowsTheMarks_data();
    void questionJsonFollowsTheMarks();
    void optionsStopAtTwelveAndTwo();
    void startWithNothingMarkedSendsNothing();
    void questionNotSentStaysIdle_data();
    void questionNotSentStaysIdle();
    void leaversLowerTheTotalNeverBelowZero();
    void closingSendsTheCloseForward();
    void resultAxisAndBarWidth_data();
    void resultAxisAndBarWidth();
    void resultCountsLettersInAnyOrder();

private:
    std::unique_ptr<ClassroomLink> link;
    std::unique_ptr<AnswerCard> card;
};

void TestAnswerCard::init()
{
    g_userId = QStringLiteral("t1");
    g_userType = 0;
    g_classId = QStringLiteral("C100");
    g_scaleFactor = 1.0;
    g_boardShown = true;
    g_pushStreamId = QString::fromLatin1(ToolsRig::streamId);
    link = std::make_unique<ClassroomLink>();
    QVERIFY(link->start());
    card = std::make_unique<AnswerCard>();
    connect(&link->manager, &SocketClientManager::signalShowAnswerInfo, card.get(),
            &AnswerCard::onResulltInfo);
    card->show();
    QVERIFY(QTest::qWaitForWindowExposed(card.get()));
}

void TestAnswerCard::cleanup()
{
    card.reset();
    link.reset();
}

void TestAnswerCard::questionAnswersResultsAndLateJoiner()
{
    card.reset();
    link.reset();
    ToolsRig rig;
    QVERIFY(rig.start());
    // The class server names the question once it has it.
    rig.link.peer.setReply(9, QList<QStringList>{{"9", "t1", "Q77"}});
    QList<UserInfo> students;
    for (int i = 1; i <= 20; ++i)
        students << ToolsRig::student(QStringLiteral("s%1").arg(i, 2, 10, QLatin1Char('0')),
                                      QStringLiteral("学生%1").arg(i));
    rig.addStudents(students);

    // The menu's button opens the card's frame.
    QTest::mouseClick(rig.board->menu()->form().answerButton, Qt::LeftButton);
    QTRY_VERIFY(rig.board->answerFrame()->isVisible());
    QCOMPARE(rig.board->answerFrame()->title(), QStringLiteral("答题"));

    rig.mark("AC");
    QTest::mouseClick(rig.card()->sendButton(), Qt::LeftButton);
    QVERIFY(rig.link.peer.waitForType(9));
    const QStringList line = rig.link.peer.receivedOfType(9).first().fields;
    QCOMPARE(line, QStringList({"9", "t1", "0", "[" + questionJson("AC", 4, 1) + "]",
                                QString::fromLatin1(ToolsRig::streamId)}));
    // Running: the result labels with the online count of the student list.
    QVERIFY(rig.card()->isRunning());
    QCOMPARE(rig.card()->sendButton()->text(), QStringLiteral("查看结果"));
    QCOMPARE(rig.card()->sendButton()->property("state").toString(), QStringLiteral("run"));
    QVERIFY(!rig.card()->addButton()->isVisible());
    QCOMPARE(rig.card()->answerLabel()->text(), QStringLiteral("AC"));
    QCOMPARE(rig.card()->progressLabel()->text(), QStringLiteral("0/20"));
    QCOMPARE(rig.card()->noteLabel()->text(), QStringLiteral("备注：查看结果将自动结束答题"));

    // Three answers through the class server give the progress; a repeat counts once and keeps
    // the first answer.
    QVERIFY(rig.answer("学生1", "AC", "s01"));
    QVERIFY(rig.answer("学生2", "A", "s02"));
    QVERIFY(rig.answer("学生3", "B", "s03"));
    QTRY_COMPARE(rig.card()->progressLabel()->text(), QStringLiteral("3/20"));
    QVERIFY(rig.answer("学生1", "B", "s01"));
    QVERIFY(rig.answer("学生4", "AC", "s04"));
    QTRY_COMPARE(rig.card()->progressLabel()->text(), QStringLiteral("4/20"));
    QCOMPARE(rig.card()->answers().value("s01,学生1"), QStringLiteral("AC"));

    // A student leaving unanswered lowers the total; one who answered does not.
    emit rig.board->signalUserLogout(students.at(19));
    QCOMPARE(rig.card()->progressLabel()->text(), QStringLiteral("4/19"));
    emit rig.board->signalUserLogout(students.at(0));
    QCOMPARE(rig.card()->progressLabel()->text(), QStringLiteral("4/19"));

    // A late joiner gets the question personally, with the question id; one who already
    // answered gets nothing.
    g_userInfoHash.insertUserInfo(ToolsRig::student("s21", "学生21"));
    rig.link.peer.clearReceived();
    rig.board->sendAnswerLateState("s21");
    QVERIFY(rig.link.waitForForwards(1));
    QCOMPARE(rig.link.peer.receivedOfType(11).first().fields,
             QStringList({"11", "1", "s21", "[" + questionJson("AC", 4, 1) + "]$Q77", "12"}));
    QCOMPARE(rig.card()->progressLabel()->text(), QStringLiteral("4/20"));
    rig.board->sendAnswerLateState("s01");
    QVERIFY(rig.link.quietAfter(1));
    QCOMPARE(rig.card()->progressLabel()->text(), QStringLiteral("4/20"));

    // Viewing the results closes the question for the class and swaps the frames.
    QTest::mouseClick(rig.card()->sendButton(), Qt::LeftButton);
    QVERIFY(rig.link.waitForForwards(2));
    QCOMPARE(rig.link.forwards().last(), QStringList({"0", "C100", "4", "8"}));
    QTRY_VERIFY(rig.board->resultFrame()->isVisible());
    QVERIFY(!rig.board->answerFrame()->isVisible());
    QCOMPARE(rig.board->resultFrame()->title(), QStringLiteral("答题结果"));
    // The card is back to a fresh A-D.
    QVERIFY(!rig.card()->isRunning());
    QCOMPARE(letters(*rig.card()), QStringList({"A", "B", "C", "D"}));
    for (QAbstractButton *b : rig.card()->optionButtons()->buttons())
        QVERIFY(!b->isChecked());
    QCOMPARE(rig.card()->sendButton()->text(), QStringLiteral("开始答题"));

    ResultAnalysis *r = rig.result();
    QCOMPARE(r->answerLabel()->text(), QStringLiteral("AC"));
    QCOMPARE(r->progressLabel()->text(), QStringLiteral("4/20"));
    // Bars: the correct letters in blue, the others in grey, read from the plot.
    QCOMPARE(bars(r->correctSeries()), (QList<QPair<double, double>>{{2, 3}, {6, 2}}));
    QCOMPARE(bars(r->otherSeries()), (QList<QPair<double, double>>{{4, 1}, {8, 0}}));
    QCOMPARE(r->correctSeries()->brush().color(), QColor(90, 160, 232));
    QCOMPARE(r->otherSeries()->brush().color(), QColor(238, 238, 238));
    QCOMPARE(r->plot()->yAxis->range().upper, 4.0);
    QCOMPARE(r->plot()->xAxis->range().upper, 10.0);
    // The table, in key order: name, answer, right or wrong.
    QTableWidget *t = r->table();
    QCOMPARE(t->rowCount(), 4);
    const QStringList names{"学生1", "学生2", "学生3", "学生4"};
    const QStringList chosen{"AC", "A", "B", "AC"};
    for (int row = 0; row < 4; ++row) {
        QCOMPARE(t->item(row, 0)->text(), names.at(row));
        QCOMPARE(t->item(row, 1)->text(), chosen.at(row));
        const bool right = chosen.at(row) == "AC";
        auto *mark = qobject_cast<QLabel *>(t->cellWidget(row, 2));
        QVERIFY(mark);
        QCOMPARE(mark->pixmap(Qt::ReturnByValue).toImage(),
                 picture(right ? ":/image/answer/yes_2.png" : ":/image/answer/wrong_2.png"));
        QCOMPARE(t->item(row, 1)->foreground().color() == QColor(0, 128, 255), right);
    }

    // Closing the frame empties the window for the next question.
    rig.board->resultFrame()->close();
    QCOMPARE(t->rowCount(), 0);
    QCOMPARE(r->plot()->plottableCount(), 0);
}

void TestAnswerCard::questionJsonFollowsTheMarks_data()
{
    QTest::addColumn<int>("adds");
    QTest::addColumn<QString>("marks");
    QTest::addColumn<QString>("json");
    QTest::newRow("one of four") << 0 << "C" << questionJson("C", 4, 0);
    QTest::newRow("two of six") << 2 << "AC" << questionJson("AC", 6, 1);
    QTest::newRow("last of twelve") << 8 << "L" << questionJson("L", 12, 0);
    QTest::newRow("many of twelve") << 8 << "BGKL" << questionJson("BGKL", 12, 1);
}

void TestAnswerCard::questionJsonFollowsTheMarks()
{
    QFETCH(int, adds);
    QFETCH(QString, marks);
    QFETCH(QString, json);
    for (int i = 0; i < adds; ++i)
        QTest::mouseClick(card->addButton(), Qt::LeftButton);
    for (QAbstractButton *b : card->optionButtons()->buttons())
        if (marks.contains(b->text()))
            QTest::mouseClick(b, Qt::LeftButton);
    QTest::mouseClick(card->sendButton(), Qt::LeftButton);
    QVERIFY(link->peer.waitForType(9));
    QCOMPARE(link->peer.receivedOfType(9).first().fields.value(3), "[" + json + "]");
    QCOMPARE(card->currentQuestion().toJson(), json);
}

void TestAnswerCard::optionsStopAtTwelveAndTwo()
{
    QCOMPARE(letters(*card), QStringList({"A", "B", "C", "D"}));
    for (int i = 0; i < 8; ++i)
        QTest::mouseClick(card->addButton(), Qt::LeftButton);
    QCOMPARE(letters(*card).join(QString()), QStringLiteral("ABCDEFGHIJKL"));
    // A-F on the first row, G-L on the second.
    const QList<QAbstractButton *> twelve = card->optionButtons()->buttons();
    QCOMPARE(gridCell(*card, twelve.at(5)), QPoint(5, 0));
    QCOMPARE(gridCell(*card, twelve.at(6)), QPoint(0, 1));
    QCOMPARE(gridCell(*card, twelve.at(11)), QPoint(5, 1));
    QVERIFY(!card->addButton()->isEnabled());
    QVERIFY(card->addButton()->styleSheet().contains("plus_3.png"));
    card->OnAddOption();
    QCOMPARE(card->optionButtons()->buttons().size(), 12);

    // One fewer re-enables add; down to A-B, then remove stops.
    QTest::mouseClick(card->removeButton(), Qt::LeftButton);
    QVERIFY(card->addButton()->isEnabled());
    QVERIFY(card->addButton()->styleSheet().contains("plus_1.png"));
    for (int i = 0; i < 9; ++i)
        QTest::mouseClick(card->removeButton(), Qt::LeftButton);
    QCOMPARE(letters(*card), QStringList({"A", "B"}));
    QVERIFY(!card->removeButton()->isEnabled());
    QVERIFY(card->removeButton()->styleSheet().contains("piece_3.png"));
    card->OnDelOption();
    QCOMPARE(letters(*card), QStringList({"A", "B"}));
    QTest::mouseClick(card->addButton(), Qt::LeftButton);
    QCOMPARE(letters(*card), QStringList({"A", "B", "C"}));
    QVERIFY(card->removeButton()->isEnabled());
    QVERIFY(card->removeButton()->styleSheet().contains("piece_1.png"));
}

void TestAnswerCard::startWithNothingMarkedSendsNothing()
{
    QSignalSpy started(card.get(), &AnswerCard::signalStartQustion);
    QTest::mouseClick(card->sendButton(), Qt::LeftButton);
    QCOMPARE(tipText(card->tipBox()), QStringLiteral(" 答案不能为空!"));
    QVERIFY(!card->isRunning());
    QCOMPARE(started.size(), 0);
    QCOMPARE(letters(*card), QStringList({"A", "B", "C", "D"}));
    QTest::qWait(300);
    QCOMPARE(link->peer.receivedOfType(9).size(), 0);
}

void TestAnswerCard::questionNotSentStaysIdle_data()
{
    QTest::addColumn<bool>("noStreamId");
    QTest::newRow("no own stream id") << true;
    QTest::newRow("link down") << false;
}

void TestAnswerCard::questionNotSentStaysIdle()
{
    QFETCH(bool, noStreamId);
    if (noStreamId) {
        g_pushStreamId.clear();
    } else {
        link->peer.dropConnection();
        QTRY_VERIFY(!link->manager.isConnected());
    }
    QSignalSpy started(card.get(), &AnswerCard::signalStartQustion);
    card->optionButtons()->buttons().at(1)->setChecked(true);
    QTest::mouseClick(card->sendButton(), Qt::LeftButton);
    // Still idle: the marks can be changed and the question sent again later.
    QVERIFY(!card->isRunning());
    QCOMPARE(started.size(), 0);
    QCOMPARE(card->sendButton()->text(), QStringLiteral("开始答题"));
    QCOMPARE(card->sendButton()->property("state").toString(), QStringLiteral("norun"));
    QCOMPARE(letters(*card), QStringList({"A", "B", "C", "D"}));
    QVERIFY(card->optionButtons()->buttons().at(1)->isChecked());
    QVERIFY(card->addButton()->isVisible());
    QCOMPARE(tipText(card->tipBox()), QStringLiteral(" 题目未能发出!"));
    QCOMPARE(link->peer.receivedOfType(9).size(), 0);
}

void TestAnswerCard::leaversLowerTheTotalNeverBelowZero()
{
    card->optionButtons()->buttons().at(0)->setChecked(true);
    QTest::mouseClick(card->sendButton(), Qt::LeftButton);
    QVERIFY(card->isRunning());
    card->setOnlineSum(2);
    QCOMPARE(card->progressLabel()->text(), QStringLiteral("0/2"));
    // A three-field answer is kept under a comma and the name: its student's leaving does not
    // find it and lowers the total.
    QVERIFY(link->peer.sendLine({"9", "甲", "1", "A", "0", "x", "0"}));
    QVERIFY(link->peer.sendLine({"9", "乙", "1", "B", "0", "x", "0", "s2"}));
    QTRY_COMPARE(card->progressLabel()->text(), QStringLiteral("2/2"));
    QCOMPARE(card->answers().value(",甲"), QStringLiteral("A"));
    card->userLogout(ToolsRig::student("s2", "乙"));
    QCOMPARE(card->progressLabel()->text(), QStringLiteral("2/2"));
    card->userLogout(ToolsRig::student("s1", "甲"));
    QCOMPARE(card->progressLabel()->text(), QStringLiteral("2/1"));
    card->userLogout(ToolsRig::student("s3", "丙"));
    QCOMPARE(card->progressLabel()->text(), QStringLiteral("2/0"));
    // More leavers than expected students: the total stays at zero.
    card->userLogout(ToolsRig::student("s4", "丁"));
    QCOMPARE(card->expectedCount(), 0u);
    QCOMPARE(card->progressLabel()->text(), QStringLiteral("2/0"));
}

void TestAnswerCard::closingSendsTheCloseForward()
{
    // Idle: the forward goes all the same; nothing is handed to the result window.
    QSignalSpy shown(card.get(), &AnswerCard::signalShowAnalysis);
    card->close();
    QVERIFY(link->waitForForwards(1));
    QCOMPARE(link->forwards().last(), QStringList({"0", "C100", "4", "8"}));
    // Running: back to idle without results; a newcomer then gets nothing.
    card->show();
    g_userInfoHash.insertUserInfo(ToolsRig::student("s9", "学生9"));
    card->optionButtons()->buttons().at(2)->setChecked(true);
    QTest::mouseClick(card->sendButton(), Qt::LeftButton);
    QVERIFY(card->isRunning());
    card->close();
    QVERIFY(link->waitForForwards(2));
    QVERIFY(!card->isRunning());
    QCOMPARE(shown.size(), 0);
    QCOMPARE(letters(*card), QStringList({"A", "B", "C", "D"}));
    card->sendLateState("s9");
    QVERIFY(link->quietAfter(2));
}

void TestAnswerCard::resultAxisAndBarWidth_data()
{
    QTest::addColumn<int>("options");
    QTest::addColumn<QList<double>>("positions");
    QTest::addColumn<double>("axisEnd");
    QTest::addColumn<double>("width");
    QTest::newRow("two") << 2 << QList<double>{2.2, 4.4} << 6.0 << 1.3;
    QTest::newRow("five") << 5 << QList<double>{2, 4, 6, 8, 10} << 12.0 << 1.2;
    QList<double> twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << i * 1.41;
    QTest::newRow("twelve") << 12 << twelve << 18.0 << 1.0;
}

void TestAnswerCard::resultAxisAndBarWidth()
{
    QFETCH(int, options);
    QFETCH(QList<double>, positions);
    QFETCH(double, axisEnd);
    QFETCH(double, width);
    ResultAnalysis r;
    // A first showing with another count: closing leaves nothing of it behind.
    r.showAnalysis("AB", {{"s1,甲", "AB"}}, 3, 1, 1);
    r.close();
    r.showAnalysis("B", {}, options, 0, 0);
    const QMap<double, QString> ticks =
        qSharedPointerCast<QCPAxisTickerText>(r.plot()->xAxis->ticker())->ticks();
    QCOMPARE(ticks.size(), options);
    int i = 0;
    for (auto it = ticks.constBegin(); it != ticks.constEnd(); ++it, ++i) {
        QVERIFY2(qFuzzyCompare(it.key(), positions.at(i)), qPrintable(QString::number(it.key())));
        QCOMPARE(it.value(), QString(QChar('A' + i)));
    }
    QCOMPARE(r.plot()->xAxis->range().upper, axisEnd);
    QCOMPARE(r.correctSeries()->width(), width);
    QCOMPARE(r.otherSeries()->width(), width);
    // No answers: every bar is 0 high and the count axis runs to 2.
    QCOMPARE(r.plot()->yAxis->range().upper, 2.0);
    QCOMPARE(bars(r.correctSeries()).size() + bars(r.otherSeries()).size(), options);
    for (const auto &bar : bars(r.correctSeries()) + bars(r.otherSeries()))
        QCOMPARE(bar.second, 0.0);
    QCOMPARE(r.table()->rowCount(), 0);
}

void TestAnswerCard::resultCountsLettersInAnyOrder()
{
    ResultAnalysis r;
    r.showAnalysis("AC", {{"s1,甲", "CA"}, {",乙", "AC"}, {"s3,丙", "c"}}, 4, 3, 18);
    QCOMPARE(r.progressLabel()->text(), QStringLiteral("3/18"));
    QTableWidget *t = r.table();
    // Keys sort ",乙" first; the name is the second part of the key either way.
    QCOMPARE(t->item(0, 0)->text(), QStringLiteral("乙"));
    QCOMPARE(t->item(1, 0)->text(), QStringLiteral("甲"));
    // CA holds the right letters in another order: wrong, but it counts for A and C; the small
    // c counts for nothing.
    QCOMPARE(qobject_cast<QLabel *>(t->cellWidget(1, 2))->pixmap(Qt::ReturnByValue).toImage(),
             picture(":/image/answer/wrong_2.png"));
    QCOMPARE(qobject_cast<QLabel *>(t->cellWidget(0, 2))->pixmap(Qt::ReturnByValue).toImage(),
             picture(":/image/answer/yes_2.png"));
    QCOMPARE(bars(r.correctSeries()), (QList<QPair<double, double>>{{2, 2}, {6, 2}}));
    QCOMPARE(bars(r.otherSeries()), (QList<QPair<double, double>>{{4, 0}, {8, 0}}));
    QCOMPARE(r.plot()->yAxis->range().upper, 3.0);
}

QTEST_MAIN(TestAnswerCard)
#include "tst_answercard.moc"
