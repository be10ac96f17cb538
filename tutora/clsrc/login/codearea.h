#pragma once

#include <QImage>
#include <QList>
#include <QRandomGenerator>
#include <QStringList>
#include <QWidget>

class QPainterPath;

// The picture verification code of the login window: four random digits drawn as distorted,
// coloured outlines with noise. A left click draws a new code. The code never leaves the client.
class CodeArea : public QWidget
{
    Q_DISABLE_COPY(CodeArea)

public:
    explicit CodeArea(QWidget *parent = nullptr);
    ~CodeArea() override;

    // True when text equals the current code exactly.
    bool checkCode(const QString &text);
    // A new code from the current time, its outlines, and a repaint.
    void refresh();
    // The same from a given seed: the code and its picture depend on the seed alone.
    void refresh(quint32 seed);
    int codeLength() const { return codeLen; }

    // Second x 1000 + millisecond of the current local time: the seed refresh() uses.
    static quint32 seedNow();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void chooseCode(quint32 seed);
    void buildGlyphs();
    void paintBuffer(const QRect &rect);
    int roll() { return int(random.bounded(0x7fffffff)); }

    QString codeText;
    QStringList alphabet;
    QStringList chosen;
    QList<QPainterPath *> glyphs;
    QList<Qt::GlobalColor> colours;
    QImage buffer;
    QRandomGenerator random;
    bool redraw = false;
    const int noisePoints = 60;
    const int maxRotation = 10;
    const int scaleSpread = 15;
    const int codeLen = 4;
};
