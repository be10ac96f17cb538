#pragma once

#include "media/videopicture.h"

#include <QImage>
#include <QString>
#include <QWidget>

namespace Ui {
class VideoView3;
}

// The main-and-sub picture widget of the meeting panel: like the school-class picture widget,
// but each picture belongs to a participant, frames are routed by the sender's user id and the
// pictures are started and stopped by user id.
class VideoView3 : public QWidget
{
    Q_OBJECT

public:
    explicit VideoView3(QWidget *parent = nullptr);
    ~VideoView3() override;

    void setDefaultImage();
    void setDefaultFlip();
    void setShowMainImage(const QString &uid, const bool isStart);
    void setShowSubImage(const QString &uid, const bool isStart);
    void showFlipVideoImage();
    bool containsUserId(const QString &uid) const;

    QString mainUserId() const { return showMainUserId; }
    QString subUserId() const { return showSubUserId; }
    bool isFlipped() const { return flipped; }
    QString subName() const { return subUserName; }
    QImage mainImage() const { return mainPicture; }
    QImage subImage() const { return subPicture; }
    QImage mainLabelImage() const;
    QImage subLabelImage() const;
    bool isSubLabelVisible() const;

public slots:
    void showVideoImageIn(const QString &uid, const QImage &image);
    void showVideoChangeIn(const QString &fromUserId, const QString &toUserId, const bool isMain);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void initial();

    Ui::VideoView3 *form;
    VideoPicture::Layers *layers = nullptr;
    QImage subPicture;
    QImage mainPicture;
    VideoPicture::SwapClick click;
    QString showMainUserId;
    QString showSubUserId;
    bool flipped = false;
    QString subUserName;
};
