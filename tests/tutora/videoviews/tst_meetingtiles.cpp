// The meeting's three-tile strip and its tiles without a window manager: slots by user id,
// refusals, replacements in place, frames routed to tiles, placeholders outside a meeting,
// tile clicks and the play-audio switch.
#include "logcapture.h"
#include "pictures.h"

#include "media/defaultview.h"
#include "media/videoview4.h"
#include "media/videoviewone.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPushButton>
#include <QtTest>

using namespace Pictures;

namespace {
// Stands for "no user" on either side of showVideoChangeIn: as the first argument someone enters,
// as the second someone leaves.
const QString kNone;
}

// Each test runs on a new shown strip of three slots, each with a placeholder and a tile, and
// checks slot choice and map state through public accessors.
class TestMeetingTiles : public QObject
{
    Q_OBJECT

private slots:
    // Runs before every test function, so each one starts from a strip that no meeting has touched
    // yet.
    void init();
    void placeholdersUntilMeetingStarts();
    void slotsByUserId_data();
    void slotsByUserId();
    void refusalsChangeNothing();
    void replacementKeepsSlot();
    void framesReachTheirTile();
    void leavingTileWaitsAgain();
    void restartEmptiesMap();
    void tileClicks();
    void playAudioSwitch();
    void darkGapsBetweenTiles();

private:
    QString holders() const;
    std::unique_ptr<VideoView4> strip;
};

void TestMeetingTiles::init()
{
    strip = std::make_unique<VideoView4>();
    // The strip is shown and exposed before any check, so tile geometry, scaled pictures and grabs
    // come from a laid-out widget.
    strip->resize(655, 196);
    strip->show();
    // A QVERIFY failing here fails the test that was about to run, not only this setup.
    QVERIFY(QTest::qWaitForWindowExposed(strip.get()));
}

// "uid@slot" of each tile that shows someone, left to right.
QString TestMeetingTiles::holders() const
{
    // Each slot gives its holder's id, or "-" when its tile shows no one; with A in slot 0 and C
    // in slot 2 the result is "A - C".
    QStringList out;
    for (int slot = 0; slot < 3; ++slot) {
        const VideoViewOne *tile = strip->tile(slot);
        out << (tile->isShowing() ? tile->currentShowId() : QStringLiteral("-"));
    }
    return out.join(QLatin1Char(' '));
}

void TestMeetingTiles::placeholdersUntilMeetingStarts()
{
    for (int slot = 0; slot < 3; ++slot) {
        QVERIFY(strip->placeholder(slot)->isVisible());
        QVERIFY(!strip->tile(slot)->isVisible());
    }
    // QTRY_VERIFY keeps processing events until it passes or times out, so a picture set in answer
    // to a later resize still counts.
    QTRY_VERIFY(looksLike(strip->placeholder(1)->pixmap(Qt::ReturnByValue).toImage(),
                          resourceAt(tilePlaceholder, strip->placeholder(1)->size())));
    // Starting the meeting swaps each placeholder for its tile; the tiles show no user yet.
    strip->setDefaultStart();
    for (int slot = 0; slot < 3; ++slot) {
        QVERIFY(!strip->placeholder(slot)->isVisible());
        QVERIFY(strip->tile(slot)->isVisible());
    }
    // The slots lie side by side, left to right, and share the width.
    QTRY_VERIFY(strip->tile(0)->x() < strip->tile(1)->x() && strip->tile(1)->x() < strip->tile(2)->x());
    // The one-pixel tolerance lets the shared width split unevenly among the three tiles.
    QVERIFY(qAbs(strip->tile(0)->width() - strip->tile(2)->width()) <= 1);
    // A started tile with no user waits on the no-camera picture, stretched to the tile's size.
    QTRY_VERIFY(looksLike(strip->tile(0)->labelImage(), resourceAt(noCameraPicture, strip->tile(0)->size())));
    // Ending the meeting brings the placeholders back; the map keeps its entries until the next start.
    strip->showVideoChangeIn(kNone, QStringLiteral("P1"));
    strip->setDefaultImage();
    for (int slot = 0; slot < 3; ++slot) {
        QVERIFY(strip->placeholder(slot)->isVisible());
        QVERIFY(!strip->tile(slot)->isVisible());
        // Hiding a tile also stops it showing its user, even though the map keeps that user.
        QVERIFY(!strip->tile(slot)->isShowing());
    }
    QVERIFY(strip->containsUserId(QStringLiteral("P1")));
}

void TestMeetingTiles::slotsByUserId_data()
{
    // Entries ("+X" enters, "-X" leaves, "X>Y" replaces) and the holders afterwards.
    QTest::addColumn<QStringList>("steps");
    // The expected holders are written as in holders(), with "-" for an empty slot.
    QTest::addColumn<QString>("expected");
    QTest::newRow("in order") << QStringList{"+A", "+B", "+C"} << "A B C";
    QTest::newRow("0 and 2 held: 1") << QStringList{"+A", "+B", "+C", "-B", "+D"} << "A D C";
    QTest::newRow("1 and 2 held: 0") << QStringList{"+A", "+B", "+C", "-A", "+D"} << "D B C";
    // A0 B1 C2; C leaving frees slot 2 and A frees slot 0; D takes the lowest free slot, 0, and E
    // takes 2.
    QTest::newRow("lowest free first") << QStringList{"+A", "+B", "+C", "-C", "-A", "+D", "+E"} << "D B E";
    QTest::newRow("replace slot 2") << QStringList{"+A", "+B", "+C", "C>D"} << "A B D";
    // B's replacement D keeps slot 1, so E, entering afterwards, takes the only free slot, 2.
    QTest::newRow("replace then enter") << QStringList{"+A", "+B", "B>D", "+E"} << "A D E";
}

void TestMeetingTiles::slotsByUserId()
{
    // QFETCH reads this row's columns from slotsByUserId_data.
    QFETCH(QStringList, steps);
    QFETCH(QString, expected);
    strip->setDefaultStart();
    for (const QString &step : steps) {
        // A step starts with '+' or '-' for an entry or a departure; anything else is split at '>'
        // into the leaving and the arriving id.
        if (step.startsWith('+'))
            strip->showVideoChangeIn(kNone, step.mid(1));
        else if (step.startsWith('-'))
            strip->showVideoChangeIn(step.mid(1), kNone);
        else
            strip->showVideoChangeIn(step.section('>', 0, 0), step.section('>', 1, 1));
    }
    QCOMPARE(holders(), expected);
    // The map agrees with the tiles.
    const QStringList ids = expected.split(' ');
    // Every slot with a holder must map back through slotOf to the same index, compared as
    // unsigned because slotOf returns that type.
    for (int slot = 0; slot < 3; ++slot)
        if (ids.at(slot) != QLatin1String("-"))
            QCOMPARE(strip->slotOf(ids.at(slot)), unsigned(slot));
}

void TestMeetingTiles::refusalsChangeNothing()
{
    strip->setDefaultStart();
    strip->showVideoChangeIn(kNone, QStringLiteral("A"));
    strip->showVideoChangeIn(kNone, QStringLiteral("B"));
    strip->showVideoChangeIn(kNone, QStringLiteral("C"));
    // From here on, the capture collects the warnings the strip logs, so each refusal can be
    // matched by its text.
    LogCapture log;
    // All three slots are taken, so D is refused with a warning and never enters the map.
    strip->showVideoChangeIn(kNone, QStringLiteral("D"));
    QVERIFY(log.warned(QStringLiteral("index: 65535")));
    QVERIFY(!strip->containsUserId(QStringLiteral("D")));
    // With no slot free, the free-slot search returns VideoView4::noSlot.
    QCOMPARE(strip->calcuImageIndexByUserId(), VideoView4::noSlot);

    // Clearing the log makes the next warned() check see only the messages that follow.
    log.clear();
    strip->showVideoChangeIn(QStringLiteral("A"), QString());
    // B already holds slot 1; a second entry is refused with a warning, and slot 0, freed by A,
    // stays empty.
    strip->showVideoChangeIn(kNone, QStringLiteral("B")); // already has a tile
    QVERIFY(log.warned(QStringLiteral("toUserId: B")));
    QCOMPARE(holders(), QStringLiteral("- B C"));
    log.clear();
    // A change naming no user on either side is only warned about.
    strip->showVideoChangeIn(kNone, kNone);
    QVERIFY(log.warned(QStringLiteral("fromUserId:  toUserId: ")));
    log.clear();
    // A replacement whose leaving user holds no tile changes nothing, and Y never enters the map.
    strip->showVideoChangeIn(QStringLiteral("Z"), QStringLiteral("Y")); // Z has no tile
    QVERIFY(log.warned(QStringLiteral("uid: Z")));
    QCOMPARE(holders(), QStringLiteral("- B C"));
    QVERIFY(!strip->containsUserId(QStringLiteral("Y")));
}

void TestMeetingTiles::replacementKeepsSlot()
{
    strip->setDefaultStart();
    strip->showVideoChangeIn(kNone, QStringLiteral("A"));
    strip->showVideoChangeIn(kNone, QStringLiteral("B"));
    strip->showVideoChangeIn(kNone, QStringLiteral("C"));
    // C's frame is painted before the replacement, so the tile has a picture of its own to keep.
    strip->showVideoImageIn(QStringLiteral("C"), solid(Qt::red));
    // The newcomer takes over the leaving user's slot instead of the lowest free one.
    strip->showVideoChangeIn(QStringLiteral("C"), QStringLiteral("D"));
    QCOMPARE(strip->slotOf(QStringLiteral("D")), 2u);
    QVERIFY(!strip->containsUserId(QStringLiteral("C")));
    // The previous frame stays until the newcomer's first.
    const QSize size = strip->tile(2)->size();
    // The middle pixel is still red: the replacement does not repaint the tile with the no-camera
    // picture.
    QVERIFY(near(rgb(strip->tile(2)->labelImage()).pixel(size.width() / 2, size.height() / 2), Qt::red));
    strip->showVideoImageIn(QStringLiteral("D"), solid(Qt::green));
    QVERIFY(near(rgb(strip->tile(2)->labelImage()).pixel(size.width() / 2, size.height() / 2), Qt::green));
}

void TestMeetingTiles::framesReachTheirTile()
{
    strip->setDefaultStart();
    strip->showVideoChangeIn(kNone, QStringLiteral("A"));
    strip->showVideoChangeIn(kNone, QStringLiteral("B"));
    // Waits for layout to give the tile a size, since the frame is scaled to that size.
    QTRY_VERIFY(!strip->tile(1)->size().isEmpty());
    strip->showVideoImageIn(QStringLiteral("B"), halves(Qt::red, Qt::blue));
    const QImage second = rgb(strip->tile(1)->labelImage());
    QCOMPARE(second.size(), strip->tile(1)->size());
    // Pixels three from either edge on the middle row show the frame is stretched across the whole
    // tile, left half red and right half blue.
    QVERIFY(near(second.pixel(3, second.height() / 2), Qt::red));
    QVERIFY(near(second.pixel(second.width() - 3, second.height() / 2), Qt::blue));
    // A still waits on its no-camera picture; the third tile too.
    QVERIFY(looksLike(strip->tile(0)->labelImage(), resourceAt(noCameraPicture, strip->tile(0)->size())));
    QVERIFY(looksLike(strip->tile(2)->labelImage(), resourceAt(noCameraPicture, strip->tile(2)->size())));
    LogCapture log;
    // A frame for a user with no tile is dropped with a warning naming that user.
    strip->showVideoImageIn(QStringLiteral("nobody"), solid(Qt::green));
    QVERIFY(log.warned(QStringLiteral("uid: nobody")));
}

void TestMeetingTiles::leavingTileWaitsAgain()
{
    strip->setDefaultStart();
    strip->showVideoChangeIn(kNone, QStringLiteral("A"));
    QTRY_VERIFY(!strip->tile(0)->size().isEmpty());
    strip->showVideoImageIn(QStringLiteral("A"), solid(Qt::red));
    // A leaves slot 0; the tile stops showing and goes back to the no-camera picture.
    strip->showVideoChangeIn(QStringLiteral("A"), kNone);
    QVERIFY(!strip->tile(0)->isShowing());
    QVERIFY(looksLike(strip->tile(0)->labelImage(), resourceAt(noCameraPicture, strip->tile(0)->size())));
    LogCapture log;
    // A's map entry is gone, so its late frame is warned about and not painted.
    strip->showVideoImageIn(QStringLiteral("A"), solid(Qt::green));
    QVERIFY(log.warned(QStringLiteral("uid: A")));
    QVERIFY(looksLike(strip->tile(0)->labelImage(), resourceAt(noCameraPicture, strip->tile(0)->size())));
    // A tile left alone drops frames handed to it directly.
    strip->tile(0)->showVideoImageIn(solid(Qt::green));
    QVERIFY(looksLike(strip->tile(0)->labelImage(), resourceAt(noCameraPicture, strip->tile(0)->size())));
}

void TestMeetingTiles::restartEmptiesMap()
{
    strip->setDefaultStart();
    strip->showVideoChangeIn(kNone, QStringLiteral("A"));
    strip->showVideoChangeIn(kNone, QStringLiteral("B"));
    strip->showVideoChangeIn(QStringLiteral("A"), kNone);
    strip->setDefaultImage();
    // A new start empties the map, so B, still mapped after the meeting ended, is gone, and C gets
    // slot 0.
    strip->setDefaultStart();
    QVERIFY(!strip->containsUserId(QStringLiteral("B")));
    strip->showVideoChangeIn(kNone, QStringLiteral("C"));
    QCOMPARE(strip->slotOf(QStringLiteral("C")), 0u);
    QCOMPARE(holders(), QStringLiteral("C - -"));
}

void TestMeetingTiles::tileClicks()
{
    strip->setDefaultStart();
    VideoViewOne *tile = strip->tile(1);
    // The spy records every mouseClickedOut from slot 1's tile with its arguments.
    QSignalSpy clicked(tile, &VideoViewOne::mouseClickedOut);
    QTRY_VERIFY(!tile->size().isEmpty());
    const QPoint middle = tile->rect().center();
    // A waiting tile reports nothing.
    QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, middle);
    QCOMPARE(clicked.count(), 0);
    // A takes slot 0 and B takes slot 1, the spied tile, so the next click reports B's id.
    strip->showVideoChangeIn(kNone, QStringLiteral("A"));
    strip->showVideoChangeIn(kNone, QStringLiteral("B"));
    QTest::mouseClick(tile, Qt::LeftButton, Qt::NoModifier, middle);
    QCOMPARE(clicked.count(), 1);
    QCOMPARE(clicked.at(0).at(0).toString(), QStringLiteral("B"));
    // Press, move, release: no click. The right button: none either.
    QTest::mousePress(tile, Qt::LeftButton, Qt::NoModifier, middle);
    // (QTest's move only sets the cursor; the offscreen platform sends no event for it.)
    QMouseEvent move(QEvent::MouseMove, middle + QPoint(5, 5), tile->mapToGlobal(middle + QPoint(5, 5)),
                     Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    // sendEvent delivers the move at once, before the release below, which cancels the pending
    // click.
    QApplication::sendEvent(tile, &move);
    QTest::mouseRelease(tile, Qt::LeftButton, Qt::NoModifier, middle + QPoint(5, 5));
    QCOMPARE(clicked.count(), 1);
    // The right button never produces a click signal.
    QTest::mouseClick(tile, Qt::RightButton, Qt::NoModifier, middle);
    QCOMPARE(clicked.count(), 1);
}

void TestMeetingTiles::playAudioSwitch()
{
    strip->setDefaultStart();
    VideoViewOne *tile = strip->tile(0);
    QSignalSpy fromTile(tile, &VideoViewOne::playAudioClickedOut);
    QSignalSpy start(strip.get(), &VideoView4::startPlayAudioOut);
    QSignalSpy stop(strip.get(), &VideoView4::stopPlayAudioOut);
    // The button is hidden, yet click() still runs its handler, which lets the test drive the
    // switch.
    QVERIFY(tile->playAudioButton()->isHidden());
    QCOMPARE(tile->playAudioButton()->text(), QStringLiteral("0"));
    // While the tile shows no user, the click emits nothing and the text stays "0".
    tile->playAudioButton()->click(); // waiting: nothing
    QCOMPARE(fromTile.count(), 0);
    strip->showVideoChangeIn(kNone, QStringLiteral("A"));
    tile->playAudioButton()->click();
    tile->playAudioButton()->click();
    // Two clicks toggle the switch on and off; each emits the user id and the new state.
    QCOMPARE(fromTile.count(), 2);
    QCOMPARE(fromTile.at(0), (QList<QVariant>{QStringLiteral("A"), true}));
    QCOMPARE(fromTile.at(1), (QList<QVariant>{QStringLiteral("A"), false}));
    // The strip forwards the tile's on and off as one start and one stop, each carrying the user
    // id.
    QCOMPARE(start.count(), 1);
    QCOMPARE(start.at(0).at(0).toString(), QStringLiteral("A"));
    QCOMPARE(stop.count(), 1);
    QCOMPARE(tile->playAudioButton()->text(), QStringLiteral("0"));
    // Switched on again, the button shows "1".
    tile->playAudioButton()->click();
    QCOMPARE(tile->playAudioButton()->text(), QStringLiteral("1"));
    // Releasing the tile keeps the switch as it was.
    strip->showVideoChangeIn(QStringLiteral("A"), kNone);
    QVERIFY(tile->isPlayAudio());
    QCOMPARE(tile->playAudioButton()->text(), QStringLiteral("1"));
}

void TestMeetingTiles::darkGapsBetweenTiles()
{
    strip->setDefaultStart();
    // Waits for layout to leave a gap between the first two tiles before grabbing.
    QTRY_VERIFY(strip->tile(1)->x() > strip->tile(0)->geometry().right());
    // grab() renders the strip and its children into a pixmap, so the gap's colour is the strip's
    // own background.
    const QImage shot = rgb(strip->grab().toImage());
    // The first column to the right of tile 0, checked at mid-height and then near the top.
    const int gap = strip->tile(0)->geometry().right() + 1;
    QVERIFY(gap < strip->tile(1)->x());
    QCOMPARE(QColor(shot.pixel(gap, shot.height() / 2)), QColor(88, 88, 88));
    // The whole height of the gap, not only its middle.
    QCOMPARE(QColor(shot.pixel(gap, 5)), QColor(88, 88, 88));
}

// QTEST_MAIN builds a QApplication for the widgets and runs each private slot as a test.
QTEST_MAIN(TestMeetingTiles)
#include "tst_meetingtiles.moc"
