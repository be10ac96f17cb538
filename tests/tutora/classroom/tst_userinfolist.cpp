// The student list model and view: duplicates, one insertion per burst, the sort order, rows
// built on demand from the presence table, and the hand-up list built on them.
#include "container/userinfohash.h"
#include "tooltipshown.h"

#include "userinfo/userinfohanduplistview.h"
#include "userinfo/userinfolistmodel.h"
#include "userinfo/userinfolistview.h"
#include "userinfo/userinfowidget.h"
#include "utils/globalvalues.h"

#include <QLabel>
#include <QPushButton>
#include <QTextDocumentFragment>
#include <QtTest>

class TstUserInfoList : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void duplicatesAndOneInsertion();
    void removeAndClear();
    void sortOrder_data();
    void sortOrder();
    void rowsBuiltFromThePresenceTable();
    void handUpList();
    void namesShownAsTyped();
};

namespace {
UserInfo person(const QString &id, const QString &name, const QString &type = "1")
{
    return UserInfo(id, name, type);
}
} // namespace

void TstUserInfoList::init()
{
    g_userId = QStringLiteral("L");
    g_lectId = QStringLiteral("L");
    g_classType = 1;
    g_scaleFactor = 1.0;
}

void TstUserInfoList::duplicatesAndOneInsertion()
{
    UserInfoListModel model;
    QSignalSpy inserted(&model, &QAbstractItemModel::rowsInserted);
    QVERIFY(model.appendRow(person("a", "A")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("uf already in list.*a"));
    QVERIFY(!model.appendRow(person("a", "A again")));
    QCOMPARE(model.rowCount(), 1);

    // Two new users and one present: two rows in one insertion.
    inserted.clear();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("uf already in list.*a"));
    QVERIFY(model.appendRows({person("b", "B"), person("a", "A"), person("c", "C")}));
    QCOMPARE(inserted.count(), 1);
    QCOMPARE(inserted.at(0).at(1).toInt(), 1);
    QCOMPARE(inserted.at(0).at(2).toInt(), 2);
    QCOMPARE(model.rowCount(), 3);
    QCOMPARE(model.data(model.index(2), Qt::UserRole).toString(), QStringLiteral("c"));
    QVERIFY(!model.data(model.index(2), Qt::DisplayRole).isValid());

    // Only repeats, or nothing at all: no insertion.
    inserted.clear();
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("uf already in list.*b"));
    QVERIFY(model.appendRows({person("b", "B")}));
    QVERIFY(model.appendRows({}));
    QCOMPARE(inserted.count(), 0);
}

void TstUserInfoList::removeAndClear()
{
    UserInfoListModel model;
    model.appendRows({person("a", "A"), person("b", "B")});
    QVERIFY(model.removeRow(person("a", "")));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("user not in list userId: \"a\""));
    QVERIFY(!model.removeRow(person("a", "")));
    QCOMPARE(model.rowCount(), 1);
    QSignalSpy removed(&model, &QAbstractItemModel::rowsRemoved);
    QVERIFY(model.clearRows());
    QCOMPARE(removed.count(), 1);
    QCOMPARE(model.rowCount(), 0);
}

void TstUserInfoList::sortOrder_data()
{
    QTest::addColumn<QList<UserInfo>>("users");
    QTest::addColumn<QStringList>("order");
    QTest::newRow("lecturer, teachers, then names")
        << QList<UserInfo>{person("s2", "Zoe"), person("t1", "Tim", "0"), person("s1", "Amy"),
                           person("L", "Lee", "0"), person("x", "Bea", "5")}
        << QStringList{"L", "t1", "s1", "x", "s2"};
    QTest::newRow("lecturer listed as a student")
        << QList<UserInfo>{person("b", "B"), person("L", "Zed", "1"), person("a", "A")}
        << QStringList{"L", "a", "b"};
}

void TstUserInfoList::sortOrder()
{
    QFETCH(QList<UserInfo>, users);
    QFETCH(QStringList, order);
    UserInfoListModel model;
    model.appendRows(users);
    model.sortRows();
    QStringList ids;
    for (int i = 0; i < model.rowCount(); ++i)
        ids << model.data(model.index(i), Qt::UserRole).toString();
    QCOMPARE(ids, order);
}

void TstUserInfoList::rowsBuiltFromThePresenceTable()
{
    UserInfo known = person("r-known", "Known");
    known.setPraiseCount(3);
    g_userInfoHash.insertUserInfo(known);
    UserInfoListView view;
    view.resize(300, 400);
    QVERIFY(view.appendUserInfo(known));
    QVERIFY(view.appendUserInfo(person("r-missing", "Missing")));
    // Nothing is built before the view lays the rows out.
    QVERIFY(!view.rowWidget("r-known"));
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QTRY_VERIFY(view.rowWidget("r-known"));
    QCOMPARE(view.rowWidget("r-known")->form().praiseButton->text(), QStringLiteral("3"));
    // A user missing from the table gets an empty row.
    QVERIFY(!view.rowWidget("r-missing"));
    QCOMPARE(view.visualRect(view.listModel()->index(1)).height(), 60);

    // A refresh reaches the row; a user not listed only logs.
    known.setPraiseCount(4);
    QVERIFY(view.updateUserInfo(known));
    QCOMPARE(view.rowWidget("r-known")->form().praiseButton->text(), QStringLiteral("4"));
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("user not in list userId:"));
    QVERIFY(!view.updateUserInfo(person("r-none", "")));

    // Clicks of the row reach the view's own signals.
    QSignalSpy praise(&view, &UserInfoListView::signalPraiseButtonClicked);
    QTest::mouseClick(view.rowWidget("r-known")->form().praiseButton, Qt::LeftButton);
    QCOMPARE(praise.count(), 1);
    QCOMPARE(praise.at(0).at(0).toString(), QStringLiteral("r-known"));
}

void TstUserInfoList::handUpList()
{
    UserInfo up = person("h-up", "Up");
    up.setHandUp(true);
    up.setCameraEnabled(3);
    g_userInfoHash.insertUserInfo(up);
    g_userInfoHash.insertUserInfo(person("h-two", "Two"));
    UserInfoHandUpListView list;
    list.resize(300, 300);
    list.show();
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    list.showUserInfoHandUpView({up, person("h-two", "Two")});
    QTRY_VERIFY(list.listView()->rowWidget("h-up"));
    UserInfoWidget *row = list.listView()->rowWidget("h-up");
    QVERIFY(row->isSimpleRow());
    QVERIFY(!row->form().praiseButton->isVisible());

    QSignalSpy camera(&list, &UserInfoHandUpListView::signalCameraButtonClicked);
    QTest::mouseClick(row->form().cameraButton, Qt::LeftButton);
    QCOMPARE(camera.count(), 1);
    list.updateCameraState("h-up", true);
    QVERIFY(row->form().cameraButton->styleSheet().contains("camera_04.png"));

    // Rebuilt from the next list, without a sort.
    list.showUserInfoHandUpView({person("h-two", "Two")});
    QCOMPARE(list.listView()->listModel()->rowCount(), 1);
    QVERIFY(!list.listView()->sortTimer()->isActive());
}

QTEST_MAIN(TstUserInfoList)
#include "tst_userinfolist.moc"

// A name from the class server that holds markup is shown character for character: the label
// needs the room of the literal text, and the tool tip shows it too.
void TstUserInfoList::namesShownAsTyped()
{
    for (const QString &name : {QStringLiteral("<b>Ann</b><img src=\"/etc/hostname\">"), QStringLiteral("Tom & Jerry")}) {
        UserInfoWidget row(person("m1", name));
        auto *label = row.findChild<QLabel *>(QStringLiteral("userNameLabel"));
        QVERIFY(label);
        QVERIFY(label->sizeHint().width() >= label->fontMetrics().horizontalAdvance(name));
        QCOMPARE(toolTipShown(row.toolTip()), name);
    }
}
