#include "maintool/netflow.h"

#include "platform/interfacecounters.h"
#include "utils/logentry.h"

#include <QTimer>

NetFlow::NetFlow(QObject *parent)
    : QObject(parent),
      timer(new QTimer),
      countersPath(QString::fromLatin1(InterfaceTable::kDefaultPath)),
      clock(&InterfaceTable::bootClockMs)
{
    connect(timer, &QTimer::timeout, this, &NetFlow::slotGetFlow);
    timer->start(kSampleMs);
}

NetFlow::~NetFlow()
{
    timer->stop();
    delete timer;
}

void NetFlow::setCountersPath(const QString &path)
{
    countersPath = path;
}

void NetFlow::setClock(const std::function<quint64()> &nowMs)
{
    clock = nowMs;
}

void NetFlow::slotGetFlow()
{
    const quint64 tick = clock();
    InterfaceCounters counters;
    if (!InterfaceTable::readCounters(countersPath, counters)) {
        // Nothing to measure; the next readable sample measures from the last one.
        qWarning() << "NetFlow::slotGetFlow no interface counters this sample";
        return;
    }
    if (counters.receivedOctets < previousReceived || counters.sentOctets < previousSent) {
        // An interface went away or its counters restarted: no rate from this pair, but the
        // sample is the base of the next one, or the meter would stay silent from now on.
        qInfo() << "NetFlow::slotGetFlow counters went backwards; measuring from this sample";
        previousReceived = counters.receivedOctets;
        previousSent = counters.sentOctets;
        previousTick = tick;
        return;
    }
    if (tick <= previousTick) {
        // No time has passed (or the clock stepped back): no division by it.
        return;
    }
    const double milliseconds = double(tick - previousTick);
    // octets per millisecond = kilobytes (1000 octets) per second
    uploadRate = double(counters.sentOctets - previousSent) / milliseconds;
    downloadRate = double(counters.receivedOctets - previousReceived) / milliseconds;
    previousReceived = counters.receivedOctets;
    previousSent = counters.sentOctets;
    previousTick = tick;
    emit signalNetFlowChange(uploadRate, downloadRate);
}
