/* Loaded into the updater with LD_PRELOAD by the tests: makes chosen renames fail, or ends
 * the process at a chosen rename, to prove the swap is all or nothing.
 *   RENOVO_FAULT_RENAME_FAIL=<suffix>  every rename whose new path ends with it fails (EACCES)
 *   RENOVO_FAULT_KILL_AT=<n>           the process is killed just before its n-th rename */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <signal.h>
#include <stdatomic.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static atomic_int s_renames;

int rename(const char *oldpath, const char *newpath)
{
    static int (*real_rename)(const char *, const char *);
    if (!real_rename)
        real_rename = (int (*)(const char *, const char *))dlsym(RTLD_NEXT, "rename");

    const int count = atomic_fetch_add(&s_renames, 1) + 1;
    const char *killAt = getenv("RENOVO_FAULT_KILL_AT");
    if (killAt && atoi(killAt) == count)
        raise(SIGKILL);

    const char *fail = getenv("RENOVO_FAULT_RENAME_FAIL");
    if (fail && *fail && newpath) {
        const size_t n = strlen(newpath), m = strlen(fail);
        if (n >= m && strcmp(newpath + n - m, fail) == 0) {
            errno = EACCES;
            return -1;
        }
    }
    return real_rename(oldpath, newpath);
}
