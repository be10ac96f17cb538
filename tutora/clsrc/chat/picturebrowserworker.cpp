#include "chat/picturebrowserworker.h"

#include "chat/chatpictureimage.h"
#include "utils/logentry.h"

#include <QFileInfo>
#include <QImageWriter>
#include <QtMath>
#include <QSaveFile>
#include <QTransform>

namespace {
QSize reachOf(const QSize &fitInto)
{
    if (!fitInto.isValid() || fitInto.isEmpty())
        return QSize();
    return QSize(qCeil(fitInto.width() * PictureBrowserWorker::zoomReach),
                 qCeil(fitInto.height() * PictureBrowserWorker::zoomReach));
}

// The picture scaled to fit box keeping the shape of own, its size before any shrinking
// (smooth); an empty box: as it is.
QImage fitted(const QImage &image, const QSize &own, const QSize &box)
{
    if (image.isNull() || !box.isValid() || box.isEmpty())
        return image;
    const QSize target = own.scaled(box, Qt::KeepAspectRatio).expandedTo(QSize(1, 1));
    return target == image.size()
               ? image
               : image.scaled(target, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

PictureBrowserResult resultFor(int ticket, PictureBrowserResult::Kind kind, const QString &path)
{
    PictureBrowserResult out;
    out.ticket = ticket;
    out.kind = kind;
    out.path = path;
    return out;
}

bool covers(const QSize &outer, const QSize &inner)
{
    return outer.width() >= inner.width() && outer.height() >= inner.height();
}
} // namespace

PictureBrowserWorker::PictureBrowserWorker(QObject *parent) : QObject(parent)
{
    qRegisterMetaType<PictureBrowserResult>("PictureBrowserResult");
}

bool PictureBrowserWorker::canWrite(const QByteArray &format)
{
    return QImageWriter::supportedImageFormats().contains(format);
}

PictureBrowserWorker::FileStamp PictureBrowserWorker::stampOf(const QString &path)
{
    const QFileInfo info(path);
    FileStamp stamp;
    if (info.isFile()) {
        stamp.size = info.size();
        stamp.modified = info.lastModified();
    }
    return stamp;
}

bool PictureBrowserWorker::keeps(const QString &path) const
{
    return !m_source.isNull() && path == m_path && stampOf(path) == m_stamp;
}

bool PictureBrowserWorker::keep(const QString &path, const QSize &reach)
{
    if (keeps(path)
        && (!m_coveredBox.isValid() || m_source.size() == m_ownSize
            || (reach.isValid() && covers(m_coveredBox, reach))))
        return true;
    m_source = QImage();
    m_path = path;
    m_stamp = stampOf(path);
    const ChatPictureImage::Picture picture = ChatPictureImage::readFile(path, reach, true);
    if (picture.check == ChatPictureImage::Check::TooManyPixels)
        qWarning() << "the picture is past its pixel limit:" << path << picture.size;
    if (picture.image.isNull()) {
        qWarning() << "null img" << path;
        return false;
    }
    m_source = picture.image;
    m_ownSize = picture.size;
    m_coveredBox = reach;
    return true;
}

void PictureBrowserWorker::keepTurned(const QString &path, const QImage &turned,
                                      const QSize &reach)
{
    m_path = path;
    m_stamp = stampOf(path);
    m_ownSize = turned.size();
    m_coveredBox = reach;
    m_source = reach.isValid() && !covers(reach, turned.size())
                   ? fitted(turned, turned.size(), reach)
                   : turned;
}

void PictureBrowserWorker::loadIn(int ticket, const QString &path, const QSize &fitInto)
{
    LOG_ENTRY(Debug) << "path:" << path;
    PictureBrowserResult out = resultFor(ticket, PictureBrowserResult::Loaded, path);
    if (keep(path, reachOf(fitInto))) {
        out.image = fitted(m_source, m_ownSize, fitInto);
        m_currentSize = out.image.size();
    }
    out.currentSize = m_currentSize;
    emit resultOut(out);
}

void PictureBrowserWorker::scaleIn(int ticket, const QString &path, double factor)
{
    LOG_ENTRY(Debug) << "path:" << path << "factor:" << factor;
    PictureBrowserResult out = resultFor(ticket, PictureBrowserResult::Scaled, path);
    const QSize target(int(m_currentSize.width() * factor), int(m_currentSize.height() * factor));
    // The kept copy covers every step from the fitted size; it is decoded afresh only when the
    // file is not the one kept (it did not decode before, or was changed on the disk). Without
    // a size to start from (nothing was shown yet) there is nothing to scale.
    if (!target.isEmpty() && (keeps(path) || keep(path, reachOf(target)))) {
        out.image = fitted(m_source, m_ownSize, target);
        m_currentSize = out.image.size();
    }
    out.currentSize = m_currentSize;
    emit resultOut(out);
}

void PictureBrowserWorker::turnIn(int ticket, const QString &path, const QSize &fitInto)
{
    LOG_ENTRY(Debug) << "path:" << path;
    PictureBrowserResult out = resultFor(ticket, PictureBrowserResult::Turned, path);
    QImage turned;
    out.turn = turnFile(path, &turned);
    if (out.turn == PictureBrowserResult::TurnDone) {
        keepTurned(path, turned, reachOf(fitInto));
        turned = QImage();
        out.image = fitted(m_source, m_ownSize, fitInto);
    }
    // A turn leaves the zoom's size as it was.
    out.currentSize = m_currentSize;
    emit resultOut(out);
}

void PictureBrowserWorker::checkIn(int ticket, const QString &path)
{
    LOG_ENTRY(Debug) << "path:" << path;
    PictureBrowserResult out = resultFor(ticket, PictureBrowserResult::Checked, path);
    out.currentSize = m_currentSize;
    // Decoded small, it is only checked.
    out.decodes = keeps(path)
                  || !ChatPictureImage::readFile(path, QSize(64, 64)).image.isNull();
    if (!out.decodes)
        qWarning() << "null img" << path;
    emit resultOut(out);
}

PictureBrowserResult::TurnResult PictureBrowserWorker::turnFile(const QString &path,
                                                                 QImage *turned)
{
    // Written in the format the file really has, whatever its name says; a format Qt cannot
    // write (GIF) leaves the file untouched.
    ChatPictureImage::Picture picture = ChatPictureImage::readFile(path, QSize());
    if (picture.check != ChatPictureImage::Check::Decoded) {
        qWarning() << "the picture to turn does not decode! path:" << path;
        return PictureBrowserResult::TurnNotSaved;
    }
    if (!canWrite(picture.format)) {
        qWarning() << "the picture's format cannot be written, not turned! path:" << path
                   << "format:" << picture.format;
        return PictureBrowserResult::TurnFormatNotWritable;
    }
    QImage image = picture.image.transformed(QTransform().rotate(90), Qt::FastTransformation);
    picture.image = QImage(); // a whole picture is large: one copy at a time
    // The turned picture goes to a file beside it and replaces it only once wholly written.
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        qWarning() << "the rotated picture is not saved! path:" << path << file.errorString();
        return PictureBrowserResult::TurnNotSaved;
    }
    QImageWriter writer(&file, picture.format);
    if (!writer.write(image)) {
        qWarning() << "the rotated picture is not saved! path:" << path << writer.errorString();
        file.cancelWriting();
        return PictureBrowserResult::TurnNotSaved;
    }
    if (!file.commit()) {
        qWarning() << "the rotated picture is not saved! path:" << path << file.errorString();
        return PictureBrowserResult::TurnNotSaved;
    }
    if (turned)
        *turned = std::move(image);
    return PictureBrowserResult::TurnDone;
}
