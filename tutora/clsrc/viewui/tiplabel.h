#ifndef TIPLABEL_H
#define TIPLABEL_H

#include <QLabel>

// An 8 x 8 red dot that its owner switches on and off (unread marker).
class TipLabel : public QLabel
{
    Q_OBJECT
    Q_DISABLE_COPY(TipLabel)

public:
    explicit TipLabel(QWidget *parent = nullptr);

    void setTipVisible(bool on);

protected:
    void paintEvent(QPaintEvent *e) override;

private:
    bool tipVisible;
};

#endif // TIPLABEL_H
