#pragma once

#include <QImage>
#include <QLabel>
#include <QString>

// A label that shows one fixed picture stretched to its size: the placeholder the video panels
// and the meeting tile strip put in place of video.
class DefaultView : public QLabel
{
    Q_OBJECT

public:
    explicit DefaultView(const QString &path, QLabel *parent = nullptr);
    ~DefaultView() override;

    QImage picture() const { return image; }

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QImage image;
};
