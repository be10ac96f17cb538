#pragma once

#include <QPushButton>
#include <QString>

// One entry of the review player's list: its title, and the address it opens.
class MediaButton : public QPushButton
{
    Q_OBJECT
    Q_DISABLE_COPY(MediaButton)

public:
    explicit MediaButton(QString url, QWidget *parent = nullptr);
    ~MediaButton() override;

    QString url() const { return address; }

public slots:
    void buttonClicked();

signals:
    void btnClicked(QString url);

private:
    QString address;
};
