#pragma once

#include <QImage>
#include <QWidget>

class QHBoxLayout;
class QLabel;

// One picture of the WebRTC video panel: a label that shows the latest frame stretched to the
// widget, or the placeholder picture while there is no video.
class VideoShowWebrtc : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(VideoShowWebrtc)

public:
    explicit VideoShowWebrtc(QWidget *parent = nullptr);
    ~VideoShowWebrtc() override;

    // The frame stretched to the widget's size, smoothly, without keeping the aspect ratio.
    void showImage(const QImage &image);
    // The placeholder: the first time as the widget's own background, later in the label.
    void showDefaultImage();

    QLabel *label() const { return pictureLabel; }
    bool isFirstDefault() const { return firstDefault; }

protected:
    // Lets the style sheet's background picture be drawn on this plain widget.
    void paintEvent(QPaintEvent *event) override;

private:
    bool firstDefault = true;
    QLabel *pictureLabel = nullptr;
    QHBoxLayout *layout = nullptr;
};
