/*
 * Declares one tile whose state is whether it shows, whose frames it shows and the audio toggle,
 * with getters for both the kept image and what the label holds now.
 */
#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

class QGridLayout;
class QLabel;
class QPushButton;
class QStackedLayout;

namespace Ui {
class VideoViewOne;
}

// One meeting tile: shows the frames of one participant at a time, the no-camera picture while
// it waits, and reports clicks on itself.
class VideoViewOne : public QWidget
{
    Q_OBJECT

public:
    explicit VideoViewOne(QWidget *parent = nullptr);
    ~VideoViewOne() override;

    void setDefaultImage();

    bool isShowing() const { return showing; }
    QString currentShowId() const { return showId; }
    bool isPlayAudio() const { return playAudio; }
    QImage currentImage() const { return current; }
    QImage labelImage() const;
    QPushButton *playAudioButton() const { return audioButton; }

signals:
    void mouseClickedOut(QString uid);
    void playAudioClickedOut(QString uid, bool play);

public slots:
    void startShowImageIn(const QString &uid);
    void stopShowImageIn();
    void showVideoImageIn(const QImage &image);
    void playAudioClickedIn();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    Ui::VideoViewOne *form;
    QStackedLayout *stack;
    QWidget *overlay;
    QGridLayout *overlayGrid;
    QPushButton *audioButton;
    QLabel *pictureLabel;
    // The image last set, kept unscaled so each resize stretches it again from the source.
    QImage current;
    QImage defaultPicture;
    // Set by a left press and cleared by any move; a release counts as a click only while it is
    // set.
    bool armed = false;
    // True from startShowImageIn until setDefaultImage; it gates frames, the audio toggle and
    // clicks.
    bool showing = false;
    QString showId;
    bool playAudio = false;
};
