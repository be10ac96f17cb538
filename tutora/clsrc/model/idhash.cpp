/*
 * Computes the shared record-id hash from the first four MD5 digest bytes, giving the same number
 * on any host byte order.
 */
#include "model/idhash.h"

#include <QCryptographicHash>
#include <QtEndian>

uint IdHash::md5Prefix(const QString &id)
{
    const QByteArray digest = QCryptographicHash::hash(id.toUtf8(), QCryptographicHash::Md5);
    return qFromLittleEndian<quint32>(digest.constData());
}
