#pragma once

#include "platform/reviewmediaplayer.h"

#include <QString>
#include <QWidget>

class MediaSlider;
class QHBoxLayout;
class QLabel;
class QPushButton;
class QSlider;
class QSpacerItem;
class QToolBox;
class QVBoxLayout;
class ReviewVideoWidget;

// The player window of lesson review: the videos of one recorded lesson as a (hidden) list,
// the first one playing, with play/pause, a seek bar that jumps to a click, ten-second steps,
// a volume slider and the position and length as "HH:mm:ss".
class VideoPlayView : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY(VideoPlayView)

public:
    explicit VideoPlayView(QWidget *parent = nullptr);
    ~VideoPlayView() override;

    // The volume slider's value as the output's software volume in per cent: the slider's
    // middle is nominal volume, its end libVLC's highest.
    static int volumePercent(int sliderValue);
    // Whether the output's volume is far enough from the slider's to be set (two steps or more).
    static bool volumeDiffers(int outputPercent, int sliderValue);
    static QString timeText(qint64 ms);

    ReviewMediaPlayer *player() const { return mediaPlayer; }
    ReviewVideoWidget *renderer() const { return videoWidget; }
    MediaSlider *progressSlider() const { return slider; }
    QLabel *currentTimeLabel() const { return currentLabel; }
    QLabel *totalTimeLabel() const { return totalLabel; }
    QPushButton *playButton() const { return playOrStopBtn; }
    QPushButton *stepForwardButton() const { return backwardBtn; }
    QPushButton *stepBackButton() const { return forwardBtn; }
    QSlider *volumeSlider() const { return volume; }
    QToolBox *listBox() const { return toolBox; }
    QVBoxLayout *playListLayout() const { return listLayout; }
    QString currentFile() const { return current; }
    bool isEnded() const { return endFlag; }

signals:
    void signalAddList(QString playId, QString title, QString videoUrl);
    void signalClose();

public slots:
    void slotGetVideoLists(const QString &json);
    void slotRestoreOrMaxsize(const bool &maximized);
    void onOpenFile(QString url);
    void playOrPause(bool checked);
    void onStartPlay();
    void onStopPlay();
    void onPositionChange(qint64 ms);
    void onPaused(bool paused);
    void onMediaStatusChanged();
    void seek();
    void seek(int value);
    void onSeekFinished(qint64 ms);
    void setVolume();
    void handleError(const QString &text);
    void onSetListVisiable(bool visible);

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void setupForm();
    void connectControls();
    void clearList();

    // Form.
    QWidget *videoArea = nullptr;
    QVBoxLayout *videoLayout = nullptr;
    QToolBox *toolBox = nullptr;
    QWidget *playList = nullptr;
    QVBoxLayout *listLayout = nullptr;
    QWidget *timeWidget = nullptr;
    QWidget *toolWidget = nullptr;
    QHBoxLayout *toolLayout = nullptr;
    QSpacerItem *firstSpacer = nullptr;
    QWidget *horizontalWidget = nullptr;
    QPushButton *forwardBtn = nullptr;
    QPushButton *playOrStopBtn = nullptr;
    QPushButton *backwardBtn = nullptr;
    QPushButton *speakBtn = nullptr;
    QSlider *volume = nullptr;
    QPushButton *displayBtn = nullptr;
    MediaSlider *slider = nullptr;
    QLabel *currentLabel = nullptr;
    QLabel *totalLabel = nullptr;

    ReviewMediaPlayer *mediaPlayer = nullptr;
    ReviewVideoWidget *videoWidget = nullptr;
    QString current;
    bool endFlag = false;
};
