/*
 * Answers every load and loaded query with false and logs a fixed line for each call.
 */
#include "platform/rtcsdklibrary.h"

#include <QDebug>

bool RtcSdkLibrary::load()
{
    qDebug() << "hWebrtcModule == NULL";
    return false;
}

bool RtcSdkLibrary::isLoaded()
{
    return false;
}

void RtcSdkLibrary::release()
{
    qWarning() << "!funcRelease";
}
