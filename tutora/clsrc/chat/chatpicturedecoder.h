#pragma once

#include "chat/chatpictureimage.h"

#include <QObject>

// Checks and shrinks received chat pictures on a thread of its own, so neither a large picture
// nor a hostile one can hold up the board: the header's size is read first, a picture past the
// pixel limit is refused undecoded, and a good one comes back as a row-sized thumbnail.
class ChatPictureDecoder final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ChatPictureDecoder)

public:
    explicit ChatPictureDecoder(QObject *parent = nullptr);

public slots:
    void decodeIn(const QString &senderId, const QByteArray &body);

signals:
    void decodedOut(const ChatPictureDecoded &decoded);
};
