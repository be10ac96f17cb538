/*
 * Shows one image, loaded once from the path, scaled by VideoPicture::stretched to each new size
 * the label is given.
 */
#include "media/defaultview.h"

#include "media/videopicture.h"
#include "media/videoviewresources.h"
#include "utils/logentry.h"

#include <QPixmap>
#include <QResizeEvent>

DefaultView::DefaultView(const QString &path, QLabel *parent) : QLabel(parent)
{
    LOG_ENTRY(Debug) << "path:" << path << "parent:" << parent;
    videoViewResourcesInitial();
    image.load(path);
    // The picture follows the label, never the other way round.
    setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Ignored);
}

DefaultView::~DefaultView() = default;

void DefaultView::resizeEvent(QResizeEvent *event)
{
    // The image is rescaled from the original on every resize, so repeated resizes never compound
    // scaling loss.
    setPixmap(QPixmap::fromImage(VideoPicture::stretched(image, event->size())));
    QLabel::resizeEvent(event);
}
