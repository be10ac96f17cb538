#pragma once

#include <QString>

// Free and total bytes of the disk that holds the working folder, and the line the lesson-review
// window shows about it: "当前磁盘 <disk> <free> GB 可用，共 <total> GB". On a failed query both
// figures are 0.
QString getDiskSpaceText(qint64 &freeBytes, qint64 &totalBytes);
