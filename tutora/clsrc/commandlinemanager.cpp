#include "commandlinemanager.h"

#include "utils/globalvalues.h"
#include "utils/logentry.h"

#include <QCommandLineParser>
#include <QCoreApplication>

namespace {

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

const QString disableAutoRecord = QStringLiteral("disable-auto-record");

// One set-up for every parse, so the help text is the same whichever application prints it.
void setUp(QCommandLineParser &parser)
{
    parser.addHelpOption();
    parser.addVersionOption();
    parser.setSingleDashWordOptionMode(QCommandLineParser::ParseAsLongOptions);
    for (const Endpoint &endpoint : endpoints) {
        QCommandLineOption option(QString::fromLatin1(endpoint.name),
                                  QString::fromLatin1(endpoint.description));
        option.setValueName(QString::fromLatin1(endpoint.valueName));
        parser.addOption(option);
    }
    parser.addOption(QCommandLineOption(disableAutoRecord, QStringLiteral("Disable auto record when start lesson")));
    parser.addOption(QCommandLineOption(QStringLiteral("debug"), QStringLiteral("Debug Model")));
}

} // namespace

void CommandLineManager::initial(const QCoreApplication &app)
{
    QCommandLineParser parser;
    setUp(parser);

    // The help, the version and a bad option end the process here: they print their text
    // alone, so the entry is logged once the options stand.
    parser.process(app);
    LOG_ENTRY(Info);

    for (const Endpoint &endpoint : endpoints) {
        const QString name = QString::fromLatin1(endpoint.name);
        if (parser.isSet(name))
            *endpoint.global = parser.value(name);
    }
    if (parser.isSet(disableAutoRecord))
        g_autoRecord = false;
}

bool CommandLineManager::asksForHelpOrVersion(const QStringList &arguments)
{
    QCommandLineParser parser;
    setUp(parser);
    if (!parser.parse(arguments))
        return false;
    // "--host-socket-addr -style --help": the GUI application would take "-style --help" as its
    // own option and leave the address without a value.
    for (const Endpoint &endpoint : endpoints) {
        for (const QString &value : parser.values(QString::fromLatin1(endpoint.name)))
            if (value.startsWith(QLatin1Char('-')))
                return false;
    }
    // Not the help with the toolkit's options: it lists those of the application that prints it.
    return parser.isSet(QStringLiteral("version")) || parser.isSet(QStringLiteral("help"));
}
