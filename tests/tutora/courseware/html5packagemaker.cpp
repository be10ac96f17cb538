// html5packagemaker FOLDER
// Writes the tests' HTML5 course package (a page, its scripted player, the outline of three
// slides and the slide picture) into FOLDER, for the demo classroom's course files.
#include "html5fixture.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 2) {
        QTextStream(stderr) << "usage: html5packagemaker FOLDER\n";
        return 2;
    }
    if (!Html5Fixture::writePackage(args.at(1), {2, 1, 3})) {
        QTextStream(stderr) << "html5packagemaker: cannot write the package in " << args.at(1) << "\n";
        return 1;
    }
    return 0;
}
