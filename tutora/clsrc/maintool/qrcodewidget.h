#pragma once

#include <QPixmap>
#include <QString>
#include <QWidget>

class QGridLayout;
class QLabel;

// The picture a tablet scans to find the tablet server, with the address written under it.
class QRCodeWidget final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QRCodeWidget)

public:
    struct Form
    {
        QWidget *layoutWidget = nullptr;
        QGridLayout *gridLayout_2 = nullptr;
        QLabel *borderImg = nullptr;
        QLabel *qrcodeimg = nullptr;
        QLabel *qrcodetext = nullptr;
        void setupUi(QWidget *widget);
    };

    explicit QRCodeWidget(QWidget *parent = nullptr);
    ~QRCodeWidget() override;

    void setCodePixmap(const QPixmap &pixmap);
    void setCodeText(const QString &text);

    const Form &form() const { return ui; }

private:
    Form ui;
};
