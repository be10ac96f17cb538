#include "platform/diskspace.h"

#include <QDir>
#include <QStorageInfo>

QString getDiskSpaceText(qint64 &freeBytes, qint64 &totalBytes)
{
    const QStorageInfo storage(QDir::currentPath());
    const bool ok = storage.isValid() && storage.isReady();
    freeBytes = ok ? storage.bytesAvailable() : 0;
    totalBytes = ok ? storage.bytesTotal() : 0;
    // The disk is named by its mount point, the counterpart of a drive letter.
    const QString disk = ok ? storage.rootPath() : QDir::currentPath().section(QLatin1Char('/'), 0, 0);
    constexpr double gb = 1024.0 * 1024.0 * 1024.0;
    return QStringLiteral("当前磁盘 %1 %2 GB 可用，共 %3 GB")
        .arg(disk)
        .arg(freeBytes / gb, 0, 'f', 2)
        .arg(totalBytes / gb, 0, 'f', 2);
}
