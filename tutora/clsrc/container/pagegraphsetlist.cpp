/*
 * Stores one graph-set id per page position in a vector and checks each index against its size.
 */
#include "container/pagegraphsetlist.h"

#include "utils/logentry.h"

// size + 1 is formed in 64 bits and capped at INT_MAX, so size 5 gives positions 0 to 5, all zero,
// and a huge size cannot wrap.
PageGraphSetList::PageGraphSetList(const unsigned int size, const QString &fia)
    : graphSetIds(int(qMin<quint64>(quint64(size) + 1, quint64(INT_MAX)))),
      fileIdAll(fia)
{
    LOG_ENTRY(Info) << "size:" << size << "fia:" << fia;
}

PageGraphSetList::~PageGraphSetList()
{
    LOG_ENTRY(Info);
}

bool PageGraphSetList::insertGraphSetId(const unsigned int pos, const unsigned int id)
{
    if (!containsPos(pos)) {
        qCritical().noquote() << "the pos error! pos:" << pos;
        return false;
    }
    graphSetIds[int(pos)] = id;
    return true;
}

unsigned int PageGraphSetList::selectGraphSetId(const unsigned int pos) const
{
    if (!containsPos(pos)) {
        qWarning().noquote() << "the pos does not exist! pos:" << pos;
        return 0;
    }
    return graphSetIds.at(int(pos));
}
