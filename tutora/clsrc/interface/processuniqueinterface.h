#pragma once

// The process-wide lock that lets one login, join or reconnect flow drive the class-server
// link at a time. Every owner derives from this class; the lock and its owner are shared by
// the whole process. The lock is only ever tried, never waited for, so it never blocks the
// GUI thread.
class ProcessUniqueInterface
{
public:
    enum ProcessType {
        ProcessNone = 0,
        ProcessNormalLogin = 1,
        ProcessReconnect = 2
    };

    virtual ~ProcessUniqueInterface();

    // Takes the lock for type when it is free; a second try by the owner itself fails too.
    static bool tryProcessLock(ProcessType type);
    // Releases the lock when type owns it; otherwise nothing, with a warning when warn is set.
    static void releaseProcessLock(ProcessType type, bool warn);
    static ProcessType processType();
};
