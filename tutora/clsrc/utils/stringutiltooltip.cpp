// StringUtil's one helper that needs Qt's text module: kept apart so that the parsers built
// without it (the fuzz targets link Qt Core only) can share stringutil.cpp.
#include "utils/stringutil.h"

#include <QTextDocument>

QString StringUtil::plainToolTip(const QString &text)
{
    return text.isEmpty() ? QString() : Qt::convertFromPlainText(text);
}
