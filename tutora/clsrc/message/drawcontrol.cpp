/*
 * Copy and equality over the four position fields; copy overwrites every field of this object with
 * the other's.
 */
#include "message/drawcontrol.h"

DrawControl::DrawControl() = default;

DrawControl::~DrawControl() = default;

void DrawControl::copy(const DrawControl &other)
{
    fileId = other.fileId;
    pageId = other.pageId;
    stepId = other.stepId;
    pageCount = other.pageCount;
}

bool DrawControl::operator==(const DrawControl &other) const
{
    return fileId == other.fileId && pageId == other.pageId && stepId == other.stepId
           && pageCount == other.pageCount;
}
