#include "platform/safefile.h"

#include <QFile>
#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

#include "platform/error.h"

namespace {

// How much of a page may wait in memory before its writing to the disk is begun.
constexpr qint64 SendEvery = 4 << 20;

} // namespace

// A thread that syncs the temporary file to the disk each time a few more MiB are written. The
// sync of the commit then has only the last few to wait for: the disk's writing and its cache's
// flush of all the others went on while the page was being made.
class TSafeFileWriter::TBackgroundSync
{
public:
    explicit TBackgroundSync(int fd) : FFd(fd), FThread([this] { Run(); }) {}
    ~TBackgroundSync() { End(); }
    TBackgroundSync(const TBackgroundSync &) = delete;
    TBackgroundSync &operator=(const TBackgroundSync &) = delete;

    // Asks for a sync of all that is written so far.
    void Request()
    {
        {
            const std::lock_guard lock(FMutex);
            ++FRequested;
        }
        FChanged.notify_one();
    }

    // Waits for the sync under way, if any, and ends the thread: the errno of the first sync that
    // failed, else 0.
    int End()
    {
        {
            const std::lock_guard lock(FMutex);
            FEnding = true;
        }
        FChanged.notify_one();
        if (FThread.joinable())
            FThread.join();
        return FError;
    }

private:
    void Run()
    {
        std::unique_lock lock(FMutex);
        for (;;) {
            FChanged.wait(lock, [this] { return FEnding || FDone != FRequested; });
            if (FEnding)
                return;
            const quint64 requested = FRequested;
            lock.unlock();
            const int error = ::fdatasync(FFd) == 0 ? 0 : errno;
            lock.lock();
            FDone = requested;
            // A failure is told once for each open file: it is kept for the commit to raise.
            if (error != 0 && error != EINTR && FError == 0)
                FError = error;
        }
    }

    const int FFd;
    std::mutex FMutex;
    std::condition_variable FChanged;
    quint64 FRequested = 0;
    quint64 FDone = 0;
    bool FEnding = false;
    int FError = 0;
    std::thread FThread; // last: it starts once all the above stand
};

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
    FSync.reset();
    if (FOwnFd)
        ::close(FFd);
}

void TSafeFileWriter::EndSync()
{
    if (!FSync)
        return;
    const int error = FSync->End();
    FSync.reset();
    if (error != 0)
        Fail(FWriteError, error);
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
        FSync.reset();
        FFile->cancelWriting();
        FFile->commit(); // after cancelWriting() this only removes the temporary file
    }
    throw EPulmekError(WithReason(message, reason));
}

void TSafeFileWriter::Write(QByteArrayView bytes)
{
    if (FFile) {
        // A large block goes in pieces, so that its first ones reach the disk while the last
        // ones are written.
        while (!bytes.isEmpty()) {
            const QByteArrayView piece = bytes.first(std::min(bytes.size(), SendEvery));
            bytes = bytes.sliced(piece.size());
            // QSaveFile can report success on commit() after a short write on a full disk, so
            // every write is checked here and the writing is cancelled before commit() on any
            // failure.
            if (FFile->write(piece.data(), piece.size()) != piece.size())
                Fail(FWriteError);
            FWritten += piece.size();
            // The page reaches the disk while the rest is made: the system is asked to begin
            // writing each few MiB as they come, and a thread syncs them, so that the sync of the
            // commit waits for the last few only.
            if (FWritten - FSent >= SendEvery) {
                if (!FFile->flush())
                    Fail(FWriteError);
                ::sync_file_range(FFile->handle(), FSent, FWritten - FSent, SYNC_FILE_RANGE_WRITE);
                FSent = FWritten;
                if (!FSync && !FNoSync) {
                    // Without a thread (the system has none to give) the commit syncs it all.
                    try {
                        FSync = std::make_unique<TBackgroundSync>(FFile->handle());
                    } catch (const std::system_error &) {
                        FNoSync = true;
                    }
                }
                if (FSync)
                    FSync->Request();
            }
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
    EndSync();
    if (!FFile->commit())
        throw EPulmekError(WithReason(FFile->error() == QFileDevice::WriteError ? FWriteError : FOpenError,
                                      FFile->errorString()));
}
