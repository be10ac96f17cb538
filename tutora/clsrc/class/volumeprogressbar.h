#pragma once

#include <QProgressBar>

// A progress bar drawn as a row of short segments: 4 pixels wide, one every 8 pixels, blue up
// to the value and grey after it. Nothing else is drawn.
class VolumeProgressBar : public QProgressBar
{
    Q_OBJECT
    Q_DISABLE_COPY(VolumeProgressBar)

public:
    using QProgressBar::QProgressBar;

protected:
    void paintEvent(QPaintEvent *event) override;
};
