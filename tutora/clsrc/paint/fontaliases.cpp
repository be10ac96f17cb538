/*
 * Loads the alias file from the resources into fontconfig's current configuration exactly once,
 * even when several threads call it, and returns the cached result.
 */
#include "paint/fontaliases.h"

#include "paint/paintresources.h"

#include <QFile>
#include <QtDebug>

#include <fontconfig/fontconfig.h>

#include <mutex>

bool FontAliases::install()
{
    static std::once_flag once;
    static bool loaded = false;
    std::call_once(once, [] {
        paintResourcesInitial();
        QFile file(QStringLiteral(":/fonts/tutora-fonts.conf"));
        // A missing resource or a failed parse leaves loaded false, and every later call returns
        // false as well.
        if (!file.open(QIODevice::ReadOnly)) {
            qWarning().noquote() << "the font alias file open error! file:" << file.fileName();
            return;
        }
        const QByteArray xml = file.readAll();
        FcConfig *config = FcConfigGetCurrent();
        loaded = config
                 && FcConfigParseAndLoadFromMemory(
                        config, reinterpret_cast<const FcChar8 *>(xml.constData()), FcTrue);
        if (!loaded)
            qWarning().noquote() << "the font alias load error! file:" << file.fileName();
    });
    return loaded;
}
