#pragma once

// What the login window tests share: answering the information boxes the forms open, and
// reading the picture code the way a reader of the picture would.
#include "login/codearea.h"

#include <QApplication>
#include <QBuffer>
#include <QImage>
#include <QMessageBox>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

// Answers every modal information box with its OK button and keeps the texts.
class BoxAnswerer : public QObject
{
public:
    QStringList texts;

    BoxAnswerer()
    {
        connect(&timer, &QTimer::timeout, this, [this] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            if (!box)
                return;
            texts << box->text();
            if (QAbstractButton *ok = box->button(QMessageBox::Ok))
                ok->click();
            else
                box->reject();
        });
        timer.start(5);
    }

private:
    QTimer timer;
};

// The current code of a picture, found by trying every four-digit code.
inline QString codeOf(CodeArea *area)
{
    for (int i = 0; i < 10000; ++i) {
        const QString candidate = QStringLiteral("%1").arg(i, 4, 10, QLatin1Char('0'));
        if (area->checkCode(candidate))
            return candidate;
    }
    return QString();
}

// A picture of one colour, as PNG bytes.
inline QByteArray png(int width, int height, QRgb colour)
{
    QImage image(width, height, QImage::Format_RGB32);
    image.fill(colour);
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// A web-API reply whose "requestBody" is the given JSON.
inline QByteArray envelope(const QByteArray &body)
{
    return "{\"requestStatus\":\"success\",\"requestBody\":" + body + "}";
}
