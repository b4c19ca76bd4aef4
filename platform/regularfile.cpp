/*
 * Reads a file into memory up to a bound and tells the outcome in the returned struct instead of
 * raising. The type check and the reads go through one descriptor, so the file that was checked is
 * the file that is read. One byte more than the bound is asked for, which tells a file that is too
 * large from one that just fits.
 */
#include "platform/regularfile.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/fd.h"
#include "platform/language.h"

QString TFileBytes::Why() const
{
    if (NotRegular)
        return Pulmek::tr("it is not a regular file");
    return qt_error_string(Error);
}

TFileBytes ReadRegularFile(const QByteArray &nativePath, qint64 maxSize)
{
    TFileBytes result;
    const TFd fd(::open(nativePath.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0) {
        result.Error = errno;
        return result;
    }
    if (!S_ISREG(st.st_mode)) {
        result.NotRegular = true;
        return result;
    }
    // Asking for more than the file holds would allocate that much at once; a file that grows
    // while it is read is read as far as the bound.
    const qint64 want = std::min<qint64>(st.st_size, maxSize) + 1;
    // The spare byte lets the end show without growing: a file of 10 bytes gets 11, and the second
    // read returns 0.
    result.Bytes.resize(qsizetype(want));
    qint64 done = 0;
    for (;;) {
        if (done == result.Bytes.size()) {
            if (done > maxSize)
                break;
            result.Bytes.resize(qsizetype(std::min<qint64>(2 * done, maxSize + 1)));
        }
        const ssize_t n = ::read(fd.Get(), result.Bytes.data() + done, size_t(result.Bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            result.Error = errno;
            result.Bytes.clear();
            return result;
        }
        if (n == 0)
            break;
        done += n;
    }
    result.Bytes.truncate(qsizetype(std::min(done, maxSize)));
    result.TooLarge = done > maxSize;
    result.Read = true;
    return result;
}
