/* Loaded into the updater with LD_PRELOAD by the tests: makes chosen renames fail, or ends
 * the process at a chosen step of its file work, to prove the swap is all or nothing.
 *   RENOVO_FAULT_RENAME_FAIL=<suffix>  a rename whose new path ends with it fails (EACCES)
 *   RENOVO_FAULT_RENAME_TIMES=<n>      ... only the first n such renames (default: every one)
 *   RENOVO_FAULT_KILL_AT=<n>           the process is killed just before its n-th rename or
 *                                      remove of a relative path (the updater works on paths
 *                                      relative to its working folder; libraries it uses,
 *                                      such as a font cache, use absolute ones) */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static atomic_int s_steps;
static atomic_int s_failures;

static void countStep(const char *path)
{
    if (!path || path[0] == '/')
        return;
    const int count = atomic_fetch_add(&s_steps, 1) + 1;
    const char *killAt = getenv("RENOVO_FAULT_KILL_AT");
    if (killAt && atoi(killAt) == count)
        raise(SIGKILL);
}

int rename(const char *oldpath, const char *newpath)
{
    static int (*real_rename)(const char *, const char *);
    if (!real_rename)
        real_rename = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename");
    countStep(newpath);

    const char *fail = getenv("RENOVO_FAULT_RENAME_FAIL");
    if (fail && *fail && newpath) {
        const size_t n = strlen(newpath), m = strlen(fail);
        const char *times = getenv("RENOVO_FAULT_RENAME_TIMES");
        if (n >= m && strcmp(newpath + n - m, fail) == 0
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
    return real_remove(path);
}
