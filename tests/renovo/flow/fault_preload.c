/* Loaded into the updater with LD_PRELOAD by the tests: makes chosen renames fail, or ends
 * the process at a chosen step of its file work, to prove the swap is all or nothing.
 *   RENOVO_FAULT_RENAME_FAIL=<suffix>  a rename whose new path ends with it fails (EACCES)
 *   RENOVO_FAULT_RENAME_TIMES=<n>      ... only the first n such renames (default: every one)
 *   RENOVO_FAULT_KILL_AT=<n>           the process is killed just before its n-th rename or
 *                                      remove of a relative path (the updater works on paths
 *                                      relative to its working folder; libraries it uses,
 *                                      such as a font cache, use absolute ones)
 *   RENOVO_FAULT_SYNC_KILL_AT=<n>      killed just before its n-th fsync of a file in the
 *                                      working folder (the data is written, not yet synced)
 *   RENOVO_FAULT_SYNC_FAIL_AT=<n>      that n-th fsync fails (EIO) without syncing
 *   RENOVO_FAULT_KILL_AFTER_SYNC_FAIL=<k>  after that failure, killed just before the k-th
 *                                      rename or remove of a relative path
 *   RENOVO_FAULT_STOP_AT_REMOVE=<suffix>  stops itself (SIGSTOP) just before removing a path
 *                                      that ends with it, until the test continues it */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

static atomic_int s_steps;
static atomic_int s_failures;
static atomic_int s_syncs;
static atomic_int s_stepsAfterSyncFailure = -1;

static int envNumber(const char *name)
{
    const char *value = getenv(name);
    return value && *value ? atoi(value) : 0;
}

static void countStep(const char *path)
{
    if (!path || path[0] == '/')
        return;
    const int count = atomic_fetch_add(&s_steps, 1) + 1;
    if (envNumber("RENOVO_FAULT_KILL_AT") == count)
        raise(SIGKILL);
    if (atomic_load(&s_stepsAfterSyncFailure) >= 0) {
        const int after = atomic_fetch_add(&s_stepsAfterSyncFailure, 1) + 1;
        if (envNumber("RENOVO_FAULT_KILL_AFTER_SYNC_FAIL") == after)
            raise(SIGKILL);
    }
}

static int endsWith(const char *text, const char *end)
{
    const size_t n = strlen(text), m = strlen(end);
    return n >= m && strcmp(text + n - m, end) == 0;
}

int fsync(int fd)
{
    static int (*real_fsync)(int);
    if (!real_fsync)
        real_fsync = (int (*)(int))dlsym(RTLD_NEXT, "fsync");
    char link[64], target[4096], cwd[4096];
    snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    const ssize_t n = readlink(link, target, sizeof target - 1);
    if (n > 0 && getcwd(cwd, sizeof cwd)) {
        target[n] = '\0';
        const size_t c = strlen(cwd);
        if (strncmp(target, cwd, c) == 0 && target[c] == '/') {
            const int count = atomic_fetch_add(&s_syncs, 1) + 1;
            if (envNumber("RENOVO_FAULT_SYNC_KILL_AT") == count)
                raise(SIGKILL);
            if (envNumber("RENOVO_FAULT_SYNC_FAIL_AT") == count) {
                atomic_store(&s_stepsAfterSyncFailure, 0);
                errno = EIO;
                return -1;
            }
        }
    }
    return real_fsync(fd);
}

int rename(const char *oldpath, const char *newpath)
{
    static int (*real_rename)(const char *, const char *);
    if (!real_rename)
        real_rename = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename");
    countStep(newpath);

    const char *fail = getenv("RENOVO_FAULT_RENAME_FAIL");
    if (fail && *fail && newpath) {
        const char *times = getenv("RENOVO_FAULT_RENAME_TIMES");
        if (endsWith(newpath, fail)
            && (!times || atomic_fetch_add(&s_failures, 1) < atoi(times))) {
            errno = EACCES;
            return -1;
        }
    }
    return real_rename(oldpath, newpath);
}

int remove(const char *path)
{
    static int (*real_remove)(const char *);
    if (!real_remove)
        real_remove = (int (*)(const char *))dlsym(RTLD_NEXT, "remove");
    countStep(path);
    const char *stopAt = getenv("RENOVO_FAULT_STOP_AT_REMOVE");
    if (stopAt && *stopAt && path && endsWith(path, stopAt))
        raise(SIGSTOP);
    return real_remove(path);
}
