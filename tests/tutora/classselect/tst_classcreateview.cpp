// The class-creation dialog of the class page against the loopback class server: the classes
// asked for at every showing, the form checks, the exact create request, the replies, a past
// start, and a request that is never answered.
#include "classpagefixture.h"

#include "class/classcreateview.h"
#include "class/selectclassview.h"
#include "window/titleview.h"

#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QtTest>

#include <memory>

using namespace ClassPageFixture;

namespace {

// The style sheets expected on a field that failed a check and on one that passed; formChecks
// compares them with the name field's sheet string for string.
const char kRed[] = "QLineEdit{border:1px solid red;}";
const char kPlain[] = "QLineEdit{border:1px solid #dfe4e9;}";

// The class server's list of the teacher's classes.
QStringList subjectReply(bool withClass)
{
    // An empty array leaves the dialog with no class to choose, which drives the no-class rows of
    // formChecks.
    if (!withClass)
        return {"22", "[]"};
    // One class whose id and type codes are expected verbatim in the create request checked in
    // validFormSendsExactRequest.
    return {"22", "[{\"id\":\"31\",\"classCode\":\"C31\",\"className\":\"二班\",\"gradeType\":\"8\","
                  "\"schoolType\":\"2\",\"subjectType\":\"5\",\"classType\":\"4\"}]"};
}

} // namespace

class TestClassCreateView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void showingAsksForClassesAndOffersNextMark();
    void formChecks_data();
    void formChecks();
    void validFormSendsExactRequest();
    void replies_data();
    void replies();
    void pastStartRefused();
    void unansweredRequestEnabledAgainAtShowing();

private:
    // Shows the dialog from the class page and waits for its class list.
    void showDialog(bool withClass = true);
    template <typename T> T *field(const char *name) const { return dialog()->findChild<T *>(name); }
    // Reached through the class page at each use instead of being stored.
    ClassCreateView *dialog() const { return view->createView(); }
    void typeName(const QString &text);
    // A start tomorrow at 09:05, 30 minutes long.
    void chooseTomorrowMorning();

    // cleanup releases these explicitly in reverse order, so nothing depends on member destruction
    // order.
    std::unique_ptr<ManagerFixture::Session> session;
    std::unique_ptr<SelectClassView> view;
    std::unique_ptr<BoxAnswerer> boxes;
};

void TestClassCreateView::init()
{
    ManagerFixture::resetGlobals();
    session = std::make_unique<ManagerFixture::Session>();
    QVERIFY(session->start());
    g_socketClientManager = &session->manager;
    // Every list request is answered with two one-hour-ahead rows of whatever list type the
    // request carries in its third field.
    session->peer.setReply(21, [](const QStringList &f) -> QList<QStringList> {
        return {listReply(f.value(2), rows(2))};
    });
    // The global manager and the list reply are set before the page is created and shown, so any
    // request the page sends at showing is already answered.
    view = std::make_unique<SelectClassView>();
    view->resize(800, 600);
    view->show();
    QVERIFY(QTest::qWaitForWindowExposed(view.get()));
    // Created after the page is exposed; from then on it answers each visible message box every 30
    // ms and records its text, so a refusal never blocks a test.
    boxes = std::make_unique<BoxAnswerer>();
}

void TestClassCreateView::cleanup()
{
    boxes.reset();
    view.reset();
    // Deletions queued by the page run now, while the global manager still points at the live
    // session; only then is the global cleared and the session destroyed.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g_socketClientManager = nullptr;
    session.reset();
}

void TestClassCreateView::showDialog(bool withClass)
{
    session->peer.setReply(22, QList<QStringList>{subjectReply(withClass)});
    // The count is taken before the click, so waiting for one more type-22 request proves that
    // this showing asked anew.
    const int asked = session->peer.receivedOfType(22).size();
    view->slotClassCreateBtnClicked();
    QVERIFY(view->createFrame()->isVisible());
    QCOMPARE(view->createFrame()->title(), QStringLiteral("新建课程"));
    QVERIFY(session->peer.waitForType(22, asked + 1));
    // The class request carries only the teacher id, which comes from the fixture rows' default
    // teacher.
    QCOMPARE(session->peer.receivedOfType(22).last().fields, QStringList({"22", "u1"}));
    // Retried because the reply arrives asynchronously; the combo box must list exactly the
    // classes in the reply.
    QTRY_COMPARE(dialog()->subjects().size(), withClass ? 1 : 0);
    QCOMPARE(field<QComboBox>("classGradeComboBox")->count(), withClass ? 1 : 0);
}

void TestClassCreateView::typeName(const QString &text)
{
    auto *name = field<QLineEdit>("classNameLineEdit");
    name->clear();
    // Key by key; a character beyond ASCII arrives as the text of its key, as an input method
    // delivers it.
    for (const QChar c : text) {
        // ASCII goes through keyClick; any other character is sent as an unknown key carrying the
        // character as its text.
        if (c.unicode() < 0x80)
            QTest::keyClick(name, char(c.unicode()));
        else
            QTest::sendKeyEvent(QTest::Click, name, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }
}

void TestClassCreateView::chooseTomorrowMorning()
{
    field<QDateEdit>("startDateEdit")->setDate(QDate::currentDate().addDays(1));
    // The hour box index equals the hour and the minute box index is the minute divided by 5, so
    // indexes 9 and 1 give 09:05; duration index 1 becomes an actualTime of 30 in the request.
    field<QComboBox>("startComboBox_1")->setCurrentIndex(9);
    field<QComboBox>("startComboBox_2")->setCurrentIndex(1);
    field<QComboBox>("classTimeComboBox")->setCurrentIndex(1);
}

void TestClassCreateView::showingAsksForClassesAndOffersNextMark()
{
    // Taken before showing, so the dialog's own start mark is computed from a time at or after
    // this one.
    const QDateTime before = QDateTime::currentDateTime();
    showDialog();
    const QDateTime mark = ClassCreateView::nextFiveMinutes(before);
    QCOMPARE(field<QDateEdit>("startDateEdit")->date(), mark.date());
    QCOMPARE(field<QComboBox>("startComboBox_1")->currentText(), QString::number(mark.time().hour()));
    QCOMPARE(field<QComboBox>("startComboBox_2")->currentText(),
             QString::number(mark.time().minute() / 5 * 5));
    // The start date is limited to one year either side of today.
    QCOMPARE(field<QDateEdit>("startDateEdit")->minimumDate(), QDate::currentDate().addYears(-1));
    QCOMPARE(field<QDateEdit>("startDateEdit")->maximumDate(), QDate::currentDate().addYears(1));
    QCOMPARE(field<QComboBox>("classGradeComboBox")->currentText(), QStringLiteral("二班"));
    QVERIFY(field<QLineEdit>("classNameLineEdit")->hasFocus());

    // Cancel closes; the next showing asks for the classes again.
    QTest::mouseClick(field<QPushButton>("cancelPushButton"), Qt::LeftButton);
    QVERIFY(!view->createFrame()->isVisible());
    showDialog(false);
    // Two showings, two class requests: nothing is cached between showings.
    QCOMPARE(session->peer.receivedOfType(22).size(), 2);

    // Hiding the class page closes the dialog with it.
    view->hide();
    QVERIFY(!view->createFrame()->isVisible());
}

void TestClassCreateView::formChecks_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("withClass");
    QTest::addColumn<QString>("message");
    QTest::addColumn<bool>("nameRed");
    QTest::addColumn<bool>("classRed");
    // Names are expected to hold 2 to 20 characters, so empty and one-character names fail the
    // length check.
    QTest::newRow("one character") << "数" << true << "课程名称需要2-20个字符" << true << false;
    QTest::newRow("empty") << "" << true << "课程名称需要2-20个字符" << true << false;
    // The name border turns red only when the length fails: a backslash in a four-character name
    // is reported but keeps the plain border, while a lone backslash is also too short and turns
    // red.
    QTest::newRow("backslash") << "数学\\课" << true << "课程名称不允许有特殊字符" << false << false;
    QTest::newRow("lone backslash") << "\\" << true << "课程名称不允许有特殊字符" << true << false;
    QTest::newRow("no class") << "数学" << false << "上课班级不能为空" << false << true;
    // When both the name and the class fail, the class message is shown while both fields are
    // marked red.
    QTest::newRow("short, no class") << "数" << false << "上课班级不能为空" << true << true;
}

void TestClassCreateView::formChecks()
{
    QFETCH(QString, name);
    QFETCH(bool, withClass);
    QFETCH(QString, message);
    QFETCH(bool, nameRed);
    QFETCH(bool, classRed);
    showDialog(withClass);
    chooseTomorrowMorning();
    typeName(name);
    QTest::mouseClick(field<QPushButton>("submitPushButton"), Qt::LeftButton);
    QCOMPARE(field<QLabel>("tipLabel")->text(), message);
    QCOMPARE(field<QLineEdit>("classNameLineEdit")->styleSheet(),
             QString::fromLatin1(nameRed ? kRed : kPlain));
    QCOMPARE(field<QComboBox>("classGradeComboBox")->lineEdit()->styleSheet(),
             classRed ? QString::fromLatin1(kRed) : QString());
    // A failed check leaves the form enabled; the 200 ms wait confirms that no create request
    // reached the server.
    QVERIFY(dialog()->isEnabled());
    QTest::qWait(200);
    QCOMPARE(session->peer.receivedOfType(26).size(), 0);
}

void TestClassCreateView::validFormSendsExactRequest()
{
    showDialog();
    chooseTomorrowMorning();
    // A 21st character cannot be typed; punctuation other than the backslash is allowed.
    typeName(QStringLiteral("函数\"初步\"!<>/ABCDEFGHIJKLMN"));
    QCOMPARE(field<QLineEdit>("classNameLineEdit")->text(), QStringLiteral("函数\"初步\"!<>/ABCDEFGHIJ"));
    // A failed check first leaves a message; the valid form clears it.
    field<QLineEdit>("classNameLineEdit")->setText(QStringLiteral("x"));
    QTest::mouseClick(field<QPushButton>("submitPushButton"), Qt::LeftButton);
    QVERIFY(!field<QLabel>("tipLabel")->text().isEmpty());
    typeName(QStringLiteral("函数\"初步\"!"));
    // Return in the name field submits the form just as the button does.
    QTest::keyClick(field<QLineEdit>("classNameLineEdit"), Qt::Key_Return);

    QVERIFY(session->peer.waitForType(26));
    // Tomorrow at 09:05:00, the start that chooseTomorrowMorning picks.
    const QString begin = QDate::currentDate().addDays(1).toString(QStringLiteral("yyyy-MM-dd"))
                          + QStringLiteral(" 09:05:00");
    const QStringList line = session->peer.receivedOfType(26).first().fields;
    QCOMPARE(line.size(), 3);
    QCOMPARE(line.mid(0, 2), QStringList({"26", "u1"}));
    // The body is a compact one-element JSON array with keys in alphabetical order, the class
    // codes copied from subjectReply, the duration as a string and the title's quotes escaped.
    QCOMPARE(line.at(2),
             QStringLiteral("[{\"actualTime\":\"30\",\"beginTime\":\"%1\",\"classType\":\"4\","
                            "\"gradeType\":\"8\",\"id\":\"31\",\"schoolType\":\"2\","
                            "\"subjectType\":\"5\",\"title\":\"函数\\\"初步\\\"!\"}]")
                 .arg(begin));
    QVERIFY(field<QLabel>("tipLabel")->text().isEmpty());
    QCOMPARE(field<QLineEdit>("classNameLineEdit")->styleSheet(), QString::fromLatin1(kPlain));
    // Once sent, the form is disabled and the submit button shows the loading text until a reply
    // arrives.
    QVERIFY(!dialog()->isEnabled());
    QCOMPARE(field<QPushButton>("submitPushButton")->text(), QStringLiteral("正在加载..."));
}

void TestClassCreateView::replies_data()
{
    QTest::addColumn<QStringList>("reply");
    QTest::addColumn<bool>("created");
    QTest::addColumn<bool>("answered");
    // The third field decides the outcome: "1" creates and "0" refuses; a two-field reply is
    // expected to count as no answer at all.
    QTest::newRow("created") << QStringList({"26", "u1", "1"}) << true << true;
    QTest::newRow("refused") << QStringList({"26", "u1", "0"}) << false << true;
    QTest::newRow("two fields") << QStringList({"26", "1"}) << false << false;
}

void TestClassCreateView::replies()
{
    QFETCH(QStringList, reply);
    QFETCH(bool, created);
    QFETCH(bool, answered);
    showDialog();
    chooseTomorrowMorning();
    typeName(QStringLiteral("代数"));
    // Counted before submitting, so a successful create can be shown to trigger exactly one more
    // list request.
    const int lists = session->peer.receivedOfType(21).size();
    QTest::mouseClick(field<QPushButton>("submitPushButton"), Qt::LeftButton);
    QVERIFY(session->peer.waitForType(26));
    QVERIFY(session->peer.sendLine(reply));

    if (created) {
        // Closed, name cleared, and the class page reloads its current list.
        QTRY_VERIFY(!view->createFrame()->isVisible());
        QVERIFY(field<QLineEdit>("classNameLineEdit")->text().isEmpty());
        QVERIFY(session->peer.waitForType(21, lists + 1));
        // The reload asks for the list with the fields u1, all and 1.
        QCOMPARE(session->peer.receivedOfType(21).last().fields, QStringList({"21", "u1", "all", "1"}));
    } else if (answered) {
        QTRY_COMPARE(boxes->texts, QStringList({"创建失败"}));
        QVERIFY(view->createFrame()->isVisible());
        QCOMPARE(field<QLineEdit>("classNameLineEdit")->text(), QStringLiteral("代数"));
    } else {
        // With no usable answer, nothing changes after 300 ms: no box, form still disabled,
        // loading text kept; the return skips the re-enable checks.
        QTest::qWait(300);
        QVERIFY(boxes->texts.isEmpty());
        QVERIFY(!dialog()->isEnabled());
        QCOMPARE(field<QPushButton>("submitPushButton")->text(), QStringLiteral("正在加载..."));
        return;
    }
    // Both answered outcomes re-enable the form, restore the submit text and leave exactly one
    // create request.
    QVERIFY(dialog()->isEnabled());
    QCOMPARE(field<QPushButton>("submitPushButton")->text(), QStringLiteral("确定"));
    QCOMPARE(session->peer.receivedOfType(26).size(), 1);
}

void TestClassCreateView::pastStartRefused()
{
    showDialog();
    typeName(QStringLiteral("代数"));
    // The current five-minute mark of today lies before now.
    const QTime now = QTime::currentTime();
    field<QDateEdit>("startDateEdit")->setDate(QDate::currentDate());
    field<QComboBox>("startComboBox_1")->setCurrentIndex(now.hour());
    field<QComboBox>("startComboBox_2")->setCurrentIndex(now.minute() / 5);
    QTest::mouseClick(field<QPushButton>("submitPushButton"), Qt::LeftButton);
    QTRY_COMPARE(boxes->texts, QStringList({"开课时间不能小于当前时间"}));
    QVERIFY(dialog()->isEnabled());
    QCOMPARE(field<QPushButton>("submitPushButton")->text(), QStringLiteral("确定"));
    QTest::qWait(200);
    QCOMPARE(session->peer.receivedOfType(26).size(), 0);
}

void TestClassCreateView::unansweredRequestEnabledAgainAtShowing()
{
    showDialog();
    chooseTomorrowMorning();
    typeName(QStringLiteral("代数"));
    QTest::mouseClick(field<QPushButton>("submitPushButton"), Qt::LeftButton);
    QVERIFY(session->peer.waitForType(26));
    QVERIFY(!dialog()->isEnabled());

    // The frame's close button closes it; the form stays disabled while it is away.
    QTest::mouseClick(view->createFrame()->form().exitButton, Qt::LeftButton);
    QTRY_VERIFY(!view->createFrame()->isVisible());
    QVERIFY(!dialog()->isEnabled());

    // Showing it again gives a usable form.
    showDialog();
    QVERIFY(dialog()->isEnabled());
    QCOMPARE(field<QPushButton>("submitPushButton")->text(), QStringLiteral("确定"));
    QCOMPARE(field<QLineEdit>("classNameLineEdit")->text(), QStringLiteral("代数"));
    chooseTomorrowMorning();
    QTest::mouseClick(field<QPushButton>("submitPushButton"), Qt::LeftButton);
    QVERIFY(session->peer.waitForType(26, 2));
}

QTEST_MAIN(TestClassCreateView)
#include "tst_classcreateview.moc"
