#pragma once

#include <QImage>
#include <QWidget>

class ReviewMediaPlayer;

// Draws the review player's latest picture, scaled to fit with its proportions kept, on black.
class ReviewVideoWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(ReviewVideoWidget)

public:
    explicit ReviewVideoWidget(QWidget *parent = nullptr);
    ~ReviewVideoWidget() override;

    void setPlayer(ReviewMediaPlayer *player);
    // Drops the picture (the player stopped).
    void clear();
    int framesShown() const { return frames; }

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void slotFrameReady();

    ReviewMediaPlayer *source = nullptr;
    QImage frame;
    int frames = 0;
};
