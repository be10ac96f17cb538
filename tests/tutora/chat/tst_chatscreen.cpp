// The chat panel on a real X screen with a window manager: lines from the class server show as
// rows, the teacher types into the input box with the real keyboard, Ctrl+Enter breaks the line
// and Enter sends it to the class server; a chat picture served by nginx is opened in the
// picture browser by a real double click, zoomed, turned, paged and panned by the pointer and
// closed by its own close button; the picture button's open-file dialog is answered by the
// keyboard and left by its Cancel button. The whole screen is kept as screenshots.
#include "../storage/networkfixture.h"
#include "chatpanelrig.h"
#include "nginxrunner.h"
#include "pointerinput.h"
#include "screencapture.h"
#include "windowmanager.h"

#include "chat/chatitemwidget.h"
#include "chat/picturebrowserwidget.h"
#include "window/titleview.h"

#include <QApplication>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

namespace {
QPoint centreOf(const QWidget *w)
{
    return w->mapToGlobal(w->rect().center());
}

// Runs fn inside the event loop of the modal dialog the next click opens: a test's own code is
// stuck under that dialog's exec() until it closes, so the dialog must be answered from there.
// A dialog still open after the time limit is rejected so the test fails instead of hanging.
// fn waits with the event loop running (xdotool), so the poll fires again inside it: those
// nested polls do nothing, or one of them would end the poll (and free fn's own closure) while
// fn still runs once its click had closed the dialog.
void whenDialogOpens(const std::function<void(QFileDialog *)> &fn, bool *answered, bool *forced)
{
    *answered = false;
    *forced = false;
    auto *poll = new QTimer;
    auto *waited = new QElapsedTimer;
    auto *inside = new bool(false);
    waited->start();
    QObject::connect(poll, &QTimer::timeout, [poll, waited, inside, fn, answered, forced] {
        if (*inside)
            return;
        auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
        if (dialog && dialog->isVisible() && !*answered) {
            *answered = true;
            *inside = true;
            fn(dialog);
            *inside = false;
        }
        if (waited->elapsed() > 30000 || (*answered && !QApplication::activeModalWidget())) {
            if (auto *left = qobject_cast<QFileDialog *>(QApplication::activeModalWidget())) {
                *forced = true;
                left->reject();
            }
            poll->stop();
            poll->deleteLater();
            delete waited;
            delete inside;
        }
    });
    poll->start(100);
}
} // namespace

class TestChatScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void typedLineIsSentAndShown();
    void pictureBrowserByPointer();
    void pictureButtonOpensTheFileDialog();

private:
    WindowManager windowManager;
    NginxRunner nginx;
    QThread *engine = nullptr;
    QTemporaryDir work;
    QString home;
};

void TestChatScreen::initTestCase()
{
    QVERIFY2(windowManager.start(), "openbox did not take charge of the screen");
    QVERIFY2(nginx.start(), qPrintable(nginx.errorString()));
    engine = NetworkFixture::startNetworkEngine();
    home = QDir::currentPath();
    QVERIFY(QDir::setCurrent(work.path()));
}

void TestChatScreen::cleanupTestCase()
{
    QDir::setCurrent(home);
    NetworkFixture::stopNetworkEngine(engine);
}

void TestChatScreen::typedLineIsSentAndShown()
{
    ChatPanelRig rig;
    rig.host.setWindowTitle(QStringLiteral("chat panel"));
    QVERIFY(rig.start(340, 620));
    rig.host.move(100, 60);
    rig.panel->onUserWidgetChange(1);

    QVERIFY(rig.studentSays("s1", "老师，第三题怎么做？"));
    QVERIFY(rig.studentSays("s2", "<b>not bold</b> & <i>not italic</i>"));
    QVERIFY(rig.studentSays("s1", "这是一条比较长的消息，用来看看气泡在面板里怎样换行显示，一共应该有好几行。"));
    QTRY_COMPARE(rig.list()->count(), 4);

    // The teacher clicks into the input box and types with the keyboard.
    QTextEdit *input = rig.input();
    const QPoint inside = input->mapToGlobal(input->rect().center());
    QVERIFY(PointerInput::clickAt(inside));
    QTRY_VERIFY(input->hasFocus());
    QVERIFY(PointerInput::xdotool({"type", "--delay", "30", "page three"}));
    QVERIFY(PointerInput::xdotool({"key", "ctrl+Return"}));
    QVERIFY(PointerInput::xdotool({"type", "--delay", "30", "see the board"}));
    QTRY_COMPARE(input->toPlainText(), QString("page three\nsee the board"));
    QCOMPARE(rig.link.peer.receivedOfType(11).size(), 0);
    QVERIFY(PointerInput::xdotool({"key", "Return"}));

    QVERIFY(rig.link.waitForForwards(1, 10000));
    const QList<ChatMessage> sent = rig.sentMessages();
    QCOMPARE(sent.size(), 1);
    QCOMPARE(sent.at(0).getContent(), QString("page three\nsee the board"));
    QCOMPARE(rig.link.forwards().at(0).mid(0, 2), QStringList({"0", "C100"}));
    QTRY_COMPARE(input->toPlainText(), QString());
    QCOMPARE(rig.rows().last(), QString("page three\nsee the board"));

    // A listed word typed the same way is refused and never leaves.
    QSignalSpy tip(rig.panel, &ChatView::showMessageTip);
    QVERIFY(PointerInput::xdotool({"type", "--delay", "30", "shithead"}));
    QVERIFY(PointerInput::xdotool({"key", "Return"}));
    QTRY_COMPARE(tip.count(), 1);
    QVERIFY(rig.link.quietAfter(1));

    // The screen: the teacher's own bubble is the blue one, inside the panel.
    const QImage shot = ScreenCapture::rootWindow(QStringLiteral("chatpanel.png"));
    QVERIFY(!shot.isNull());
    const QRect panel(rig.panel->mapToGlobal(QPoint(0, 0)), rig.panel->size());
    int blue = 0;
    for (int y = panel.top(); y < panel.bottom(); ++y)
        for (int x = panel.left(); x < panel.right(); ++x)
            blue += shot.pixel(x, y) == qRgb(0x00, 0x81, 0xff);
    QVERIFY2(blue > 500, qPrintable(QString::number(blue)));
}

void TestChatScreen::pictureBrowserByPointer()
{
    g_chatPictureList.clear();
    ChatPanelRig rig;
    QVERIFY(rig.start(340, 620));
    rig.host.move(40, 40);
    // A long name makes a saved file name too long for the courseware.
    ChatPanelRig::addUser("s4", "一个名字非常非常长的学生用来测试课件文件名的长度限制够长了吧", "1");
    QImage picture(900, 600, QImage::Format_RGB32);
    picture.fill(qRgb(250, 250, 250));
    for (int y = 0; y < 600; ++y)
        for (int x = 0; x < 900; ++x)
            if ((x / 100 + y / 100) % 2 == 0)
                picture.setPixel(x, y, x < 450 ? qRgb(220, 40, 40) : qRgb(40, 90, 220));
    QVERIFY(picture.save(nginx.wwwRoot() + "/board.png"));
    QVERIFY(rig.pictureNotice("s1$" + nginx.httpUrl("/board.png")));
    QVERIFY(rig.pictureNotice("s4$" + nginx.httpUrl("/board.png")));
    QTRY_COMPARE_WITH_TIMEOUT(g_chatPictureList.size(), 2, 10000);
    QTRY_COMPARE(rig.list()->count(), 2);
    rig.list()->scrollToTop();
    QTest::qWait(200);

    // A real double click on the first thumbnail opens the browser in the preview window.
    auto *row = qobject_cast<ChatItemWidget *>(rig.list()->itemWidget(rig.list()->item(0)));
    QLabel *thumb = row->findChild<QLabel *>("chatThumbnail");
    const QPoint at = centreOf(thumb);
    QVERIFY(PointerInput::xdotool({"mousemove", "--sync", QString::number(at.x()),
                                   QString::number(at.y()), "click", "--repeat", "2", "--delay",
                                   "80", "1"}));
    TitleView *preview = rig.panel->previewWindow();
    QTRY_VERIFY(preview->isVisible());
    QVERIFY(QTest::qWaitForWindowExposed(preview));
    PictureBrowserWidget *browser = rig.panel->pictureBrowser();
    QCOMPARE(browser->currentPath(), g_chatPictureList.at(0).first);
    QCOMPARE(preview->windowTitle(), QString("张三"));
    auto button = [&](const char *name) { return browser->findChild<QPushButton *>(name); };
    // The last tip shown: on a loaded machine a click may take longer than the tip's two
    // seconds on the screen, and each tip below differs from the one before it.
    auto tip = [&] { return browser->findChild<QLabel *>("pictureTipLabel")->text(); };

    QVERIFY(PointerInput::clickAt(centreOf(button("leftBtn"))));
    QTRY_COMPARE(tip(), QString("已经是第一张图片！"));
    QVERIFY(PointerInput::clickAt(centreOf(button("rightBtn"))));
    QTRY_COMPARE(browser->currentPath(), g_chatPictureList.at(1).first);
    QVERIFY(PointerInput::clickAt(centreOf(button("addToSubjectBtn"))));
    QTRY_COMPARE(tip(), QString("文件名太长"));
    QVERIFY(PointerInput::clickAt(centreOf(button("leftBtn"))));
    QTRY_COMPARE(browser->currentPath(), g_chatPictureList.at(0).first);

    // A quarter turn by the pointer is written into the saved file.
    QVERIFY(PointerInput::clickAt(centreOf(button("rotateBtn"))));
    QTRY_COMPARE(QImage(browser->currentPath()).size(), QSize(600, 900));

    // Enlarge by the pointer up to the limit.
    const QSize fitted = browser->currentSize();
    for (int i = 0; i < 6; ++i)
        QVERIFY(PointerInput::clickAt(centreOf(button("zoomOutBtn"))));
    QTRY_COMPARE(browser->zoomLevel(), 9);
    QVERIFY(browser->currentSize().height() > 2 * fitted.height());
    QVERIFY(PointerInput::clickAt(centreOf(button("zoomOutBtn"))));
    QTRY_COMPARE(tip(), QString("已放至最大!"));
    QVERIFY(PointerInput::clickAt(centreOf(button("zoomInBtn"))));
    QTRY_COMPARE(browser->zoomLevel(), 8);

    // Dragging: a move of 5 pixels does not pan; a longer one does, and so does every later
    // small move of the same drag.
    auto *area = browser->findChild<QScrollArea *>("scrollArea");
    QScrollBar *bar = area->verticalScrollBar();
    QTRY_VERIFY(bar->maximum() > 100);
    const int start = bar->value();
    const QPoint grab = centreOf(area);
    QVERIFY(PointerInput::xdotool({"mousemove", "--sync", QString::number(grab.x()),
                                   QString::number(grab.y()), "mousedown", "1"}));
    QVERIFY(PointerInput::xdotool({"mousemove_relative", "--sync", "--", "0", "-2"}));
    QVERIFY(PointerInput::xdotool({"mousemove_relative", "--sync", "--", "0", "-5"}));
    QTest::qWait(150);
    QCOMPARE(bar->value(), start);
    QVERIFY(PointerInput::xdotool({"mousemove_relative", "--sync", "--", "0", "-40"}));
    QTRY_VERIFY(bar->value() > start + 30);
    const int panned = bar->value();
    QVERIFY(PointerInput::xdotool({"mousemove_relative", "--sync", "--", "0", "-3"}));
    QTRY_COMPARE(bar->value(), panned + 3);
    QVERIFY(PointerInput::xdotool({"mouseup", "1"}));

    const QImage shot = ScreenCapture::rootWindow(QStringLiteral("picturebrowser.png"));
    QVERIFY(!shot.isNull());
    // The picture's red squares fill the middle of the browser.
    const QPoint middle = centreOf(area);
    int red = 0;
    for (int y = middle.y() - 100; y < middle.y() + 100; y += 4)
        for (int x = middle.x() - 100; x < middle.x() + 100; x += 4)
            red += qRed(shot.pixel(x, y)) > 180 && qGreen(shot.pixel(x, y)) < 90;
    QVERIFY2(red > 200, qPrintable(QString::number(red)));

    // The preview window's own close button takes the teacher back to the panel.
    QPushButton *close = preview->findChild<QPushButton *>("exitButton");
    QVERIFY(close->isVisible());
    QVERIFY(PointerInput::clickAt(centreOf(close)));
    QTRY_VERIFY(!preview->isVisible());
}

void TestChatScreen::pictureButtonOpensTheFileDialog()
{
    ChatPanelRig rig;
    QVERIFY(rig.start(340, 620));
    // The picture button is for the users who are not on the lecturer's side.
    g_userType = 1;
    delete rig.panel;
    rig.panel = new ChatView(&rig.host);
    rig.host.layout()->addWidget(rig.panel);
    rig.host.move(60, 60);
    QPushButton *pictureButton = rig.button("chatPictureButton");
    QTRY_VERIFY(pictureButton->isVisible());

    QImage picture(48, 32, QImage::Format_RGB32);
    picture.fill(Qt::darkGreen);
    const QString path = work.filePath("chosen.png");
    QVERIFY(picture.save(path));

    // The file name typed into the dialog and Enter pressed, all by the keyboard.
    bool answered = false;
    bool forced = false;
    QStringList filters;
    QString title;
    whenDialogOpens(
        [&](QFileDialog *dialog) {
            filters = dialog->nameFilters();
            title = dialog->windowTitle();
            QVERIFY2(QTest::qWaitForWindowActive(dialog, 5000), "the dialog is not active");
            PointerInput::xdotool({"type", "--delay", "20", path});
            PointerInput::xdotool({"key", "Return"});
        },
        &answered, &forced);
    QVERIFY(PointerInput::clickAt(centreOf(pictureButton), 60000));
    QTRY_VERIFY_WITH_TIMEOUT(answered && !QApplication::activeModalWidget(), 35000);
    QVERIFY2(!forced, "the dialog did not answer the keyboard");
    QCOMPARE(title, QString("select picture"));
    QCOMPARE(filters, QStringList({"image(*.png *.jpg *.bmp)"}));
    QTextEdit *input = rig.input();
    QTRY_COMPARE(input->toPlainText(), QString(QChar(0xFFFC)));
    const QVariant image = input->document()->resource(QTextDocument::ImageResource,
                                                      QUrl("file://" + path));
    QCOMPARE(image.value<QImage>().size(), QSize(48, 32));

    // Cancel, by the pointer, leaves the dialog and adds nothing.
    bool cancelClicked = false;
    whenDialogOpens(
        [&](QFileDialog *dialog) {
            QVERIFY2(QTest::qWaitForWindowActive(dialog, 5000), "the dialog is not active");
            QDialogButtonBox *buttons = dialog->findChild<QDialogButtonBox *>();
            QPushButton *cancel = buttons ? buttons->button(QDialogButtonBox::Cancel) : nullptr;
            cancelClicked = cancel && PointerInput::clickWhenUnderPointer(cancel);
        },
        &answered, &forced);
    QVERIFY(PointerInput::clickAt(centreOf(pictureButton), 60000));
    QTRY_VERIFY_WITH_TIMEOUT(answered && !QApplication::activeModalWidget(), 35000);
    QVERIFY(cancelClicked);
    QVERIFY2(!forced, "the dialog did not close on Cancel");
    QCOMPARE(input->toPlainText(), QString(QChar(0xFFFC)));
}

QTEST_MAIN(TestChatScreen)
#include "tst_chatscreen.moc"
