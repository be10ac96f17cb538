#pragma once

#include <QString>
#include <QWidget>

class QHBoxLayout;
class QLabel;

// One result row of the device check: what was checked, what was found, and the verdict, the
// row coloured by the verdict.
class DeviceInfoLabel final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DeviceInfoLabel)

public:
    explicit DeviceInfoLabel(QWidget *parent = nullptr);
    ~DeviceInfoLabel() override;

    void setTitleText(const QString &text);
    void setInfoText(const QString &text);
    // Exactly "正常" or "通过" read as passed; anything else (also "不通过" or nothing) as failed.
    void setStatusText(const QString &text);

    QLabel *titleLabel() const { return title; }
    QLabel *infoLabel() const { return info; }
    QLabel *statusLabel() const { return status; }

private:
    QHBoxLayout *layout;
    QLabel *title;
    QLabel *info;
    QLabel *status;
};
