/*
 * Checks LogoutView's button visibility by type, its texts and signals, and its button sizes at
 * different scales. Also checks ComboBox's placeholder, its read-only line edit, the
 * press-to-toggle list, and the warning when there is no line edit. g_scaleFactor is global state
 * that the tests set before building a view, and cleanup puts it back to 1.0 after each test.
 */
#include "utils/globalvalues.h"
#include "view/combobox.h"
#include "viewui/logoutview.h"

#include <QAbstractItemView>
#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

class TstLogoutCombo : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();

    void logoutButtonsByType_data();
    void logoutButtonsByType();
    void logoutTextsAndSignals();
    void logoutButtonSizeByScale_data();
    void logoutButtonSizeByScale();

    void comboPlaceholderAndChoice();
    void comboCannotBeTypedInto();
    void comboPressTogglesList();
    void comboPlaceholderWithoutLineEdit();
};

void TstLogoutCombo::cleanup()
{
    // QtTest calls cleanup after every test function, so a scaled row cannot leak its factor into
    // later tests.
    g_scaleFactor = 1.0;
}

// The rows treat type as bits: bit 0 hides the cancel button and bit 1 hides the confirm button.
// Other bits change nothing, so 4 shows both and 5 = 4|1 shows confirm only.
void TstLogoutCombo::logoutButtonsByType_data()
{
    QTest::addColumn<unsigned>("type");
    QTest::addColumn<bool>("confirmShown");
    QTest::addColumn<bool>("cancelShown");
    QTest::newRow("0 both") << 0u << true << true;
    QTest::newRow("1 confirm only") << 1u << true << false;
    QTest::newRow("2 cancel only") << 2u << false << true;
    QTest::newRow("3 neither") << 3u << false << false;
    QTest::newRow("4 other bit, both") << 4u << true << true;
    QTest::newRow("5 other bit, confirm only") << 5u << true << false;
}

void TstLogoutCombo::logoutButtonsByType()
{
    QFETCH(unsigned, type);
    QFETCH(bool, confirmShown);
    QFETCH(bool, cancelShown);
    LogoutView view(type);
    // Showing the view is needed, because isVisible stays false for children of a window that has
    // never been shown.
    view.show();
    auto *exit = view.findChild<QPushButton *>("exitButton");
    auto *close = view.findChild<QPushButton *>("closeButton");
    QVERIFY(exit && close);
    QCOMPARE(exit->isVisible(), confirmShown);
    QCOMPARE(close->isVisible(), cancelShown);
}

void TstLogoutCombo::logoutTextsAndSignals()
{
    LogoutView view(0);
    view.setText(QStringLiteral("确定退出课堂吗?"));
    view.show();
    auto *exit = view.findChild<QPushButton *>("exitButton");
    auto *close = view.findChild<QPushButton *>("closeButton");
    auto *image = view.findChild<QLabel *>("imageLabel");
    QCOMPARE(exit->text(), QStringLiteral("确定"));
    QCOMPARE(close->text(), QStringLiteral("取消"));
    QCOMPARE(view.findChild<QLabel *>("textLabel")->text(), QStringLiteral("确定退出课堂吗?"));
    QCOMPARE(image->size(), QSize(40, 40));
    QVERIFY(!QPixmap(":/image/tip/exclamatory.png").isNull());

    QSignalSpy logout(&view, &LogoutView::signalLogout);
    QSignalSpy closed(&view, &LogoutView::signalClose);
    // Each click must emit only its own signal, exactly once.
    QTest::mouseClick(exit, Qt::LeftButton);
    QCOMPARE(logout.count(), 1);
    QCOMPARE(closed.count(), 0);
    QTest::mouseClick(close, Qt::LeftButton);
    QCOMPARE(logout.count(), 1);
    QCOMPARE(closed.count(), 1);
    // The panel itself neither closes nor hides.
    QVERIFY(view.isVisible());
}

// At 1.0, 1.25 and 1.3 the buttons keep the designed size with no maximum. Above that they are
// fixed to the listed size, for example 93x30 at 1.5.
void TstLogoutCombo::logoutButtonSizeByScale_data()
{
    QTest::addColumn<double>("scale");
    QTest::addColumn<QSize>("fixed"); // invalid: the form's own size
    QTest::newRow("1.0") << 1.0 << QSize();
    QTest::newRow("1.25") << 1.25 << QSize();
    QTest::newRow("1.3 is not above") << 1.3 << QSize();
    QTest::newRow("1.5") << 1.5 << QSize(93, 30);
    QTest::newRow("1.75") << 1.75 << QSize(80, 25);
    QTest::newRow("2.0") << 2.0 << QSize(70, 22);
}

void TstLogoutCombo::logoutButtonSizeByScale()
{
    QFETCH(double, scale);
    QFETCH(QSize, fixed);
    g_scaleFactor = 1.0;
    LogoutView plain(0);
    plain.show();
    // This baseline is taken from an unscaled view, so the unscaled rows can be compared with the
    // form's own button size.
    const QSize formSize = plain.findChild<QPushButton *>("exitButton")->size();

    g_scaleFactor = scale;
    LogoutView view(0);
    view.show();
    for (const char *name : {"exitButton", "closeButton"}) {
        auto *button = view.findChild<QPushButton *>(name);
        // A valid size must be both the minimum and the maximum, meaning the button cannot be
        // resized.
        if (fixed.isValid()) {
            QCOMPARE(button->size(), fixed);
            QCOMPARE(button->minimumSize(), fixed);
            QCOMPARE(button->maximumSize(), fixed);
        } else {
            QCOMPARE(button->size(), formSize);
            QCOMPARE(button->maximumSize(), QSize(QWIDGETSIZE_MAX, QWIDGETSIZE_MAX));
        }
    }
}

void TstLogoutCombo::comboPlaceholderAndChoice()
{
    ComboBox box;
    box.addItems({QStringLiteral("一年级"), QStringLiteral("二年级")});
    box.setCurrentIndex(-1);
    box.setPlaceholderText(QStringLiteral("请选择年级"));
    // The box's line edit must be the ComboBoxLine subclass and a direct child of the box.
    QVERIFY(qobject_cast<ComboBoxLine *>(box.lineEdit()));
    QCOMPARE(box.lineEdit()->parentWidget(), &box);
    QCOMPARE(box.lineEdit()->placeholderText(), QStringLiteral("请选择年级"));
    // With index -1 the text is empty, which is the only time the placeholder is visible.
    QVERIFY(box.lineEdit()->text().isEmpty()); // so the placeholder shows
    QCOMPARE(box.currentIndex(), -1);

    box.setCurrentIndex(1);
    QCOMPARE(box.lineEdit()->text(), QStringLiteral("二年级"));
    QCOMPARE(box.currentText(), QStringLiteral("二年级"));
}

void TstLogoutCombo::comboCannotBeTypedInto()
{
    ComboBox box;
    box.addItems({QStringLiteral("720P"), QStringLiteral("1080P")});
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QVERIFY(box.lineEdit()->isReadOnly());
    box.lineEdit()->setFocus();
    // Typing and backspace both reach the read-only line edit, yet the text of the first item
    // stays unchanged.
    QTest::keyClicks(box.lineEdit(), QStringLiteral("abc"));
    QTest::keyClick(box.lineEdit(), Qt::Key_Backspace);
    QCOMPARE(box.lineEdit()->text(), QStringLiteral("720P"));
    QCOMPARE(box.count(), 2); // an editable box would insert typed text on Return
    QTest::keyClick(box.lineEdit(), Qt::Key_Return);
    QCOMPARE(box.count(), 2);
}

void TstLogoutCombo::comboPressTogglesList()
{
    ComboBox box;
    box.addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C")});
    box.setCurrentIndex(-1);
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QLineEdit *line = box.lineEdit();
    QAbstractItemView *view = box.view();

    QTest::mousePress(line, Qt::LeftButton);
    // QTRY polls, because the list may appear only after events are processed.
    QTRY_VERIFY(view->isVisible());
    QTest::mouseRelease(line, Qt::LeftButton);

    // A press while the list is shown closes it.
    QTest::mousePress(line, Qt::LeftButton);
    QTRY_VERIFY(!view->isVisible());
    QTest::mouseRelease(line, Qt::LeftButton);

    // Open again, choose an item (which closes the list), and the next press opens it again.
    QTest::mousePress(line, Qt::LeftButton);
    QTRY_VERIFY(view->isVisible());
    QTest::mouseRelease(line, Qt::LeftButton);
    const QModelIndex second = box.model()->index(1, 0);
    const QPoint at = view->visualRect(second).center();
    // The pointer is moved over the second item first, then clicked at the center of that item in
    // the viewport.
    QTest::mouseMove(view->viewport(), at);
    QTest::mouseClick(view->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTRY_VERIFY(!view->isVisible());
    QCOMPARE(box.currentIndex(), 1);
    QCOMPARE(line->text(), QStringLiteral("B"));

    QTest::mousePress(line, Qt::LeftButton);
    QTRY_VERIFY(view->isVisible());
    QTest::mouseRelease(line, Qt::LeftButton);

    // Other buttons do nothing.
    QTest::mousePress(line, Qt::RightButton);
    QVERIFY(view->isVisible());
    box.hidePopup();
    // With the list hidden, a right press still does not open it.
    QTest::mousePress(line, Qt::RightButton);
    QVERIFY(!view->isVisible());
}

void TstLogoutCombo::comboPlaceholderWithoutLineEdit()
{
    ComboBox box;
    box.setEditable(false);
    QVERIFY(!box.lineEdit());
    // ignoreMessage also makes the test fail if this exact warning is not printed, so
    // setPlaceholderText must warn and do nothing else.
    QTest::ignoreMessage(QtWarningMsg, "lineEdit is null!");
    box.setPlaceholderText(QStringLiteral("ignored"));
}

QTEST_MAIN(TstLogoutCombo)
#include "tst_logoutcombo.moc"
