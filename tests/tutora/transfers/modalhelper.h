#pragma once

// Answers the modal windows a test opens: records a message box's title and text and presses
// the named button; a file dialog is recorded and cancelled.
#include <QAbstractButton>
#include <QApplication>
#include <QFileDialog>
#include <QMessageBox>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class ModalHelper
{
public:
    struct Seen
    {
        QString title;
        QString text;
        Qt::TextFormat format = Qt::AutoText;
        int count = 0;
    };

    // Presses the button with this text on every message box that opens while it lives (only
    // on those with this title, when one is given).
    explicit ModalHelper(const QString &button = QStringLiteral("确定"),
                         const QString &onlyTitle = QString())
        : m_seen(std::make_shared<Seen>())
    {
        auto seen = m_seen;
        m_timer.setInterval(20);
        QObject::connect(&m_timer, &QTimer::timeout, [seen, button, onlyTitle] {
            QWidget *modal = QApplication::activeModalWidget();
            if (auto *box = qobject_cast<QMessageBox *>(modal)) {
                if (!onlyTitle.isEmpty() && box->windowTitle() != onlyTitle)
                    return;
                seen->title = box->windowTitle();
                seen->text = box->text();
                seen->format = box->textFormat();
                ++seen->count;
                for (QAbstractButton *b : box->buttons()) {
                    if (b->text() == button || box->buttons().size() == 1) {
                        b->click();
                        return;
                    }
                }
                box->reject();
            } else if (auto *dialog = qobject_cast<QFileDialog *>(modal); dialog && onlyTitle.isEmpty()) {
                seen->title = dialog->windowTitle();
                ++seen->count;
                dialog->reject();
            }
        });
        m_timer.start();
    }

    const Seen &seen() const { return *m_seen; }

private:
    std::shared_ptr<Seen> m_seen;
    QTimer m_timer;
};
