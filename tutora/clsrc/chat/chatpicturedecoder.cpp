/*
 * Decodes a received picture body and emits the sender, the body and its thumbnail together in one
 * value.
 */
#include "chat/chatpicturedecoder.h"

ChatPictureDecoder::ChatPictureDecoder(QObject *parent) : QObject(parent)
{
    // The type is registered so it can travel through queued connections between threads.
    qRegisterMetaType<ChatPictureDecoded>("ChatPictureDecoded");
}

void ChatPictureDecoder::decodeIn(const QString &senderId, const QByteArray &body)
{
    ChatPictureDecoded decoded;
    decoded.senderId = senderId;
    decoded.body = body;
    decoded.picture = ChatPictureImage::readBytes(body, ChatPictureImage::thumbnailBox, true);
    emit decodedOut(decoded);
}
