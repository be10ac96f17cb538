#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QImage>
#include <QMetaType>
#include <QObject>
#include <QSize>
#include <QString>

// What the picture browser's worker hands back for one request.
class PictureBrowserResult
{
public:
    enum Kind { Loaded, Scaled, Turned, Checked };
    enum TurnResult { TurnDone, TurnFormatNotWritable, TurnNotSaved };

    virtual ~PictureBrowserResult() = default;

    int ticket = 0;
    Kind kind = Loaded;
    QString path;
    QImage image;         // what to show; null when the picture did not decode
    QSize currentSize;    // the size the next zoom step multiplies
    TurnResult turn = TurnNotSaved;
    bool decodes = false; // whether the picture decodes, for the courseware check
};
Q_DECLARE_METATYPE(PictureBrowserResult)

// Does the picture browser's decoding, scaling, turning and saving on a thread of its own, one
// request after the other in the order asked. The shown picture is decoded once, at the largest
// size its zoom steps can reach, and kept: a zoom step scales the kept copy and a return to the
// fitted size reuses it, so only a turn (which must rewrite the whole file) decodes it whole.
class PictureBrowserWorker final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(PictureBrowserWorker)

public:
    // The six enlarging steps of 1.2 reach 2.99 times the fitted size.
    static constexpr double zoomReach = 3.0;

    explicit PictureBrowserWorker(QObject *parent = nullptr);

    // Whether a picture of this format (the decoder's name) can be written back when turned.
    static bool canWrite(const QByteArray &format);
    // Turns the picture file a quarter clockwise in its own format; the file is replaced only
    // once the turned picture is wholly written, and left as it was otherwise. The turned
    // picture is handed back whole through turned when not null.
    static PictureBrowserResult::TurnResult turnFile(const QString &path, QImage *turned = nullptr);

public slots:
    // The picture fitted to fitInto; the zoom's size starts from it.
    void loadIn(int ticket, const QString &path, const QSize &fitInto);
    // The zoom's size times factor, fitted to the picture's shape.
    void scaleIn(int ticket, const QString &path, double factor);
    // A quarter turn written into the file, then the turned picture fitted to fitInto.
    void turnIn(int ticket, const QString &path, const QSize &fitInto);
    // Whether the picture decodes at all.
    void checkIn(int ticket, const QString &path);

signals:
    void resultOut(const PictureBrowserResult &result);

private:
    struct FileStamp
    {
        qint64 size = -1;
        QDateTime modified;
        bool operator==(const FileStamp &other) const
        {
            return size == other.size && modified == other.modified;
        }
    };
    static FileStamp stampOf(const QString &path);
    bool keeps(const QString &path) const;
    // Makes the kept copy that of path, decoded to cover reach; false when it does not decode.
    bool keep(const QString &path, const QSize &reach);
    void keepTurned(const QString &path, const QImage &turned, const QSize &reach);

    QString m_path;
    FileStamp m_stamp;
    QImage m_source;     // the picture at the largest size its zoom reaches (or its own)
    QSize m_ownSize;     // the picture's own size
    QSize m_coveredBox;  // the box m_source was decoded to cover; invalid: its own size
    QSize m_currentSize{-1, -1};
};
