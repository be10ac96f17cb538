/*
 * A value type for one position in a course file, declared as a Qt meta-type so it can be held in
 * a QVariant.
 */
#pragma once

#include <QMetaType>
#include <QString>

// A position in a course file: file, page, animation step and the file's page count.
class DrawControl
{
public:
    DrawControl();
    virtual ~DrawControl();

    // Takes all four fields from the other position, replacing this one's.
    void copy(const DrawControl &other);

    QString getFileId() const { return fileId; }
    void setFileId(const QString &value) { fileId = value; }
    quint32 getPageId() const { return pageId; }
    void setPageId(quint32 value) { pageId = value; }
    quint32 getStepId() const { return stepId; }
    void setStepId(quint32 value) { stepId = value; }
    quint32 getPageCount() const { return pageCount; }
    void setPageCount(quint32 value) { pageCount = value; }

    bool operator==(const DrawControl &other) const;

private:
    QString fileId;
    quint32 pageId = 0;
    quint32 stepId = 0;
    // The count starts at 1, so a fresh position describes page 0, step 0 of a one-page file.
    quint32 pageCount = 1;
};

Q_DECLARE_METATYPE(DrawControl)
