// The chat panel against the loopback class server: rows with time lines, the own echo, the row
// limit, unread marks, conversations, clearing, the input keys and the word filter, and muting.
#include "chatpanelrig.h"
#include "logcapture.h"

#include "chat/chatclient.h"
#include "chat/sensitivewords.h"
#include "utils/globalvalues.h"

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
// Builds a class-wide message from `from` to the class id C100, with its send and receive times
// both set to `received`, so a test decides exactly which time the panel compares when it places
// time lines.
ChatMessage classMessage(const QString &from, const QString &text, const QDateTime &received)
{
    ChatMessage m;
    m.setCmType(ChatMessage::Class);
    m.setFromId(from);
    m.setToId(QStringLiteral("C100"));
    m.setSendTime(received);
    m.setRecvTime(received);
    m.setContent(text);
    return m;
}
// Base time for the hand-built messages: a test adds seconds to it, so an offset of 60 gives
// 09:01:00 and a time line shown as "[09:01]".
const QDateTime kNine = QDateTime(QDate(2026, 3, 2), QTime(9, 0, 0));
} // namespace

class TestChatView : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void peerMessagesBecomeRows();
    void ownMessageShownOnceAndSent();
    void htmlMessageShowsAsText();
    void timeLines_data();
    void timeLines();
    void listKeepsItsRows();
    void unreadMarks();
    void personalConversationAndHistory();
    void wordFilter_data();
    void wordFilter();
    void wordListForm();
    void unreadableWordList();
    void keysOfTheInputBox();
    void clearingEmptiesTheListAndPictureFolder();
    void classMuteAndSingleMute();
    void ownInputLockAndAssistantNotices();
    void strangerMessagesAreIgnored();
    void burstBuildsTheSameRows();
    void incomingMutes_data();
    void incomingMutes();
    void assistantNotices_data();
    void assistantNotices();
    void lateJoiners_data();
    void lateJoiners();

private:
    // Built anew in init() and dropped in cleanup(), so each test function and each data row gets
    // its own panel, loopback link and peer with nothing left over from the one before.
    std::unique_ptr<ChatPanelRig> rig;
    // Working directory at the start of each test: the clearing test moves into a temporary folder
    // and comes back to it, and the word-list test builds a missing file path from it.
    QString home;
};

void TestChatView::init()
{
    home = QDir::currentPath();
    // These lists are globals shared by every panel and outlive the rig, so they are emptied here
    // or one test's mutes and pictures would leak into the next.
    g_noTalkUserList.clear();
    g_chatPictureList.clear();
    rig = std::make_unique<ChatPanelRig>();
    QVERIFY(rig->start());
}

void TestChatView::cleanup()
{
    rig.reset();
}

void TestChatView::peerMessagesBecomeRows()
{
    QVERIFY(rig->studentSays("s1", "老师好"));
    QVERIFY(rig->studentSays("s2", "hello"));
    // Two messages give three rows because the first one brings a time line above it.
    QTRY_COMPARE(rig->list()->count(), 3);
    const QStringList rows = rig->rows();
    // The time line is shown as bracketed "hh:mm" with no date or seconds.
    QVERIFY(QRegularExpression("^\\[\\d\\d:\\d\\d\\]$").match(rows.at(0)).hasMatch());
    QCOMPARE(rows.mid(1), QStringList({"老师好", "hello"}));
    auto *row = qobject_cast<ChatItemWidget *>(rig->list()->itemWidget(rig->list()->item(1)));
    QCOMPARE(row->dialogType(), ChatItemWidget::OtherText);
    QCOMPARE(row->findChild<QTextEdit *>("chatNameLine")->toPlainText(), QString("张三"));
    // The list item is sized to the bubble widget's real height, so a bubble is neither clipped
    // nor padded.
    QCOMPARE(rig->list()->item(1)->sizeHint().height(), row->height());
    // The current row follows the newest message, index 2 here.
    QCOMPARE(rig->list()->currentRow(), 2);
}

void TestChatView::ownMessageShownOnceAndSent()
{
    // Leading and trailing white space, line breaks included, is trimmed before sending, so the
    // row and the sent content are both the bare text.
    rig->input()->setPlainText("  大家好\n ");
    QTest::keyClick(rig->input(), Qt::Key_Return);
    // The input is emptied and the own row is added at once, without waiting for the link.
    QCOMPARE(rig->input()->toPlainText(), QString());
    QCOMPARE(rig->rows().mid(1), QStringList({"大家好"}));
    QVERIFY(rig->link.waitForForwards(1));
    const QList<ChatMessage> sent = rig->sentMessages();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).getCmType(), int(ChatMessage::Class));
    QCOMPARE(sent.at(0).getFromId(), QString("t1"));
    QCOMPARE(sent.at(0).getToId(), QString("C100"));
    QCOMPARE(sent.at(0).getContent(), QString("大家好"));
    // The first forward field is "0" for a class message, with the class id after it; a personal
    // message uses "1" and the student's id instead.
    QCOMPARE(rig->link.forwards().at(0).mid(0, 2), QStringList({"0", "C100"}));
    auto *row = qobject_cast<ChatItemWidget *>(rig->list()->itemWidget(rig->list()->item(1)));
    QCOMPARE(row->dialogType(), ChatItemWidget::SelfText);

    // The server's echo of it is not shown again; a student's line after it is.
    QString echo;
    // The echo is the sent message itself, serialized again and sent back as a line of type 11, so
    // it carries the teacher's own id as sender.
    QVERIFY(TSProtocolAnalysis::sendChatMessage(sent.at(0), echo));
    QVERIFY(rig->link.peer.sendLine({"11", "0", echo}));
    QVERIFY(rig->studentSays("s1", "收到"));
    // The student's line arrives after the echo, so once it shows, the echo has been handled and
    // left no second row.
    QTRY_COMPARE(rig->rows().mid(1), QStringList({"大家好", "收到"}));
}

void TestChatView::htmlMessageShowsAsText()
{
    // The file URL and the table would render as markup; comparing the row with the raw string
    // shows no markup was read.
    const QString html = "<img src=\"file:///etc/hosts\"><table><tr><td>x</td></tr></table>";
    QVERIFY(rig->studentSays("s1", html));
    QTRY_COMPARE(rig->list()->count(), 2);
    QCOMPARE(rig->rows().at(1), html);
}

void TestChatView::timeLines_data()
{
    // A message whose time is 60 seconds or more after the last time line gets a new line; 59
    // seconds stays under the old one; a time earlier than the last one also gets its own line
    // (119 after 120).
    QTest::addColumn<QList<int>>("offsets"); // receive times, seconds after 09:00
    QTest::addColumn<QStringList>("rows");
    QTest::newRow("59 s apart: one line") << QList<int>{0, 59} << QStringList{"[09:00]", "a", "b"};
    QTest::newRow("60 s apart: two lines")
        << QList<int>{0, 60} << QStringList{"[09:00]", "a", "[09:01]", "b"};
    QTest::newRow("an earlier time has its own line")
        << QList<int>{120, 119} << QStringList{"[09:02]", "a", "[09:01]", "b"};
}

void TestChatView::timeLines()
{
    QFETCH(QList<int>, offsets);
    const QString texts = "abcdef";
    // Message i carries letter i of "abcdef", so the expected rows can spell out the order the
    // messages were added in.
    for (int i = 0; i < offsets.size(); ++i)
        rig->panel->addSchoolClassMessage(
            classMessage("s1", texts.mid(i, 1), kNine.addSecs(offsets.at(i))));
    QTEST(rig->rows(), "rows");

    // After clearing, the next message always has a line.
    QTest::mouseClick(rig->button("chatClearButton"), Qt::LeftButton);
    QCOMPARE(rig->list()->count(), 0);
    // The same time as the last message still gets a line here, so clearing also drops the
    // remembered time of the last line.
    rig->panel->addSchoolClassMessage(classMessage("s1", "z", kNine.addSecs(offsets.last())));
    QCOMPARE(rig->rows().size(), 2);
    QVERIFY(rig->rows().at(0).startsWith("["));
}

void TestChatView::listKeepsItsRows()
{
    // 1 time line + 48 messages: 49 rows.
    for (int i = 0; i < 48; ++i)
        rig->panel->addSchoolClassMessage(classMessage("s1", QString::number(i), kNine.addSecs(i)));
    // One time line plus 48 messages, 49 rows in all, fills the list exactly.
    QCOMPARE(rig->list()->count(), ChatView::rowLimit);
    // One more: the oldest row is a time line, so it leaves with the row under it.
    rig->panel->addSchoolClassMessage(classMessage("s1", "48", kNine.addSecs(48)));
    // The 50th row pushes out the oldest row; because that row is the time line, the message "0"
    // under it goes too, leaving 48 rows with "1" on top.
    QCOMPARE(rig->list()->count(), 48);
    QCOMPARE(rig->rows().first(), QString("1"));
    rig->panel->addSchoolClassMessage(classMessage("s1", "49", kNine.addSecs(49)));
    QCOMPARE(rig->list()->count(), 49);
    // Full, no time line: adding one removes the oldest.
    rig->panel->addSchoolClassMessage(classMessage("s1", "50", kNine.addSecs(50)));
    // With "1" as the oldest row, one row comes in and one goes out, so the count stays at 49 and
    // "2" is on top.
    QCOMPARE(rig->list()->count(), 49);
    QCOMPARE(rig->rows().first(), QString("2"));
    QCOMPARE(rig->rows().last(), QString("50"));
    // A message bringing its own time line to a full list: still no more rows than the limit.
    rig->panel->addSchoolClassMessage(classMessage("s1", "51", kNine.addSecs(200)));
    // 200 seconds after 09:00 is 09:03:20, past the 60-second gap, so "51" brings a new "[09:03]"
    // line: two rows come in, two go out, and the count stays at the limit.
    QCOMPARE(rig->list()->count(), 49);
    QCOMPARE(rig->rows().mid(47), QStringList({"[09:03]", "51"}));
    // Through the real link as well.
    for (int i = 0; i < 30; ++i)
        QVERIFY(rig->studentSays("s2", "n" + QString::number(i)));
    QTRY_COMPARE(rig->rows().last(), QString("n29"));
    // Thirty lines through the link, each shown from the event loop, still leave exactly the
    // limit.
    QCOMPARE(rig->list()->count(), ChatView::rowLimit);
    // The rows that left took their widgets with them.
    QCOMPARE(rig->list()->viewport()->findChildren<ChatItemWidget *>().size(), ChatView::rowLimit);
}

void TestChatView::unreadMarks()
{
    // Each signal carries a conversation id and whether that conversation now has unread lines.
    QSignalSpy tips(rig->panel, &ChatView::signalUserChatTip);
    // Tab 0 (the class list) shows: a class message is shown and marked unread.
    rig->panel->addSchoolClassMessage(classMessage("s1", "a", kNine));
    QCOMPARE(rig->list()->count(), 2);
    QCOMPARE(rig->panel->unreadCount("C100"), 1);
    QCOMPARE(tips.takeFirst(), QVariantList({"C100", true}));
    // Selecting the chat tab clears it; while it shows, nothing is marked.
    rig->panel->onUserWidgetChange(1);
    // Selecting tab 1 clears the class's unread count and sends a tip with false.
    QCOMPARE(rig->panel->unreadCount("C100"), 0);
    QCOMPARE(tips.takeFirst(), QVariantList({"C100", false}));
    rig->panel->addSchoolClassMessage(classMessage("s1", "b", kNine.addSecs(1)));
    QCOMPARE(rig->panel->unreadCount("C100"), 0);
    QCOMPARE(tips.count(), 0);
    // A student's personal message adds no row and marks only that student.
    ChatMessage personal = classMessage("s2", "私聊", kNine.addSecs(2));
    personal.setCmType(ChatMessage::Personal);
    personal.setToId("t1");
    rig->panel->addPersonalMessage(personal);
    // The time line and the two class lines; the personal message added no row to the class list.
    QCOMPARE(rig->list()->count(), 3);
    QCOMPARE(rig->panel->unreadCount("s2"), 1);
    QCOMPARE(rig->panel->unreadCount("C100"), 0);
    QCOMPARE(tips.takeFirst(), QVariantList({"s2", true}));
    // Back on another tab, each class message counts.
    rig->panel->onUserWidgetChange(0);
    QVERIFY(rig->studentSays("s1", "c"));
    QVERIFY(rig->studentSays("s1", "d"));
    // The count started again from zero when the chat tab showed, so the two new lines make 2.
    QTRY_COMPARE(rig->panel->unreadCount("C100"), 2);
}

void TestChatView::personalConversationAndHistory()
{
    UserInfo student("s1", "张三", "1");
    rig->panel->addChatListWidget(student);
    // Adding the panel's own user and adding the same student twice each leave one entry, and the
    // duplicate is logged.
    rig->panel->addChatListWidget(UserInfo("t1", "王老师", "0")); // the user: not added
    LogCapture log;
    rig->panel->addChatListWidget(student);
    QVERIFY(log.anyContains("ChatView::addChatListWidget existed id:"));
    auto *selector = rig->panel->findChild<QComboBox *>("chatTargetSelector");
    // The entry for everyone plus the one student.
    QCOMPARE(selector->count(), 2);
    QCOMPARE(selector->itemText(0), QString("所有人"));

    // A line addressed to t1 alone is kept for s1's conversation: it adds no row to the class list
    // and only raises s1's unread count.
    QVERIFY(rig->studentSays("s1", "悄悄话", 0, "t1"));
    QTRY_COMPARE(rig->panel->unreadCount("s1"), 1);
    QCOMPARE(rig->list()->count(), 0);

    rig->panel->onUserWidgetChange(1); // the chat tab shows
    QSignalSpy change(rig->panel, &ChatView::signalUserWidgetChange);
    // Switching to a student's conversation emits signalUserWidgetChange once, clears its unread
    // count and rebuilds the list from the stored history, time line included.
    rig->panel->onChatListWidgetChange("s1");
    QCOMPARE(change.count(), 1);
    QCOMPARE(rig->panel->currentConversation(), QString("s1"));
    QCOMPARE(rig->panel->unreadCount("s1"), 0);
    QCOMPARE(rig->rows().mid(1), QStringList({"悄悄话"})); // shown again from the history

    // Sending in a personal conversation goes to that student.
    rig->input()->setPlainText("回复");
    // The keypad Enter key sends just as Return does.
    QTest::keyClick(rig->input(), Qt::Key_Enter);
    QVERIFY(rig->link.waitForForwards(1));
    // In a personal conversation the forward starts with "1" and the student's id.
    QCOMPARE(rig->link.forwards().at(0).mid(0, 2), QStringList({"1", "s1"}));
    QCOMPARE(rig->sentMessages().at(0).getCmType(), int(ChatMessage::Personal));

    rig->panel->delChatListWidget("s1");
    QCOMPARE(selector->count(), 1);
    // Removing the open conversation drops its selector entry and falls back to the class
    // conversation.
    QCOMPARE(rig->panel->currentConversation(), QString("C100"));
    // An unknown id changes nothing and is only logged.
    rig->panel->delChatListWidget("s9");
    QVERIFY(log.anyContains("ChatView::delChatListWidget chatListMap not exist id"));
}

void TestChatView::wordFilter_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("sent");
    // Rows check that a match may sit inside a longer word, that letter case must match, that a
    // listed entry may contain a space, and that only part of such an entry is not a match.
    QTest::newRow("clean") << "今天的作业是第三页" << true;
    QTest::newRow("first word of the list") << "你个傻逼" << false;
    QTest::newRow("inside a longer word") << "what the fuckery" << false;
    QTest::newRow("other letter case") << "FUCK" << true;
    QTest::newRow("word with a space") << "oh go to hell now" << false;
    QTest::newRow("part of that word only") << "go to the hall" << true;
    QTest::newRow("last word") << "motherfucker!" << false;
}

void TestChatView::wordFilter()
{
    QFETCH(QString, text);
    QFETCH(bool, sent);
    QSignalSpy tip(rig->panel, &ChatView::showMessageTip);
    rig->input()->setPlainText(text);
    QTest::keyClick(rig->input(), Qt::Key_Return);
    // The input is emptied whether or not the text was refused.
    QCOMPARE(rig->input()->toPlainText(), QString()); // cleared either way
    if (sent) {
        QVERIFY(rig->link.waitForForwards(1));
        QCOMPARE(rig->sentMessages().at(0).getContent(), text);
        QCOMPARE(tip.count(), 0);
    } else {
        QCOMPARE(tip.count(), 1);
        // The refusal tip carries its text and the unsigned value 5.
        QCOMPARE(tip.at(0), QVariantList({"消息包含敏感词", 5u}));
        QVERIFY(rig->link.quietAfter(0));
        // A refused text adds no row, not even a time line.
        QCOMPARE(rig->list()->count(), 0);
    }
}

void TestChatView::wordListForm()
{
    QFile file(SensitiveWords::resourcePath);
    QVERIFY(file.open(QIODevice::ReadOnly));
    const QByteArray content = file.readAll();
    // The list starts with a UTF-8 byte order mark and "|", and it ends with "|", all on one line.
    QVERIFY(content.startsWith("\xEF\xBB\xBF|"));
    QVERIFY(content.endsWith("|"));
    QVERIFY(!content.contains('\n'));
    const QStringList fields = SensitiveWords::splitList(content);
    // The leading and trailing "|" leave an empty field at each end, so splitList gives these
    // fields with the byte order mark already gone.
    QCOMPARE(fields.first(), QString()); // before the first "|"
    QCOMPARE(fields.last(), QString());
    QCOMPARE(fields.mid(1, fields.size() - 2).count(QString()), 1); // one empty field
    // At least one listed entry has a space in it, the case the filter test covers.
    QVERIFY(std::any_of(fields.begin(), fields.end(),
                        [](const QString &w) { return w.contains(' '); }));
    // The empty field matches nothing.
    QCOMPARE(SensitiveWords::firstWordIn("harmless", fields), QString());
    // Matching is by substring: any text containing the first entry, even with a letter before it,
    // returns that entry.
    QCOMPARE(SensitiveWords::firstWordIn("x" + fields.at(1), fields), fields.at(1));
}

void TestChatView::unreadableWordList()
{
    // Pointing the panel at a missing word list makes loading fail on the next send.
    rig->panel->setWordListPath(home + "/no-such-list.txt");
    QString boxText;
    QTimer watcher;
    // The send opens a modal message box whose exec() blocks the key click below, so this timer
    // fires inside the box's own event loop, records its title and text, and clicks Ok.
    connect(&watcher, &QTimer::timeout, [&] {
        if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
            boxText = box->windowTitle() + "|" + box->text();
            box->button(QMessageBox::Ok)->click();
            watcher.stop();
        }
    });
    watcher.start(50);
    rig->input()->setPlainText("hello");
    QTest::keyClick(rig->input(), Qt::Key_Return);
    QCOMPARE(boxText, QString("警告|词库初始化失败"));
    // When the list cannot load, the text stays in the box and nothing is sent.
    QCOMPARE(rig->input()->toPlainText(), QString("hello")); // kept for another try
    QVERIFY(rig->link.quietAfter(0));
}

void TestChatView::keysOfTheInputBox()
{
    // Only white space: cleared, nothing sent.
    rig->input()->setPlainText(" \n  \n");
    QTest::keyClick(rig->input(), Qt::Key_Return);
    // A text of only white space is emptied and not sent; the later check that no forward arrived
    // covers this too.
    QCOMPARE(rig->input()->toPlainText(), QString());
    // Ctrl+Enter breaks the line; the break stays, the ends are trimmed.
    QTest::keyClicks(rig->input(), " one");
    // Ctrl+Return inserts a line break instead of sending.
    QTest::keyClick(rig->input(), Qt::Key_Return, Qt::ControlModifier);
    QTest::keyClicks(rig->input(), "two ");
    QCOMPARE(rig->input()->toPlainText(), QString(" one\ntwo "));
    QVERIFY(rig->link.quietAfter(0, 100));
    QTest::keyClick(rig->input(), Qt::Key_Enter);
    QVERIFY(rig->link.waitForForwards(1));
    // Only the two ends are trimmed: " one\ntwo " leaves "one\ntwo", and the break inside stays.
    QCOMPARE(rig->sentMessages().at(0).getContent(), QString("one\ntwo"));
    // While sending is disabled, Enter sends nothing.
    rig->input()->setPlainText("blocked");
    // With the send button disabled, Enter sends nothing and the text is kept, so the key follows
    // the button's state.
    rig->sendButton()->setEnabled(false);
    QTest::keyClick(rig->input(), Qt::Key_Return);
    QVERIFY(rig->link.quietAfter(1));
    QCOMPARE(rig->input()->toPlainText(), QString("blocked"));
}

void TestChatView::clearingEmptiesTheListAndPictureFolder()
{
    QTemporaryDir work;
    QTemporaryDir outside;
    // The panel clears a "picture" folder relative to the working directory, so the test moves
    // into an empty temporary folder first; "outside" holds link targets that must survive.
    QVERIFY(QDir::setCurrent(work.path()));
    QDir().mkpath("picture/sub");
    auto touch = [](const QString &path) {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write("x") == 1;
    };
    QVERIFY(touch("picture/a.png"));
    QVERIFY(touch("picture/.hidden"));
    QVERIFY(touch("picture/sub/b.jpg"));
    QVERIFY(touch(outside.filePath("keep.png")));
    QVERIFY(QFile::link(outside.path(), "picture/linkdir"));
    QVERIFY(QFile::link(outside.filePath("keep.png"), "picture/linkfile.png"));

    QVERIFY(rig->studentSays("s1", "a"));
    QTRY_COMPARE(rig->list()->count(), 2);
    g_chatPictureList = {{"p.png", "s1"}};
    QTest::mouseClick(rig->button("chatClearButton"), Qt::LeftButton);
    QCOMPARE(rig->list()->count(), 0);
    QVERIFY(rig->list()->viewport()->findChildren<ChatItemWidget *>().isEmpty());
    QVERIFY(g_chatPictureList.isEmpty());
    // Clearing also empties the global picture list and the class history kept by the chat client.
    QVERIFY(rig->panel->chatClient()->getChatMessage("C100").isEmpty());

    QVERIFY(!QFile::exists("picture/a.png"));
    QVERIFY(!QFile::exists("picture/.hidden"));
    QVERIFY(!QFile::exists("picture/sub/b.jpg"));
    // Files are removed in subfolders and hidden ones too, but the folders themselves stay.
    QVERIFY(QDir("picture/sub").exists()); // folders stay
    QVERIFY(!QFileInfo("picture/linkfile.png").isSymLink()); // the link went, not its target
    QVERIFY(QFile::exists(outside.filePath("keep.png")));
    // The link to a folder is left in place and not followed, which is why keep.png in the outside
    // folder still exists.
    QVERIFY(QFileInfo("picture/linkdir").isSymLink()); // never entered
    // Back to the starting folder before the temporary folders go out of scope, so neither is the
    // working directory when it is removed.
    QVERIFY(QDir::setCurrent(home));
}

void TestChatView::classMuteAndSingleMute()
{
    QSignalSpy allClass(rig->panel, &ChatView::sendNoTalkAllClassMessage);
    QPushButton *mute = rig->button("chatNoTalkButton");
    QVERIFY(mute->isVisibleTo(rig->panel));
    // On this rig's lecturer client the mute button shows and the picture button does not.
    QVERIFY(!rig->button("chatPictureButton")->isVisibleTo(rig->panel)); // the lecturer's side
    QTest::mouseClick(mute, Qt::LeftButton);
    QVERIFY(mute->isChecked());
    QCOMPARE(mute->toolTip(), QString("解除禁言"));
    QStringList muted = g_noTalkUserList;
    muted.sort();
    // Class muting puts each student in the global list and marks each one muted in the user hash,
    // but never the lecturer t1.
    QCOMPARE(muted, QStringList({"s1", "s2"})); // never the lecturer
    UserInfo s1;
    QVERIFY(g_userInfoHash.selectUserInfo("s1", s1));
    QVERIFY(s1.getMuted());
    QCOMPARE(allClass.count(), 1);
    QVERIFY(rig->link.waitForForwards(1));
    QCOMPARE(rig->sentMessages().at(0).getCmType(), int(ChatMessage::MuteOn));
    // One MuteOn packet addressed to "all" covers the class, and sendNoTalkAllClassMessage fires
    // once.
    QCOMPARE(rig->sentMessages().at(0).getToId(), QString("all"));

    // A late joiner is told again.
    rig->panel->sendLateState("s2");
    QVERIFY(rig->link.waitForForwards(2));
    QCOMPARE(rig->link.forwards().at(1).mid(0, 2), QStringList({"1", "s2"}));
    // The lecturer gets nothing: the next forward, number 3, is the unmute, so this call sent no
    // packet.
    rig->panel->sendLateState("t1"); // never the lecturer

    // Unmuting the class empties the list.
    QTest::mouseClick(mute, Qt::LeftButton);
    QVERIFY(g_noTalkUserList.isEmpty());
    QVERIFY(rig->link.waitForForwards(3));
    QCOMPARE(rig->sentMessages().at(2).getCmType(), int(ChatMessage::MuteOff));

    // A single mute marks that student's rows.
    rig->panel->addSchoolClassMessage(classMessage("s1", "a", kNine));
    rig->panel->slotBoolLuck("s1", true);
    rig->panel->slotBoolLuck("s1", true);
    // Each single mute adds one entry, duplicates included, and each unmute removes one
    // occurrence.
    QCOMPARE(g_noTalkUserList, QStringList({"s1", "s1"}));
    rig->panel->slotBoolLuck("s1", false);
    QCOMPARE(g_noTalkUserList, QStringList({"s1"}));
    QVERIFY(rig->link.waitForForwards(6));
    // Three calls made three more forwards, six in all, and none after, so each call sends exactly
    // one packet.
    QVERIFY(rig->link.quietAfter(6));
}

void TestChatView::ownInputLockAndAssistantNotices()
{
    QSignalSpy tips(rig->panel, &ChatView::showMessageTip);
    // Type "5" marks an assistant, a user allowed to mute.
    ChatPanelRig::addUser("t9", "助教", "5"); // an assistant may mute
    ChatMessage mute;
    mute.setCmType(ChatMessage::MuteOn);
    mute.setFromId("t9");
    mute.setToId("s5");
    // A mute for someone else leaves this client's input enabled.
    rig->panel->addNoTalkMessage(mute); // another user: nothing
    QVERIFY(rig->input()->isEnabled());
    mute.setToId("t1");
    rig->panel->addNoTalkMessage(mute);
    QVERIFY(!rig->input()->isEnabled());
    QVERIFY(!rig->sendButton()->isEnabled());
    // A mute aimed at this user disables the input and send button and puts the notice text in the
    // input.
    QCOMPARE(rig->input()->toPlainText(), QString("您已被禁言！"));
    rig->panel->resetChatTextEdit();
    QVERIFY(rig->input()->isEnabled());
    QCOMPARE(rig->input()->toPlainText(), QString());

    QSignalSpy allClass(rig->panel, &ChatView::sendNoTalkAllClassMessage);
    // The argument is split on "$": four parts with "1" first mute the class, while any other
    // first part unmutes it (the data rows also use "x$$$").
    rig->panel->slotClassQuit("1$a$b$c");
    QCOMPARE(tips.takeFirst(), QVariantList({"助教已全员禁言!", 5u}));
    QCOMPARE(allClass.count(), 1); // once, though the button toggled too
    QVERIFY(rig->button("chatNoTalkButton")->isChecked());
    rig->panel->slotClassQuit("0$a$b$c");
    QCOMPARE(tips.takeFirst(), QVariantList({"助教已解除全班禁言!", 5u}));
    QCOMPARE(allClass.count(), 2);
    LogCapture log;
    rig->panel->slotClassQuit("1$a");
    // Fewer than four parts are only logged, and nothing is toggled or sent.
    QVERIFY(log.anyContains("data is error!"));
    QCOMPARE(allClass.count(), 2);

    // The assistant's clearing keeps a lecturer's rows.
    rig->panel->addSchoolClassMessage(classMessage("s1", "a", kNine));
    rig->panel->slotClassClearScreen();
    QCOMPARE(tips.takeFirst(), QVariantList({"助教已清除学生谈论区内容!", 5u}));
    // On this client the assistant's clearing only shows the tip: the time line and the row both
    // stay.
    QCOMPARE(rig->list()->count(), 2);
}

void TestChatView::strangerMessagesAreIgnored()
{
    QSignalSpy tips(rig->panel, &ChatView::signalUserChatTip);
    QVERIFY(rig->studentSays("x9", "who am I"));
    QVERIFY(rig->studentSays("s1", "marker"));
    QTRY_COMPARE(rig->list()->count(), 2);
    QCOMPARE(rig->rows().at(1), QString("marker"));
    // The stranger x9, unknown to the user hash, gets no row and no unread tip; only s1's line
    // counts.
    QCOMPARE(tips.count(), 1);
}

void TestChatView::burstBuildsTheSameRows()
{
    // A burst from the link is shown in one go; the list must end as if the lines had been
    // shown one by one: time lines (gaps of 59 and 61 s, earlier times), trimming in pairs,
    // unread marks, senders outside the class.
    ChatView reference;
    // The reference panel gets the same size, so both build rows under the same conditions.
    reference.resize(rig->panel->size());
    auto rowsOf = [](ChatView *view) {
        QStringList out;
        auto *list = view->findChild<QListWidget *>("chatMessageList");
        for (int i = 0; i < list->count(); ++i) {
            auto *row = qobject_cast<ChatItemWidget *>(list->itemWidget(list->item(i)));
            const QString text = row->findChild<QTextEdit *>("chatMessageBox")->toPlainText();
            // Time lines are bracketed, as rig->rows() shows them, so the two panels' row lists
            // compare directly.
            out << (row->dialogType() == ChatItemWidget::TimeLine ? "[" + text + "]" : text);
        }
        return out;
    };
    // Rows already on both lists before the burst.
    for (int i = 0; i < 7; ++i) {
        const ChatMessage m = classMessage("s2", QString("before %1").arg(i), kNine.addSecs(i * 70));
        rig->panel->addSchoolClassMessage(m);
        reference.addSchoolClassMessage(m);
    }
    QDateTime at = kNine.addSecs(3600);
    QList<ChatMessage> burst;
    for (int i = 0; i < 140; ++i) {
        // Starting at 10:00:00, step i adds 61 s when i is a multiple of 3, 59 s otherwise, and
        // goes back 200 s when i % 7 == 3, so gaps both under and over 60 s and earlier times all
        // occur.
        at = at.addSecs(i % 7 == 3 ? -200 : (i % 3 == 0 ? 61 : 59));
        // Every i with i % 11 == 5 (5, 16, …, 137) is the stranger x9: 13 of the 140 lines.
        burst << classMessage(i % 11 == 5 ? "x9" : (i % 2 ? "s1" : "s2"), QString::number(i), at);
    }
    QSignalSpy marks(rig->panel, &ChatView::signalUserChatTip);
    for (const ChatMessage &m : burst)
        emit rig->panel->chatClient()->addSchoolClassMessage(m);
    // Each of the seven earlier messages came 70 s after the last, so each has its own time line:
    // 7 × 2 = 14 rows, unchanged until the queued burst is handled.
    QCOMPARE(rig->list()->count(), 14); // nothing built before the event loop turns
    for (const ChatMessage &m : burst)
        reference.addSchoolClassMessage(m);
    QTRY_COMPARE(rowsOf(rig->panel), rowsOf(&reference));
    // Because trimming can remove a time line together with its message, the list may end one
    // short of the limit.
    QVERIFY(rig->list()->count() <= ChatView::rowLimit);
    QVERIFY(rig->list()->count() >= ChatView::rowLimit - 1);
    QCOMPARE(rig->panel->unreadCount("C100"), reference.unreadCount("C100"));
    // The panel is on tab 0, so each of the 127 shown lines emits one mark.
    QCOMPARE(marks.count(), 140 - 13); // one per shown line: the stranger's lines count nowhere
    // A line after the burst continues from the burst's last time.
    const ChatMessage after = classMessage("s1", "after", at.addSecs(30));
    // Matching the reference here shows that the batched path also updates the remembered time of
    // the last line.
    rig->panel->addSchoolClassMessage(after);
    reference.addSchoolClassMessage(after);
    QCOMPARE(rowsOf(rig->panel), rowsOf(&reference));
}

void TestChatView::incomingMutes_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("locks");
    // With g_lectId set to L1, t1 is not the lecturer: only the lecturer or an assistant muting t1
    // itself locks the input; a student, a stranger, another target or "all" do not.
    QTest::newRow("the lecturer to me") << "L1" << "t1" << true;
    QTest::newRow("the assistant to me") << "z5" << "t1" << true;
    QTest::newRow("a student to me") << "s1" << "t1" << false;
    QTest::newRow("a stranger to me") << "x9" << "t1" << false;
    QTest::newRow("the lecturer to another") << "L1" << "s2" << false;
    QTest::newRow("the lecturer to the class") << "L1" << "all" << false;
}

void TestChatView::incomingMutes()
{
    QFETCH(QString, from);
    QFETCH(bool, locks);
    QFETCH(QString, to);
    // This client is not the lecturer here: the lecturer is L1, z5 an assistant.
    g_lectId = QStringLiteral("L1");
    ChatPanelRig::addUser("L1", "李老师", "0");
    ChatPanelRig::addUser("z5", "助教", "5");
    // Waiting for the client's own signal shows that the packet was handled even when the panel
    // does not change.
    QSignalSpy notices(rig->panel->chatClient(), &ChatClient::addNoTalkMessage);
    QVERIFY(rig->studentSays(from, "mute", ChatMessage::MuteOn, to));
    QVERIFY(notices.wait(3000));
    QCOMPARE(!rig->input()->isEnabled(), locks);
    QCOMPARE(!rig->sendButton()->isEnabled(), locks);
    if (!locks)
        return;
    QCOMPARE(rig->input()->toPlainText(), QString("您已被禁言！"));
    // Only someone who may mute lifts it again.
    QVERIFY(rig->studentSays("s1", "free", ChatMessage::MuteOff, "t1"));
    QVERIFY(notices.wait(3000));
    QVERIFY(!rig->input()->isEnabled());
    QVERIFY(rig->studentSays(from, "free", ChatMessage::MuteOff, "t1"));
    QVERIFY(notices.wait(3000));
    QVERIFY(rig->input()->isEnabled());
    QCOMPARE(rig->input()->toPlainText(), QString());
}

void TestChatView::assistantNotices_data()
{
    QTest::addColumn<QString>("command");
    QTest::addColumn<QString>("argument");
    QTest::addColumn<int>("userType");
    QTest::addColumn<QString>("tip");
    QTest::addColumn<int>("classKind"); // of the one class-wide packet; -1 none
    QTest::addColumn<bool>("rowsKept");
    // Command "1" carries a mute notice and reaches slotClassQuit; command "3" is a clearing
    // notice and reaches slotClassClearScreen.
    const QString cleared = QStringLiteral("助教已清除学生谈论区内容!");
    QTest::newRow("mute, four parts") << "1" << "1$a$b$c" << 0 << "助教已全员禁言!"
                                      << int(ChatMessage::MuteOn) << true;
    QTest::newRow("unmute, first part 0") << "1" << "0$a$b$c" << 0 << "助教已解除全班禁言!"
                                          << int(ChatMessage::MuteOff) << true;
    QTest::newRow("unmute, any other first part") << "1" << "x$$$" << 0 << "助教已解除全班禁言!"
                                                  << int(ChatMessage::MuteOff) << true;
    QTest::newRow("two parts only log") << "1" << "1$a" << 0 << QString() << -1 << true;
    QTest::newRow("clearing on a type-1 client") << "3" << "" << 1 << cleared << -1 << false;
    QTest::newRow("clearing on a lecturer's client") << "3" << "" << 0 << cleared << -1 << true;
}

void TestChatView::assistantNotices()
{
    QFETCH(QString, argument);
    QFETCH(QString, tip);
    QFETCH(int, classKind);
    QFETCH(QString, command);
    QFETCH(bool, rowsKept);
    // The board's wiring of the assistant's notices.
    connect(g_socketClientManager, &SocketClientManager::signalClassQuit, rig->panel,
            &ChatView::slotClassQuit);
    connect(g_socketClientManager, &SocketClientManager::signalClassClearScreen, rig->panel,
            &ChatView::slotClassClearScreen);
    QVERIFY(rig->studentSays("s1", "before"));
    QTRY_COMPARE(rig->list()->count(), 2);
    // The single mute sends one packet; it is cleared from the peer so only the notice's packets
    // are counted below.
    rig->panel->slotBoolLuck("s2", true); // a single mute set before
    QVERIFY(rig->link.waitForForwards(1));
    rig->link.peer.clearReceived();
    QFETCH(int, userType);
    // Type 1 makes the clearing empty the list, while type 0 keeps the rows.
    g_userType = userType;

    QSignalSpy tips(rig->panel, &ChatView::showMessageTip);
    QSignalSpy studentList(rig->panel, &ChatView::sendNoTalkAllClassMessage);
    LogCapture log;
    // A line of type 29 from z5 carries the argument and the command.
    QVERIFY(rig->link.peer.sendLine({"29", "0", "z5", argument, command}));
    if (tip.isEmpty()) {
        QTRY_VERIFY(log.anyContains("data is error!"));
        QVERIFY(tips.isEmpty());
    } else {
        QTRY_COMPARE(tips.count(), 1);
        QCOMPARE(tips.first(), QVariantList({tip, 5u}));
    }
    if (classKind < 0) {
        QVERIFY(rig->link.quietAfter(0));
        QCOMPARE(studentList.count(), 0);
        QCOMPARE(g_noTalkUserList, QStringList{"s2"});
    } else {
        QVERIFY(rig->link.waitForForwards(1));
        // One packet for the whole class, not one for each student.
        QVERIFY(rig->link.quietAfter(1)); // one packet for the whole class
        QCOMPARE(rig->link.forwards().first().mid(0, 2), QStringList({"0", "C100"}));
        QCOMPARE(rig->sentMessages().first().getCmType(), classKind);
        QCOMPARE(rig->sentMessages().first().getToId(), QString("all"));
        QCOMPARE(studentList.count(), 1);
        const bool on = classKind == ChatMessage::MuteOn;
        QCOMPARE(rig->button("chatNoTalkButton")->isChecked(), on);
        // Muting adds every student once more; unmuting also lifts the single mute set before.
        if (on) {
            // s2 now has two entries, its single mute and the class mute, while s1 has one and t1
            // none; unmuting removes every entry, the earlier single mute included.
            QCOMPARE(g_noTalkUserList.count("s2"), 2);
            QCOMPARE(g_noTalkUserList.count("s1"), 1);
            QVERIFY(!g_noTalkUserList.contains("t1"));
        } else {
            QVERIFY(g_noTalkUserList.isEmpty());
        }
    }
    // Two rows are the time line and "before".
    QCOMPARE(rig->list()->count(), rowsKept ? 2 : 0);
}

void TestChatView::lateJoiners_data()
{
    QTest::addColumn<bool>("classMuted");
    QTest::addColumn<QString>("singly");
    QTest::addColumn<QString>("joiner");
    QTest::addColumn<bool>("told");
    // A joiner is told only when it is a student and either the class is muted or that same
    // student was muted singly; the lecturer, a stranger, or a student whose classmate alone is
    // muted are not told.
    QTest::newRow("class muted, a student joins") << true << "" << "s2" << true;
    QTest::newRow("muted singly, rejoins") << false << "s1" << "s1" << true;
    QTest::newRow("another muted singly") << false << "s1" << "s2" << false;
    QTest::newRow("nobody muted") << false << "" << "s2" << false;
    QTest::newRow("class muted, the lecturer joins") << true << "" << "t1" << false;
    QTest::newRow("lecturer muted singly, rejoins") << false << "t1" << "t1" << false;
    QTest::newRow("class muted, a stranger") << true << "" << "x9" << false;
}

void TestChatView::lateJoiners()
{
    QFETCH(QString, singly);
    QFETCH(QString, joiner);
    QFETCH(bool, told);
    QFETCH(bool, classMuted);
    if (classMuted)
        rig->panel->onChatNoTalkRadioButtonToggled(true);
    if (!singly.isEmpty())
        rig->panel->slotBoolLuck(singly, true);
    // The wait lets the mute packets go out before the peer is cleared, so only the late-joiner
    // packet is counted.
    QTest::qWait(200);
    rig->link.peer.clearReceived();
    rig->panel->sendLateState(joiner);
    if (!told) {
        QVERIFY(rig->link.quietAfter(0));
        return;
    }
    QVERIFY(rig->link.waitForForwards(1));
    QCOMPARE(rig->link.forwards().first().mid(0, 2), QStringList({"1", joiner}));
    QCOMPARE(rig->sentMessages().first().getCmType(), int(ChatMessage::MuteOn));
    QCOMPARE(rig->sentMessages().first().getToId(), joiner);
    UserInfo user;
    QVERIFY(g_userInfoHash.selectUserInfo(joiner, user));
    // Telling the joiner also marks that user muted in the user hash.
    QVERIFY(user.getMuted());
}

QTEST_MAIN(TestChatView)
#include "tst_chatview.moc"
