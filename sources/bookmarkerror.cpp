/*
 * Reads through read(2), repeating a call that a signal interrupted; short counts and 0 at end of
 * file are returned.
 */
#include "sources/bookmarkerror.h"

#include <cerrno>
#include <unistd.h>

qsizetype ReadBookmarkBytes(int fd, char *into, qsizetype size)
{
    for (;;) {
        const ssize_t n = ::read(fd, into, size_t(size));
        if (n >= 0)
            return n;
        if (errno != EINTR)
            throw EBookmarkFileError(qt_error_string(errno));
    }
}
