/*
 * Keeps a course file record's compound id split into fileIdAll and userId, derives its course
 * type from the file name's extension, and gives the record copying, equality and hashing for Qt
 * containers. Assignment goes through setId and setCourseType, so the derived fields come from the
 * source's id and file name rather than from its stored values.
 */
#include "model/userfile.h"

#include "model/idhash.h"

#include <QStringList>
#include <QtDebug>

UserFile::UserFile() = default;

UserFile::UserFile(const UserFile &other)
{
    *this = other;
}

// Copies derive fileIdAll, userId and courseType from id and fileName again.
UserFile &UserFile::operator=(const UserFile &other)
{
    if (this == &other)
        return *this;
    setId(other.m_id);
    m_fileName = other.m_fileName;
    m_fileUrl = other.m_fileUrl;
    m_downloadMark = other.m_downloadMark;
    m_fileSize = other.m_fileSize;
    m_uploadDate = other.m_uploadDate;
    m_status = other.m_status;
    m_fileCount = other.m_fileCount;
    setCourseType(other.m_fileName);
    m_isLocal = other.m_isLocal;
    return *this;
}

UserFile::~UserFile() = default;

void UserFile::setId(const QString &id)
{
    m_id = id;
    const QStringList parts = id.split(QLatin1Char('@'), Qt::KeepEmptyParts, Qt::CaseSensitive);
    // An id without exactly one "@" is kept, but fileIdAll and userId stay unchanged.
    if (parts.size() != 2) {
        qWarning() << "UserFile::setId the id error!";
        return;
    }
    m_fileIdAll = parts.at(0);
    m_userId = parts.at(1);
}

void UserFile::composeId(const QString &fileIdAll, const QString &userId)
{
    m_id = fileIdAll + QLatin1Char('@') + userId;
    m_fileIdAll = fileIdAll;
    m_userId = userId;
}

void UserFile::setCourseType(const QString &fileName)
{
    const int dot = fileName.lastIndexOf(QLatin1Char('.'));
    // The suffix after the last dot is lowercased, so "Lesson.PPTX" gives "pptx" and type 2; a
    // name without a dot gives an empty suffix, type 0 and a warning.
    const QString suffix = dot < 0 ? QString() : fileName.mid(dot + 1).toLower();
    static const QStringList presentation = {"ppt", "pptx"};
    static const QStringList document = {"pdf", "doc", "docx", "png", "jpg"};
    static const QStringList video = {"mpg", "avi", "mp4", "wmv", "rmvb", "flv", "3gp"};
    static const QStringList audio = {"wav", "mp3", "m4a"};
    if (presentation.contains(suffix)) {
        m_courseType = 2;
    } else if (document.contains(suffix)) {
        m_courseType = 1;
    } else if (video.contains(suffix)) {
        m_courseType = 3;
    } else if (audio.contains(suffix)) {
        m_courseType = 4;
    } else {
        qWarning() << "unknow fileType:" << suffix;
        m_courseType = 0;
    }
}

bool UserFile::operator==(const UserFile &other) const
{
    // Equality compares fileIdAll only and ignores the owning user.
    return m_fileIdAll == other.m_fileIdAll;
}

uint qHash(const UserFile &file)
{
    return IdHash::md5Prefix(file.id());
}
