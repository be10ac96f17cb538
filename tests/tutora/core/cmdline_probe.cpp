// Runs the command-line step and the host override as the client does at start, then prints
// the endpoint table, one "name=value" per line. With PROBE_SETTINGS_DIR set, that folder is
// the working folder whose config.ini holds "domain/dns".
#include "commandlinemanager.h"
#include "utils/globalfunc.h"
#include "utils/globalvalues.h"

#include <QApplication>
#include <QDir>

#include <cstdio>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCoreApplication::setApplicationName(QStringLiteral("Tutora"));
    QCoreApplication::setApplicationVersion(QStringLiteral("2.1.0"));
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext &, const QString &) {});
    CommandLineManager::initial(app);
    if (qEnvironmentVariableIsSet("PROBE_SETTINGS_DIR")) {
        QDir::setCurrent(qEnvironmentVariable("PROBE_SETTINGS_DIR"));
        GlobalFunc::applyDomainHost();
        // The settings reach the file from the event loop, as in the client.
        QCoreApplication::processEvents();
    }
    const QList<QPair<const char *, QString>> table = {
        {"socketHost", g_socketHost}, {"socketPort", g_socketPort}, {"fileHost", g_fileHost},
        {"filePort", g_filePort},     {"crashHost", g_crashHost},   {"crashPort", g_crashPort},
        {"httpHost", g_httpHost},     {"httpPort", g_httpPort},
        {"autoRecord", g_autoRecord ? QStringLiteral("true") : QStringLiteral("false")},
    };
    for (const auto &row : table)
        std::printf("%s=%s\n", row.first, row.second.toUtf8().constData());
    return 0;
}
