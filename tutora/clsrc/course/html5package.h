#pragma once

#include <QString>
#include <QVariant>

// The files of an HTML5 course package and the answers of its player script, read apart from
// any web view so that each rule can be tested as a table.
namespace Html5Package {

// "/data/pres/outline.xml" and "/data/pres/sb1.jpg", appended to the package folder.
QString outlinePath(const QString &folder);
QString slidePicturePath(const QString &folder);

// The package's page: the first file by name (hidden ones too, no symbolic links) whose
// suffix is exactly "html", as an absolute path; empty when there is none.
QString findHtmlFile(const QString &folder);

// The number of slides an outline declares: the child nodes, of every kind, of the second
// top-level node of the document (the one after the declaration). 0 when the text is no
// well-formed document, has no second top-level node or declares more slides than any
// course file has.
unsigned int slideCount(const QString &outline);
// The outline file read as UTF-8; 0 when it cannot be read.
unsigned int readSlideCount(const QString &outlineFile);

// "Presentation.CurrentStatus()": any defined answer means the player is ready.
bool isReadyAnswer(const QVariant &answer);
// "Presentation.ClickCount()": a whole number from 0 to 2^32 - 1, as a number or as decimal
// digits. False (count untouched) for anything else: undefined, negative, fractional, not a
// number, text that is not plain digits.
bool readClickCount(const QVariant &answer, unsigned int &count);

} // namespace Html5Package
