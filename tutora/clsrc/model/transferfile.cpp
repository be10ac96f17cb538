/*
 * Keeps a transfer record's compound id in step with its fileId and userId parts, and gives the
 * record copying, equality and hashing for Qt containers.
 */
#include "model/transferfile.h"

#include "model/idhash.h"

#include <QStringList>
#include <QtDebug>

TransferFile::TransferFile() = default;

TransferFile::TransferFile(const TransferFile &other)
{
    *this = other;
}

// Copies derive fileId and userId from id again.
TransferFile &TransferFile::operator=(const TransferFile &other)
{
    if (this == &other)
        return *this;
    setId(other.m_id);
    m_fileName = other.m_fileName;
    m_fileUrl = other.m_fileUrl;
    m_fileMd5 = other.m_fileMd5;
    m_classTitle = other.m_classTitle;
    m_fileProgress = other.m_fileProgress;
    m_fileRange = other.m_fileRange;
    return *this;
}

TransferFile::~TransferFile() = default;

void TransferFile::setId(const QString &id)
{
    m_id = id;
    const QStringList parts = id.split(QLatin1Char('@'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    // A malformed id such as "a@b@c" or "abc" is still stored, while fileId and userId keep their
    // earlier values.
    if (parts.size() != 2) {
        qWarning() << "TransferFile::setId id error! id:" << id;
        return;
    }
    m_fileId = parts.at(0);
    m_userId = parts.at(1);
}

void TransferFile::composeId(const QString &fileId, const QString &userId)
{
    m_id = fileId + QLatin1Char('@') + userId;
    m_fileId = fileId;
    m_userId = userId;
}

bool TransferFile::operator==(const TransferFile &other) const
{
    // Equality looks only at fileId, so records for the same file under different users compare
    // equal.
    return m_fileId == other.m_fileId;
}

uint qHash(const TransferFile &file)
{
    return IdHash::md5Prefix(file.id());
}
