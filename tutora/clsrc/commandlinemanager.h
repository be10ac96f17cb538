#pragma once

class QCoreApplication;
class QStringList;

// Options that replace the built-in endpoints and switch off automatic recording. The help and
// version options and invalid options end the process inside initial().
class CommandLineManager
{
public:
    static void initial(const QCoreApplication &app);
    // Whether these arguments ask for the help or the version text alone, which initial() prints
    // before it ends the process; no GUI application is needed for it. False as well when an
    // argument may be one of the GUI toolkit's own options (an unknown option, or a value that
    // starts with a dash), which only the GUI application takes out of the arguments.
    static bool asksForHelpOrVersion(const QStringList &arguments);
};
