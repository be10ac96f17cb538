/*
 * Writes a minimal one-sheet .xlsx file: a zip of five XML parts made with QuaZip.
 * writeDemoWorkbook builds the fixed package, relationship and workbook parts around the sheet
 * that sheetOf renders from the rows, and column turns a column index into letters. Every cell is
 * an inline text string, so no shared-strings or styles part is needed.
 */
#include "demoworkbook.h"

#include <QFile>
#include <QPair>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

namespace {

QByteArray escaped(const QString &text)
{
    // Escapes the XML specials so any cell text stays well formed, and encodes as UTF-8 to match
    // the declaration.
    return text.toHtmlEscaped().toUtf8();
}

// Column letters of a cell reference: A..Z, then AA...
QByteArray column(int index)
{
    QByteArray letters;
    // Bijective base 26. Example: 26 becomes 27, which gives 'A' and leaves 1, which gives 'A':
    // "AA"; 25 gives "Z".
    for (++index; index > 0; index = (index - 1) / 26)
        letters.prepend(char('A' + (index - 1) % 26));
    return letters;
}

QByteArray sheetOf(const QList<QStringList> &rows)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n"
                     "<worksheet xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\"><sheetData>";
    for (int r = 0; r < rows.size(); ++r) {
        // Row and cell references are 1-based, so row index 0 is "1" and its first cell "A1".
        xml += "<row r=\"" + QByteArray::number(r + 1) + "\">";
        for (int c = 0; c < rows.at(r).size(); ++c)
            xml += "<c r=\"" + column(c) + QByteArray::number(r + 1) + "\" t=\"inlineStr\"><is><t>"
                   + escaped(rows.at(r).at(c)) + "</t></is></c>";
        xml += "</row>";
    }
    return xml + "</sheetData></worksheet>";
}

} // namespace

bool writeDemoWorkbook(const QString &path, const QList<QStringList> &rows)
{
    const QByteArray head = "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\n";
    // The content-types part lists the workbook and sheet; the relationships point from the
    // package to the workbook and from the workbook to sheet1.
    const QList<QPair<QString, QByteArray>> parts = {
        {"[Content_Types].xml",
         head + "<Types xmlns=\"http://schemas.openxmlformats.org/package/2006/content-types\">"
                "<Default Extension=\"rels\" ContentType=\"application/vnd.openxmlformats-package.relationships+xml\"/>"
                "<Default Extension=\"xml\" ContentType=\"application/xml\"/>"
                "<Override PartName=\"/xl/workbook.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml\"/>"
                "<Override PartName=\"/xl/worksheets/sheet1.xml\" "
                "ContentType=\"application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml\"/></Types>"},
        {"_rels/.rels",
         head + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "officeDocument\" Target=\"xl/workbook.xml\"/></Relationships>"},
        {"xl/workbook.xml",
         head + "<workbook xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\" "
                "xmlns:r=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships\">"
                "<sheets><sheet name=\"Sheet1\" sheetId=\"1\" r:id=\"rId1\"/></sheets></workbook>"},
        {"xl/_rels/workbook.xml.rels",
         head + "<Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
                "<Relationship Id=\"rId1\" Type=\"http://schemas.openxmlformats.org/officeDocument/2006/relationships/"
                "worksheet\" Target=\"worksheets/sheet1.xml\"/></Relationships>"},
        {"xl/worksheets/sheet1.xml", sheetOf(rows)}};
    // Removed first, so a write that fails leaves no earlier table at the path.
    QFile::remove(path);
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdCreate))
        return false;
    for (const auto &part : parts) {
        QuaZipFile file(&zip);
        // A failure partway returns false and leaves an incomplete archive.
        if (!file.open(QIODevice::WriteOnly, QuaZipNewInfo(part.first)) || file.write(part.second) != part.second.size())
            return false;
        file.close();
    }
    zip.close();
    // Errors from closing the archive only show here; 0 means success.
    return zip.getZipError() == 0;
}
