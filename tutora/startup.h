#pragma once

class CNetwork;
class QString;

// Steps of the start-up sequence that main runs in order.

// Before the GUI application: arguments that ask for the help or the version text get it, and the
// process ends (0). The texts need no display, and nothing of the start (data folder, log file)
// is made for them. Otherwise nothing happens.
void answerHelpOrVersion(int &argc, char **argv);
// UI scale step from the first screen's logical DPI: 1.0, 1.25, 1.5, 1.75 or 2.0.
double screenScaleFactor();
// The step for a ratio a of logical DPI to 96.
double scaleStep(double a);
// The values main itself sets: board selector, application name and version, log file path.
void initGlobalValues();
// Types that cross threads in queued signals.
void registerMetaTypes();
// Compares the local clock with network time; more than 1800 s apart either way sets
// g_timeOutOfSync and warns the user in a modal box. Returns whether the clock is out of sync.
bool verifyNetworkTime(const CNetwork &network);
// Tells the user that the client could not start and gives the exit code to end with.
int startupFailed();
// Makes the data folder with every missing level and enters it; false (and a line on the
// error output, the log is not open yet) when either fails, e.g. a plain file in its place.
bool enterDataFolder(const QString &folder);
// Tells the user that the data folder cannot be made and gives the exit code to end with.
int dataFolderFailed(const QString &folder);
// A request to end that comes while the start waits on a box of its own closes the box as
// its button would; the start then ends instead of going further.
void closeStartBox();
