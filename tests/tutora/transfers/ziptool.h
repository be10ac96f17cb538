#pragma once

// Builds zip packages for the download tests, entries in the given order. A name ending in "/"
// is a folder entry; link entries carry the Unix link mode.
#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <QByteArray>
#include <QFile>
#include <QMetaType>
#include <QList>
#include <QPair>
#include <QString>

namespace ZipTool {

struct Entry
{
    QString name;
    QByteArray data;
    bool link = false;
};

inline QByteArray make(const QList<Entry> &entries, const QString &scratchPath)
{
    {
        QuaZip zip(scratchPath);
        if (!zip.open(QuaZip::mdCreate))
            return QByteArray();
        for (const Entry &e : entries) {
            QuaZipNewInfo info(e.name);
            if (e.link)
                info.externalAttr = quint32(0120777) << 16;
            QuaZipFile file(&zip);
            if (!file.open(QIODevice::WriteOnly, info))
                return QByteArray();
            file.write(e.data);
            file.close();
        }
        zip.close();
    }
    QFile f(scratchPath);
    f.open(QIODevice::ReadOnly);
    return f.readAll();
}

} // namespace ZipTool

Q_DECLARE_METATYPE(ZipTool::Entry)
