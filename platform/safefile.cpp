#include "platform/safefile.h"

#include <QFile>
#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/error.h"

namespace {

// How much of a page may wait in memory before its writing to the disk is begun.
constexpr qint64 SendEvery = 8 << 20;

} // namespace

QString WithReason(const QString &message, const QString &reason)
{
    return reason.isEmpty() ? message : message + QStringLiteral(": ") + reason;
}

TSafeFileWriter::TSafeFileWriter(const QString &fileName, QString openError, QString writeError)
    : FOpenError(std::move(openError)), FWriteError(std::move(writeError))
{
    const QByteArray native = QFile::encodeName(fileName);
    struct stat st;
    if (::stat(native.constData(), &st) == 0 && !S_ISREG(st.st_mode)) {
        // Replacing a device or FIFO by a regular file would destroy it. Opening never waits: a
        // FIFO that nobody reads cannot be written, and says so.
        FFd = ::open(native.constData(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (FFd < 0)
            throw EPulmekError(WithReason(FOpenError, qt_error_string(errno)));
        FOwnFd = true;
        ::fcntl(FFd, F_SETFL, ::fcntl(FFd, F_GETFL) & ~O_NONBLOCK);
        return;
    }
    FFile = std::make_unique<QSaveFile>(fileName);
    if (!FFile->open(QIODevice::WriteOnly))
        throw EPulmekError(WithReason(FOpenError, FFile->errorString()));
}

TSafeFileWriter::TSafeFileWriter(int fd, QString writeError) : FFd(fd), FWriteError(std::move(writeError)) {}

TSafeFileWriter::~TSafeFileWriter()
{
    if (FOwnFd)
        ::close(FFd);
}

void TSafeFileWriter::Fail(const QString &message, int error)
{
    // The reason: the file's own where it has one, else that of the system call that failed.
    const int lastError = error != 0 ? error : errno;
    QString reason;
    if (FFile && FFile->error() != QFileDevice::NoError)
        reason = FFile->errorString();
    else if (lastError != 0)
        reason = qt_error_string(lastError);
    if (FFile) {
        FFile->cancelWriting();
        FFile->commit(); // after cancelWriting() this only removes the temporary file
    }
    throw EPulmekError(WithReason(message, reason));
}

void TSafeFileWriter::Write(QByteArrayView bytes)
{
    if (FFile) {
        // QSaveFile can report success on commit() after a short write on a full disk, so every
        // write is checked here and the writing is cancelled before commit() on any failure.
        if (FFile->write(bytes.data(), bytes.size()) != bytes.size())
            Fail(FWriteError);
        FWritten += bytes.size();
        // The page reaches the disk while the rest is made: the system is asked to begin writing
        // each few MiB as they come, so that the sync of the commit waits for the last few only.
        if (FWritten - FSent >= SendEvery) {
            if (!FFile->flush())
                Fail(FWriteError);
            ::sync_file_range(FFile->handle(), FSent, FWritten - FSent, SYNC_FILE_RANGE_WRITE);
            FSent = FWritten;
        }
        return;
    }
    const char *p = bytes.data();
    qsizetype left = bytes.size();
    while (left > 0) {
        const ssize_t n = ::write(FFd, p, size_t(left));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            Fail(FWriteError, n < 0 ? errno : ENOSPC);
        p += n;
        left -= n;
    }
}

void TSafeFileWriter::Commit()
{
    if (!FFile) {
        if (FOwnFd) {
            const int fd = FFd;
            FOwnFd = false;
            if (::close(fd) != 0 && errno != EINTR)
                Fail(FWriteError, errno);
        }
        return;
    }
    if (!FFile->flush())
        Fail(FWriteError);
    if (!FFile->commit())
        throw EPulmekError(WithReason(FFile->error() == QFileDevice::WriteError ? FWriteError : FOpenError,
                                      FFile->errorString()));
}
