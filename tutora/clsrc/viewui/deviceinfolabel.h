#pragma once

#include <QWidget>

class QLabel;

// One row of the device check: a title, the measured information and a status, coloured by
// whether the status is good ("正常" or "通过").
class DeviceInfoLabel : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(DeviceInfoLabel)

public:
    explicit DeviceInfoLabel(QWidget *parent = nullptr);

    void setTitleText(const QString &text);
    void setInfoText(const QString &text);
    void setStatusText(const QString &text);

    QString titleText() const;
    QString infoText() const;
    QString statusText() const;
    bool isStatusGood() const;

private:
    QLabel *titleLabel;
    QLabel *infoLabel;
    QLabel *statusLabel;
};
