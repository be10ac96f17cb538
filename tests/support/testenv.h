#pragma once

#include <QString>

// What every test needs of its surroundings: a private, empty home folder (so the client's
// application-data folder, settings and database are the test's own) and the paths of the
// programs under test.
namespace TestEnv {

// Empties $HOME (set per test by CTest) and returns it.
QString freshHome();

// Path of a built program from the environment (TUTORA_BIN, RENOVO_BIN, ...); empty when unset.
QString programPath(const char *envName);

// Root of the source tree (fixtures live under tests/).
QString sourceDir();

} // namespace TestEnv
