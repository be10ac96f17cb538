// The delete question of the course-file transfer window on a real screen (Xvfb with openbox),
// driven by the pointer: a file name from the server holding markup is shown as typed, on one
// line, and the question's cancel leaves the row. (The recording list's delete button is never
// shown; its question is checked offscreen through its slot.)
#include "httppeer.h"
#include "pointerinput.h"
#include "transferfixture.h"
#include "windowmanager.h"

#include "transferfile/transferfileview.h"
#include "transferfile/transfertreeview.h"
#include "utils/globalvalues.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>

namespace {
// A question as it was on the screen.
struct Shown
{
    QString text;
    Qt::TextFormat format = Qt::AutoText;
    int lines = 0; // the text's height on the screen, in lines
    int count = 0;
};

// Answers every message box that opens while it lives by a real click on the named button,
// once it is under the pointer, and records what the box showed.
class PointerAnswer
{
public:
    explicit PointerAnswer(const QString &button)
    {
        m_timer.setInterval(50);
        QObject::connect(&m_timer, &QTimer::timeout, [this, button] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box || box == m_answered || !box->isVisible())
                return;
            m_answered = box;
            auto *label = box->findChild<QLabel *>(QStringLiteral("qt_msgbox_label"));
            ++shown.count;
            shown.text = box->text();
            shown.format = label ? label->textFormat() : box->textFormat();
            if (label)
                shown.lines = qRound(double(label->contentsRect().height())
                                     / label->fontMetrics().lineSpacing());
            for (QAbstractButton *b : box->buttons()) {
                if (b->text() == button) {
                    if (!PointerInput::clickWhenUnderPointer(b))
                        box->reject();
                    return;
                }
            }
            box->reject();
        });
        m_timer.start();
    }

    Shown shown;

private:
    QTimer m_timer;
    QPointer<QMessageBox> m_answered;
};

// Selects the row by a real click on its name.
bool clickRow(TransferTreeView *tree, const QString &id)
{
    QAbstractItemModel *model = tree->model();
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->index(r, 0).data().toString() != id)
            continue;
        const QModelIndex cell = model->index(r, 2);
        tree->scrollTo(cell);
        const QPoint at = tree->viewport()->mapToGlobal(tree->visualRect(cell).center());
        return PointerInput::clickAt(at)
               && QTest::qWaitFor([&] { return tree->currentIndex().row() == r; }, 10000);
    }
    return false;
}
} // namespace

class TstTransferDeleteScreen : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void courseFileName();

private:
    WindowManager m_windowManager;
    HttpPeer m_http;
    TransferFixture::Surroundings m_env;
};

void TstTransferDeleteScreen::initTestCase()
{
    QVERIFY2(m_windowManager.start(), "openbox did not take charge of the screen");
    QVERIFY(m_env.start(m_http.port()));
    g_classId = QStringLiteral("c1");
}

void TstTransferDeleteScreen::cleanupTestCase()
{
    m_env.stop();
}

void TstTransferDeleteScreen::courseFileName()
{
    TransferFileView view;
    view.move(60, 60);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    QVERIFY(m_env.session->peer.waitForType(4)); // the list request of the show
    const QString name = QStringLiteral("<b>讲义</b><br><br>第一章.pdf");
    TransferInfo info;
    info.setId("310_1");
    info.setFileName(name);
    info.setStatus(TransferInfo::Downloaded);
    QVERIFY(view.treeView()->addRow(info));
    QVERIFY(clickRow(view.treeView(), "310_1"));

    PointerAnswer answer(QStringLiteral("取消"));
    QVERIFY(PointerInput::clickWhenUnderPointer(
        view.findChild<QPushButton *>("deletePushButton")));
    QTRY_COMPARE_WITH_TIMEOUT(answer.shown.count, 1, 30000);
    QTRY_VERIFY(!QApplication::activeModalWidget());
    QCOMPARE(answer.shown.text, "是否删除\"" + name + "\"?");
    QCOMPARE(answer.shown.format, Qt::PlainText);
    QCOMPARE(answer.shown.lines, 1); // "<br>" is shown, not laid out
    QCOMPARE(view.treeView()->itemModel()->rowCount(), 1);
}

QTEST_MAIN(TstTransferDeleteScreen)
#include "tst_transferdeletescreen.moc"
