// The chat row: its sizes at every width (as a table of the pure geometry and on real rows),
// plain-text display, the mute menu and the thumbnail's double-click.
#include "chat/chatbubblegeometry.h"
#include "chat/chatitemwidget.h"
#include "utils/globalvalues.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QLabel>
#include <QMenu>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QtTest>

// Qt Test runs every private slot below as its own case, and runs init before each one; the
// `_data` slots fill the rows that their same-named case is then run once per.
class TestChatBubble : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void textBoxTable_data();
    void textBoxTable();
    void thumbnailTable_data();
    void thumbnailTable();
    void rowsLayOutAtAnyWidth();
    void textIsShownAsPlainText();
    void multiLineTextGetsItsLines();
    void noLineIsCutOff();
    void headPictureByUserType();
    void muteMenuFollowsTheMutedList();
    void thumbnailDoubleClickAsksForPreview();
    void timeLineKeepsItsHeight();
    void longTextIsCut_data();
    void longTextIsCut();
    void unchangedWidthMeasuresNothing();

private:
    static QMenu *openMenu(ChatItemWidget &row);
};

void TestChatBubble::init()
{
    // Puts back the globals every row reads, so that each case starts at scale 1.0 with "t1" as
    // g_lectId and an empty mute list; muteMenuFollowsTheMutedList appends "s1", which would
    // otherwise still be there for later cases.
    g_scaleFactor = 1.0;
    g_lectId = QStringLiteral("t1");
    g_noTalkUserList.clear();
}

// Each row gives the text's one-line pixel width, the panel width and the scale, then the expected
// box width, line count and height. The heights agree with lines × 14.6 × scale + 15, truncated:
// 29, 44 and 58 for one to three lines, 36 at scale 1.5.
void TestChatBubble::textBoxTable_data()
{
    QTest::addColumn<int>("textWidth");
    QTest::addColumn<int>("rowWidth");
    QTest::addColumn<double>("scale");
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("height");
    // A = 300 - 90 = 210.
    QTest::newRow("empty text measures 10") << 10 << 300 << 1.0 << 34 << 1 << 29;
    QTest::newRow("just below A - 24") << 185 << 300 << 1.0 << 209 << 1 << 29;
    QTest::newRow("t = A - 24 takes A") << 186 << 300 << 1.0 << 210 << 1 << 29;
    // 380 is the most that still fits in two lines at this width; one more pixel of text needs a
    // third line.
    QTest::newRow("two lines exactly") << 380 << 300 << 1.0 << 210 << 2 << 44;
    QTest::newRow("one pixel more: three") << 381 << 300 << 1.0 << 210 << 3 << 58;
    QTest::newRow("scale 1.5") << 10 << 300 << 1.5 << 34 << 1 << 36;
    // Panels of 110 px or less: no division by zero or a negative width.
    QTest::newRow("row 110") << 10 << 110 << 1.0 << 21 << 10 << 161;
    QTest::newRow("row 50") << 5 << 50 << 1.0 << 21 << 5 << 88;
    QTest::newRow("row 0") << 10 << 0 << 1.0 << 21 << 10 << 161;
}

void TestChatBubble::textBoxTable()
{
    QFETCH(int, textWidth);
    QFETCH(int, rowWidth);
    QFETCH(double, scale);
    const ChatBubbleGeometry::TextBox box =
        ChatBubbleGeometry::textBox({textWidth}, rowWidth, 30, scale);
    QTEST(box.width, "width");
    QTEST(box.lines, "lines");
    QTEST(box.height, "height");
}

void TestChatBubble::thumbnailTable_data()
{
    // Columns are the thumbnail's current width, the panel width and the picture's width-to-height
    // ratio; the height is width / ratio + 10. For example, 100 / 2.0 + 10 gives 60, and 88 / 2.0
    // + 10 gives 54.
    QTest::addColumn<int>("current");
    QTest::addColumn<int>("rowWidth");
    QTest::addColumn<double>("ratio");
    QTest::addColumn<QSize>("size");
    QTest::newRow("wide panel keeps 100") << 100 << 400 << 2.0 << QSize(100, 60);
    QTest::newRow("panel under 212") << 100 << 200 << 2.0 << QSize(88, 54);
    QTest::newRow("never wider than now") << 88 << 400 << 2.0 << QSize(88, 54);
    // With a ratio of 0 only the added 10 is left as the height.
    QTest::newRow("undecodable picture") << 100 << 400 << 0.0 << QSize(100, 10);
    QTest::newRow("panel too narrow") << 100 << 50 << 1.0 << QSize(1, 11);
    // 20 / 0.01 + 10 gives 2010, and the next row shows that the height stops there instead of
    // reaching 50000010.
    QTest::newRow("tall sliver keeps the thumbnail's height") << 100 << 400 << 0.01 << QSize(20, 2010);
    QTest::newRow("one pixel by fifty million") << 100 << 400 << 1.0 / 50000000 << QSize(1, 2010);
}

void TestChatBubble::thumbnailTable()
{
    QFETCH(int, current);
    QFETCH(int, rowWidth);
    QFETCH(double, ratio);
    QTEST(ChatBubbleGeometry::thumbnail(current, rowWidth, ratio), "size");
}

void TestChatBubble::rowsLayOutAtAnyWidth()
{
    // The widths straddle the 110 and 212 edges of the two tables above, and include 0.
    for (int width : {0, 60, 110, 111, 212, 400}) {
        ChatItemWidget text(QStringLiteral("一段比较长的聊天内容 with some words"),
                            ChatItemWidget::OtherText, width, QStringLiteral("学生"), "s1", "1",
                            QPixmap());
        auto *box = text.findChild<QTextEdit *>("chatMessageBox");
        // The failure message names the width that went wrong.
        QVERIFY2(box->width() > 0 && box->height() >= 29, qPrintable(QString::number(width)));
        QVERIFY(text.height() > 0);
        // Halving refits a row that is already laid out; at width 0 the half is 0 again.
        text.resizeItem(width / 2);
        QVERIFY(box->width() > 0);
    }
    // At scale 1.0 a one-line bubble's box is 29 pixels high.
    ChatItemWidget one(QStringLiteral("hi"), ChatItemWidget::SelfText, 400, "老师", "t1", "0",
                       QPixmap());
    QCOMPARE(one.findChild<QTextEdit *>("chatMessageBox")->height(), 29);
}

void TestChatBubble::textIsShownAsPlainText()
{
    // Both the message and the sender's name carry markup, so both boxes are checked.
    const QString html = QStringLiteral("<img src=\"/etc/passwd\"><h1>big</h1><b>bold</b>");
    const QString name = QStringLiteral("<font color=red>张三</font>");
    ChatItemWidget row(html, ChatItemWidget::OtherText, 300, name, "s1", "1", QPixmap());
    const QList<QTextEdit *> boxes = row.findChildren<QTextEdit *>();
    // The row has exactly two text boxes: the name line and the message box.
    QCOMPARE(boxes.size(), 2);
    for (QTextEdit *box : boxes) {
        QVERIFY(box->isReadOnly());
        // The check accepts either order, because it does not depend on which box findChildren
        // returns first.
        QVERIFY(box->toPlainText() == html || box->toPlainText() == name);
        // Shown as typed: no image, no heading, no colour taken from the text.
        QVERIFY(!box->toHtml().contains("<img"));
        QVERIFY(!box->toHtml().contains("<h1"));
        QVERIFY(!box->toHtml().contains("color:#ff0000"));
    }
}

void TestChatBubble::multiLineTextGetsItsLines()
{
    ChatItemWidget single(QStringLiteral("a"), ChatItemWidget::OtherText, 300, "n", "s1", "1",
                          QPixmap());
    ChatItemWidget triple(QStringLiteral("a\nb\nc"), ChatItemWidget::OtherText, 300, "n", "s1",
                          "1", QPixmap());
    auto *one = single.findChild<QTextEdit *>("chatMessageBox");
    auto *three = triple.findChild<QTextEdit *>("chatMessageBox");
    QCOMPARE(one->height(), 29);
    // int(3 × 14.6 + 15) is 58, the three-line height in textBoxTable.
    QVERIFY(three->height() >= int(3 * 14.6 + 15));
}

void TestChatBubble::noLineIsCutOff()
{
    const QStringList texts = {
        QStringLiteral("这是一条比较长的消息，用来看看气泡在面板里怎样换行显示，一共应该有好几行。"),
        QStringLiteral("first\nsecond\nthird\nfourth"),
        QStringLiteral("a rather long English sentence that wraps at word boundaries inside the box"),
        QStringLiteral("短"),
    };
    for (int width : {200, 340, 600}) {
        for (const QString &text : texts) {
            // A fresh host is made on each pass; it owns the row, so both go at the end of the
            // pass.
            QWidget host;
            auto *row = new ChatItemWidget(text, ChatItemWidget::OtherText, width, "n", "s1", "1",
                                           QPixmap(), &host);
            // The row is shown in a real window sized to the panel width, so the viewport has its
            // true height when it is measured.
            host.resize(width, row->height());
            host.show();
            QVERIFY(QTest::qWaitForWindowExposed(&host));
            auto *box = row->findChild<QTextEdit *>("chatMessageBox");
            // Every line inside the box; only the margin under the last may be covered.
            const double lines = box->document()->size().height() - box->document()->documentMargin();
            // The document height without its bottom margin must fit in the viewport, with one
            // pixel of rounding allowed.
            QVERIFY2(lines <= box->viewport()->height() + 1,
                     qPrintable(QString("%1 at %2: %3 > %4").arg(text).arg(width)
                                    .arg(box->document()->size().height())
                                    .arg(box->viewport()->height())));
        }
    }
}

void TestChatBubble::headPictureByUserType()
{
    struct Case { QString type; bool head; bool blueName; };
    // Types 0, 1 and 5 get a 30 × 30 head picture and type 7 gets none; the name is blue for types
    // 0 and 5.
    for (const Case &c : {Case{"0", true, true}, Case{"1", true, false}, Case{"5", true, true},
                          Case{"7", false, false}}) {
        ChatItemWidget row(QStringLiteral("x"), ChatItemWidget::OtherText, 300, "n", "s1", c.type,
                           QPixmap());
        QLabel *head = row.findChild<QLabel *>("chatHead");
        QCOMPARE(!head->pixmap(Qt::ReturnByValue).isNull(), c.head);
        if (c.head)
            QCOMPARE(head->pixmap(Qt::ReturnByValue).size(), QSize(30, 30));
        QTextEdit *nameLine = row.findChild<QTextEdit *>("chatNameLine");
        QTextEdit *bubble = row.findChild<QTextEdit *>("chatMessageBox");
        QCOMPARE(nameLine->styleSheet().contains("#0081ff"), c.blueName);
        // Only the lecturer's bubble is blue; type 5 keeps the grey one.
        QCOMPARE(bubble->styleSheet().contains("background-color: #0081ff"), c.type == "0");
    }
}

// Sends a context-menu event at (5, 5) on the head label, then returns the first visible top-level
// QMenu. It returns nullptr when no menu appeared.
QMenu *TestChatBubble::openMenu(ChatItemWidget &row)
{
    QLabel *head = row.findChild<QLabel *>("chatHead");
    QContextMenuEvent event(QContextMenuEvent::Mouse, QPoint(5, 5), head->mapToGlobal(QPoint(5, 5)));
    QApplication::sendEvent(head, &event);
    for (QWidget *w : QApplication::topLevelWidgets()) {
        if (auto *menu = qobject_cast<QMenu *>(w); menu && menu->isVisible())
            return menu;
    }
    return nullptr;
}

void TestChatBubble::muteMenuFollowsTheMutedList()
{
    QWidget host;
    auto *student = new ChatItemWidget("x", ChatItemWidget::OtherText, 300, "n", "s1", "1",
                                       QPixmap(), &host);
    auto *lecturer = new ChatItemWidget("x", ChatItemWidget::SelfText, 300, "n", "t1", "0",
                                        QPixmap(), &host);
    host.show();
    // Each emission of signalBoolLuck is recorded as its argument list, here the student id and
    // the muted flag.
    QSignalSpy luck(student, &ChatItemWidget::signalBoolLuck);

    // The lecturer's row is built with id "t1", the same value init sets as g_lectId.
    QVERIFY(!openMenu(*lecturer)); // the lecturer's own rows have no menu

    QMenu *menu = openMenu(*student);
    QVERIFY(menu);
    QList<QAction *> actions = menu->actions();
    QCOMPARE(actions.at(0)->text(), QString("禁言"));
    QVERIFY(actions.at(0)->isEnabled());
    QVERIFY(!actions.at(1)->isEnabled());
    // The menu is hidden after each trigger; openMenu returns the first visible QMenu, so a menu
    // left open could be found again instead of the new one.
    actions.at(0)->trigger();
    menu->hide();
    QCOMPARE(luck.count(), 1);
    QCOMPARE(luck.at(0), QVariantList({"s1", true}));

    // Reopened with the student listed: only unmuting is offered, muting again sends nothing.
    g_noTalkUserList << "s1";
    menu = openMenu(*student);
    QVERIFY(!menu->actions().at(0)->isEnabled());
    QVERIFY(menu->actions().at(1)->isEnabled());
    // Muting directly while "s1" is already listed emits nothing, so the count stays at 1.
    student->soltLockSpeak();
    QCOMPARE(luck.count(), 1);
    menu->actions().at(1)->trigger();
    menu->hide();
    QCOMPARE(luck.count(), 2);
    QCOMPARE(luck.at(1), QVariantList({"s1", false}));
}

void TestChatBubble::thumbnailDoubleClickAsksForPreview()
{
    QTemporaryDir dir;
    const QString path = dir.filePath("p.png");
    QImage image(200, 100, QImage::Format_RGB32);
    image.fill(Qt::red);
    QVERIFY(image.save(path));
    QWidget host;
    auto *row = new ChatItemWidget(path, ChatItemWidget::OtherPicture, 400, "n", "s1", "1",
                                   QPixmap(), &host);
    host.show();
    QVERIFY(QTest::qWaitForWindowExposed(&host));
    QSignalSpy preview(row, &ChatItemWidget::signalPreviewPicture);
    QLabel *thumb = row->findChild<QLabel *>("chatThumbnail");
    // 200 × 100 gives a ratio of 2.0, which is the first row of thumbnailTable.
    QCOMPARE(thumb->size(), QSize(100, 60)); // 100 / 2.0 + 10
    QLabel *head = row->findChild<QLabel *>("chatHead");
    QTest::mouseDClick(head, Qt::LeftButton);
    // A double-click anywhere but the thumbnail emits no preview request.
    QCOMPARE(preview.count(), 0);
    QTest::mouseDClick(thumb, Qt::LeftButton);
    QCOMPARE(preview.count(), 1);
    QCOMPARE(preview.at(0).at(0).toString(), path);

    // A file that is not there still gives a row.
    ChatItemWidget missing(dir.filePath("none.png"), ChatItemWidget::SelfPicture, 400, "n", "t1",
                           "0", QPixmap());
    // A file that cannot be read still gives a row with a height.
    QVERIFY(missing.height() > 0);
}

void TestChatBubble::timeLineKeepsItsHeight()
{
    ChatItemWidget line(QStringLiteral("12:30"), ChatItemWidget::TimeLine, 300, QString(),
                        QString(), QString(), QPixmap());
    // A time line keeps a fixed height of 30 through any later resize.
    QCOMPARE(line.height(), 30);
    line.resizeItem(200);
    line.resizeItem(500);
    QCOMPARE(line.height(), 30);
}

void TestChatBubble::longTextIsCut_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("shown");
    // The limit counts QChars; past it the text is cut to the limit and followed by U+2026.
    const int limit = ChatItemWidget::maxShownLength;
    const QString ellipsis(QChar(0x2026));
    QTest::newRow("at the limit") << QString(limit, 'a') << QString(limit, 'a');
    QTest::newRow("one past") << QString(limit + 1, 'a') << QString(limit, 'a') + ellipsis;
    // The longest line the link carries: about three million characters.
    QTest::newRow("link's longest line") << QString(3000000, 'w') << QString(limit, 'w') + ellipsis;
    // A character of two halves across the cut is left out whole.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    // The emoji takes two QChars. At index limit − 1 its halves fall on either side of the cut, so
    // both halves are dropped and only limit − 1 letters come before the ellipsis.
    QTest::newRow("no half character") << QString(limit - 1, 'b') + emoji + "tail"
                                       << QString(limit - 1, 'b') + ellipsis;
}

void TestChatBubble::longTextIsCut()
{
    QFETCH(QString, text);
    QFETCH(QString, shown);
    ChatItemWidget row(text, ChatItemWidget::OtherText, 320, "张三", "s1", "1", QPixmap());
    QCOMPARE(row.findChild<QTextEdit *>("chatMessageBox")->toPlainText(), shown);
    // The static shownText must give what the box shows.
    QCOMPARE(ChatItemWidget::shownText(text), shown);
    QVERIFY(row.height() > 0);
}

void TestChatBubble::unchangedWidthMeasuresNothing()
{
    ChatItemWidget row(QString(400, 'm'), ChatItemWidget::OtherText, 300, "张三", "s1", "1",
                       QPixmap());
    auto *box = row.findChild<QTextEdit *>("chatMessageBox");
    const int height = row.height();
    // A much larger font would need far more room; a fit at the same width does not look.
    QFont font = box->font();
    font.setPointSize(40);
    box->setFont(font);
    row.resizeItem(300);
    // A refit to the same width keeps the earlier height, so no new measuring took place.
    QCOMPARE(row.height(), height);
    // A new width is a real refit and lays the text out again.
    row.resizeItem(280);
    // A new width lays the text out again with the 40-point font, so the row grows.
    QVERIFY(row.height() > height);
}

QTEST_MAIN(TestChatBubble)
#include "tst_chatbubble.moc"
