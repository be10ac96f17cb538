#include "commandlinemanager.h"

#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QApplication>
#include <QCommandLineParser>

void CommandLineManager::initial(const QApplication &app)
{
    QCommandLineParser parser;
    parser.addHelpOption();
    parser.addVersionOption();
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);

    struct Endpoint
    {
        const char *name;
        const char *description;
        const char *valueName;
        QString *global;
    };
    const Endpoint endpoints[] = {
        {"host-socket-addr", "Connect to socket host address", "host", &g_socketHost},
        {"host-socket-port", "Connect to socket host port", "port", &g_socketPort},
        {"host-file-addr", "Connect to file host address", "host", &g_fileHost},
        {"host-file-port", "Connect to file host port", "port", &g_filePort},
        {"host-crash-addr", "Connect to crash host address", "host", &g_crashHost},
        {"host-crash-port", "Connect to crash host port", "port", &g_crashPort},
        {"host-http-addr", "Connect to http host address", "host", &g_httpHost},
        {"host-http-port", "Connect to http port", "port", &g_httpPort},
    };
    QList<QCommandLineOption> options;
    for (const Endpoint &endpoint : endpoints) {
        QCommandLineOption option(QString::fromLatin1(endpoint.name),
                                  QString::fromLatin1(endpoint.description));
        option.setValueName(QString::fromLatin1(endpoint.valueName));
        options.append(option);
    }
    const QCommandLineOption disableAutoRecord(QStringLiteral("disable-auto-record"),
                                               QStringLiteral("Disable auto record when start lesson"));
    const QCommandLineOption debug(QStringLiteral("debug"), QStringLiteral("Debug Model"));
    parser.addOptions(options);
    parser.addOption(disableAutoRecord);
    parser.addOption(debug);

    // The help, the version and a bad option end the process here: they print their text
    // alone, so the entry is logged once the options stand.
    parser.process(app);
    LOG_ENTRY(Info);

    for (int i = 0; i < options.size(); ++i) {
        if (parser.isSet(options.at(i)))
            *endpoints[i].global = parser.value(options.at(i));
    }
    if (parser.isSet(disableAutoRecord))
        g_autoRecord = false;
}
