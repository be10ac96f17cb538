#pragma once

#include <QWidget>

class QLabel;
class QPushButton;

// A translucent overlay of the login window showing a picture with a back button.
class CoderUI : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(CoderUI)

public:
    explicit CoderUI(QWidget *parent = nullptr);
    ~CoderUI() override;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    QLabel *label = nullptr;
    QPushButton *backBtn = nullptr;
};
