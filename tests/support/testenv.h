#pragma once

#include <QByteArray>
#include <QString>

class QProcess;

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

// Bytes of a fixed pseudo-random sequence: the same fixture in every run.
QByteArray randomBytes(int size, quint32 seed);

// Ends a started program: asks it to terminate, kills it when it does not within 5 s.
void stopProcess(QProcess &process);

} // namespace TestEnv
