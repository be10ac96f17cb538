// The device check's camera page as the teacher meets it on a machine without a camera: real
// pointer input (xdotool) on a real X server with a window manager (openbox), judged on
// screenshots of the whole screen (kept under the build folder's screenshots/): the empty list's
// placeholder shows whole at every UI scale, the capture layer's stand-in camera shows its moving
// pictures in the preview and closes again, and a preview that fails to open says so and can be
// tried again.
#include "threadsgone.h"
#include "pointerinput.h"
#include "screencapture.h"
#include "windowmanager.h"

#include "class/devicesetview.h"
#include "platform/capturesource.h"
#include "utils/globalvalues.h"
#include "utils/settingconfig.h"
#include "view/combobox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <memory>

using namespace PointerInput;

class TestDeviceCheckScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void noCameraPlaceholderShowsWhole_data();
    void noCameraPlaceholderShowsWhole();
    void standInPreviewShowsMovingPictures();
    void previewOutlastsTheFirstFillOfTheSoundLists();
    void failedPreviewCanBeTriedAgain();

private:
    // The page in a window of its own, on its camera page (chosen with the pointer), with the
    // capture layer's stand-in camera for the graph chosen at an earlier run. Being listed, it
    // stays in the list through every refresh.
    void showCameraPage();
    void showStandInCameraPage(const QString &graph);
    // The pointer clicks once the toolkit has the widget under it: just after the page is shown
    // the window manager may still be placing it, and a click at the point computed at once
    // missed the camera button on a loaded machine (the page never left the sound page).
    static bool clickWidget(QWidget *widget) { return clickWhenUnderPointer(widget); }

    WindowManager windowManager;
    QTemporaryDir dir;
    QFont startFont;
    std::unique_ptr<DeviceSetView> page;
};

namespace {

// Answers every message box with its OK button, clicked with the pointer, and keeps its text.
class PointerBoxAnswerer : public QObject
{
public:
    PointerBoxAnswerer()
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            if (busy)
                return;
            for (QWidget *w : QApplication::topLevelWidgets()) {
                auto *box = qobject_cast<QMessageBox *>(w);
                if (!box || !box->isVisible() || !box->button(QMessageBox::Ok) || answered.contains(box))
                    continue;
                busy = true;
                answered.append(box);
                texts.append(box->text());
                QAbstractButton *ok = box->button(QMessageBox::Ok);
                if (QTest::qWaitForWindowExposed(box))
                    clickAt(ok->mapToGlobal(ok->rect().center()));
                busy = false;
                return;
            }
        });
        timer.start(50);
    }
    QStringList texts;

private:
    QTimer timer;
    QList<QPointer<QMessageBox>> answered;
    bool busy = false;
};

// Whether a picture holds the stand-in's test pattern: its red, green and blue bars, each over a
// twentieth of it (the closed preview's image has none of them).
bool showsTestPattern(const QImage &picture)
{
    int bars[3] = {0, 0, 0};
    for (int y = 0; y < picture.height(); ++y)
        for (int x = 0; x < picture.width(); ++x) {
            const QRgb p = picture.pixel(x, y);
            const int channel[3] = {qRed(p), qGreen(p), qBlue(p)};
            for (int c = 0; c < 3; ++c)
                if (channel[c] > 150 && channel[(c + 1) % 3] < 100 && channel[(c + 2) % 3] < 100)
                    ++bars[c];
        }
    const int least = picture.width() * picture.height() / 20;
    return least > 0 && bars[0] > least && bars[1] > least && bars[2] > least;
}

} // namespace

void TestDeviceCheckScreen::initTestCase()
{
    QVERIFY(dir.isValid());
    QDir::setCurrent(dir.path());
    QVERIFY2(windowManager.start(), "openbox did not take charge of the screen");
    startFont = QApplication::font();
}

void TestDeviceCheckScreen::cleanup()
{
    page.reset();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // A stopped trial ends on its own thread after the page is gone, and logs as it ends.
    QVERIFY(waitForThreadsGone("Capture Trial"));
    CaptureSource::setSubstitutes(QString(), QString());
    QApplication::setFont(startFont);
    g_scaleFactor = 1.0;
}

void TestDeviceCheckScreen::showCameraPage()
{
    SettingConfig::getSetting().setValue(QStringLiteral("DeviceSet/initial"), QStringLiteral("1"));
    page = std::make_unique<DeviceSetView>();
    page->setWindowTitle(QStringLiteral("device check"));
    page->resize(900, 600);
    page->move(20, 20);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    const DeviceSetViewForm &ui = page->form();
    QTRY_VERIFY(ui.videoLeftButton->isVisible());
    QVERIFY(clickWidget(ui.videoLeftButton));
    QTRY_COMPARE(ui.stackedWidget->currentWidget(), ui.videoPage);
    QTRY_VERIFY(ui.videoComboBox->isVisible());
}

void TestDeviceCheckScreen::showStandInCameraPage(const QString &graph)
{
    CaptureSource::setSubstitutes(graph, QString());
    SettingConfig::getSetting().setValue(QStringLiteral("CameraDevice/name"), QStringLiteral("lavfi"));
    showCameraPage();
    const DeviceSetViewForm &ui = page->form();
    QTRY_COMPARE(ui.videoComboBox->currentText(), QStringLiteral("lavfi"));
    QTRY_VERIFY(ui.videoButton->isEnabled());
    QCOMPARE(ui.videoButton->text(), QStringLiteral("打开预览画面"));
}

void TestDeviceCheckScreen::noCameraPlaceholderShowsWhole_data()
{
    QTest::addColumn<double>("scale");
    for (double scale : {1.0, 1.25, 1.5, 1.75, 2.0})
        QTest::newRow(qPrintable(QString::number(scale))) << scale;
}

void TestDeviceCheckScreen::noCameraPlaceholderShowsWhole()
{
    QFETCH(double, scale);
    // A higher scale comes from a denser screen: the fonts grow with it.
    g_scaleFactor = scale;
    QFont font = startFont;
    font.setPointSizeF(startFont.pointSizeF() * scale);
    QApplication::setFont(font);
    showCameraPage();
    const DeviceSetViewForm &ui = page->form();
    QLineEdit *edit = ui.videoComboBox->lineEdit();
    QCOMPARE(ui.videoComboBox->count(), 0);
    QCOMPARE(edit->placeholderText(), QStringLiteral("没有视频设备"));
    QVERIFY(!ui.videoButton->isEnabled());

    const QString name = QStringLiteral("devicecheck_nocamera_%1.png").arg(scale);
    const QImage shot = ScreenCapture::rootWindow(name);
    QVERIFY2(!shot.isNull(), qPrintable(name));
    // The placeholder's ink on the screen, inside the list's text field (its frame left out):
    // the columns from its first to its last dark pixel span the whole text, not "没有…".
    const QRect field(edit->mapToGlobal(QPoint(0, 0)), edit->size());
    const QRect inside = field.adjusted(2, 3, -2, -3) & shot.rect();
    int first = -1;
    int last = -1;
    for (int x = inside.left(); x <= inside.right(); ++x)
        for (int y = inside.top(); y <= inside.bottom(); ++y)
            if (qGray(shot.pixel(x, y)) < 200) {
                if (first < 0)
                    first = x;
                last = x;
                break;
            }
    const int whole = edit->fontMetrics().horizontalAdvance(edit->placeholderText());
    QVERIFY2(first >= 0, qPrintable(name));
    QVERIFY2(last - first + 1 >= whole * 9 / 10,
             qPrintable(QStringLiteral("%1: ink %2 px of %3 px").arg(name).arg(last - first + 1).arg(whole)));
}

void TestDeviceCheckScreen::standInPreviewShowsMovingPictures()
{
    // The lesson opens this camera through the capture layer; the preview shows it the same way.
    showStandInCameraPage(QStringLiteral("testsrc2=size=320x240:rate=25,realtime"));
    if (QTest::currentTestFailed())
        return;
    const DeviceSetViewForm &ui = page->form();
    PointerBoxAnswerer answerer;
    const QRect area(ui.videoStackedWidget->mapToGlobal(QPoint(0, 0)), ui.videoStackedWidget->size());
    // Twice: a preview closed by the second click opens again.
    for (int round = 0; round < 2; ++round) {
        QVERIFY(clickWidget(ui.videoButton));
        QTRY_COMPARE(ui.videoButton->text(), QStringLiteral("关闭预览画面"));
        // On the screen: the pattern in the preview area, and then a different picture of it.
        const QString name = QStringLiteral("devicecheck_standin_%1.png").arg(round);
        QImage first;
        bool moved = false;
        QElapsedTimer waited;
        waited.start();
        while (!moved && answerer.texts.isEmpty() && waited.elapsed() < 30000) {
            const QImage shown = ScreenCapture::rootWindow(name).copy(area);
            if (!showsTestPattern(shown))
                continue;
            if (first.isNull())
                first = shown;
            else
                moved = shown != first;
        }
        QVERIFY2(answerer.texts.isEmpty(), qPrintable(answerer.texts.join(',')));
        QVERIFY2(!first.isNull(), "the preview area never showed the test pattern");
        QVERIFY2(moved, "the preview's picture did not move");
        QVERIFY(page->cameraPreviewRunning());

        QVERIFY(clickWidget(ui.videoButton));
        QTRY_COMPARE(ui.videoButton->text(), QStringLiteral("打开预览画面"));
        QVERIFY(!page->cameraPreviewRunning());
        QCOMPARE(ui.videoStackedWidget->currentIndex(), 0);
        const QImage closed = ScreenCapture::rootWindow(QStringLiteral("devicecheck_standin_closed.png")).copy(area);
        QVERIFY2(!showsTestPattern(closed), "the closed preview still shows the camera");
    }
    QVERIFY(answerer.texts.isEmpty());

    // Hiding the window gives the camera up too.
    QVERIFY(clickWidget(ui.videoButton));
    QTRY_COMPARE_WITH_TIMEOUT(ui.videoStackedWidget->currentIndex(), 1, 20000);
    page->hide();
    QVERIFY(!page->cameraPreviewRunning());
    QCOMPARE(ui.videoStackedWidget->currentIndex(), 0);
    QCOMPARE(ui.videoButton->text(), QStringLiteral("打开预览画面"));
}

void TestDeviceCheckScreen::previewOutlastsTheFirstFillOfTheSoundLists()
{
    // The page fills its speaker and microphone lists half a second after it is made. A preview
    // opened before then closed by itself as the lists got their first entries (a loaded run);
    // a list's change now ends only its own test. The stand-in microphone puts an entry in the
    // microphone list whatever the machine's sound devices. To be quick enough, the page opens
    // straight on its camera page (the pointer's way there is taken in the tests above).
    CaptureSource::setSubstitutes(QStringLiteral("testsrc2=size=320x240:rate=25,realtime"),
                                  QStringLiteral("sine=frequency=440:sample_rate=48000"));
    SettingConfig::getSetting().setValue(QStringLiteral("CameraDevice/name"), QStringLiteral("lavfi"));
    SettingConfig::getSetting().setValue(QStringLiteral("DeviceSet/initial"), QStringLiteral("1"));
    page = std::make_unique<DeviceSetView>();
    const DeviceSetViewForm &ui = page->form();
    bool filled = false;
    bool previewOpenAtFill = false;
    for (QComboBox *list : {static_cast<QComboBox *>(ui.speakComboBox), static_cast<QComboBox *>(ui.microComboBox)}) {
        connect(list->model(), &QAbstractItemModel::rowsAboutToBeInserted, page.get(), [&] {
            if (!filled)
                previewOpenAtFill = page->cameraPreviewRunning();
            filled = true;
        });
    }
    page->setWindowTitle(QStringLiteral("device check"));
    page->resize(900, 600);
    page->move(20, 20);
    ui.videoLeftButton->setChecked(true);
    page->show();
    QVERIFY(QTest::qWaitForWindowExposed(page.get()));
    QTRY_VERIFY(ui.videoButton->isEnabled());
    QVERIFY(clickWidget(ui.videoButton));
    QTRY_VERIFY_WITH_TIMEOUT(filled, 20000);
    if (!previewOpenAtFill)
        QSKIP("the sound lists were filled before the preview opened");
    QVERIFY(page->cameraPreviewRunning());
    QCOMPARE(ui.videoButton->text(), QStringLiteral("关闭预览画面"));
    QTRY_COMPARE_WITH_TIMEOUT(ui.videoStackedWidget->currentIndex(), 1, 20000);
}

void TestDeviceCheckScreen::failedPreviewCanBeTriedAgain()
{
    // A listed camera that cannot be opened: a stand-in graph the capture layer cannot build.
    showStandInCameraPage(QStringLiteral("nosuchsource"));
    if (QTest::currentTestFailed())
        return;
    const DeviceSetViewForm &ui = page->form();

    PointerBoxAnswerer answerer;
    const QStringList failure{QStringLiteral("摄像头打开失败!")};
    QVERIFY(clickWidget(ui.videoButton));
    QTRY_COMPARE_WITH_TIMEOUT(answerer.texts, failure, 20000);
    ScreenCapture::rootWindow(QStringLiteral("devicecheck_camerafailed.png"));
    // The camera was given up: the preview shows closed and the next click tries again.
    QTRY_COMPARE(ui.videoButton->text(), QStringLiteral("打开预览画面"));
    QCOMPARE(ui.videoStackedWidget->currentIndex(), 0);
    QVERIFY(ui.videoButton->isEnabled());
    QVERIFY(clickWidget(ui.videoButton));
    QTRY_COMPARE_WITH_TIMEOUT(answerer.texts, failure + failure, 20000);
}

QTEST_MAIN(TestDeviceCheckScreen)
#include "tst_devicecheckscreen.moc"
