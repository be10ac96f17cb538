#pragma once

#include "media/videopicture.h"

#include <QImage>
#include <QString>
#include <QWidget>

namespace Ui {
class VideoView;
}

// The picture widget of the school-class video panel: one main picture filling the widget
// and, over it, an optional sub picture in the lower-right third; a left click in that third
// swaps the two. Frames arrive decoded; placeholders show until the first frame.
class VideoView : public QWidget
{
    Q_OBJECT

public:
    explicit VideoView(QWidget *parent = nullptr);
    ~VideoView() override;

    void setDefaultImage();
    void setMainImageStart();
    void setSubImageStart(const QString &name);
    void setSubImageEnd();
    void setDefaultFlip();
    void showFlipVideoImage();

    bool isMainStarted() const { return mainStarted; }
    bool isSubShown() const { return subShown; }
    bool isFlipped() const { return flipped; }
    QString subName() const { return subUserName; }
    QImage mainImage() const { return mainPicture; }
    QImage subImage() const { return subPicture; }
    // The pictures as the two labels show them now (null when a label shows nothing).
    QImage mainLabelImage() const;
    QImage subLabelImage() const;
    bool isSubLabelVisible() const;

public slots:
    void showVideoImage(bool isMain, const QImage &image);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void initial();

    Ui::VideoView *form;
    VideoPicture::Layers *layers = nullptr;
    QImage subPicture;
    QImage mainPicture;
    VideoPicture::SwapClick click;
    bool mainStarted = false;
    bool subShown = false;
    bool flipped = false;
    QString subUserName;
};
