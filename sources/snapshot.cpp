#include "sources/snapshot.h"

#include <QFile>
#include <QSqlError>
#include <QUuid>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <vector>

#include "platform/fd.h"
#include "platform/text.h"
#include "sources/bookmarkerror.h"

std::function<void(int attempt)> DatabaseSnapshotHook;

namespace {

constexpr int MaxSnapshotAttempts = 5;

// What tells one state of a file from another: a writer that commits or checkpoints changes one
// of these.
struct TStamp
{
    bool Exists = false;
    dev_t Device = 0;
    ino_t Inode = 0;
    off_t Size = 0;
    qint64 Modified = 0; // nanoseconds
    QByteArray Head;     // the database header's change counter, the log's header with its salts
    bool operator==(const TStamp &) const = default;
};

TStamp Stamp(const QByteArray &path, qsizetype headLength)
{
    TStamp stamp;
    const TFd fd(::open(path.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0)
        return stamp;
    stamp = {
        true, st.st_dev, st.st_ino, st.st_size, qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec,
        {}};
    stamp.Head.resize(headLength);
    const ssize_t n = ::pread(fd.Get(), stamp.Head.data(), size_t(headLength), 0);
    stamp.Head.truncate(n > 0 ? n : 0);
    return stamp;
}

// Copies a regular file; what goes wrong is raised with the reason.
void Copy(const QByteArray &from, const QString &to, const std::function<void()> &checkStop)
{
    const TFd source(::open(from.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (!source.Valid() || ::fstat(source.Get(), &st) != 0)
        throw EBookmarkFileError(qt_error_string(errno));
    if (!S_ISREG(st.st_mode))
        throw EBookmarkFileError(QStringLiteral("it is not a regular file"));
    const TFd target(
        ::open(QFile::encodeName(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (!target.Valid())
        throw EBookmarkFileError(qt_error_string(errno));
    std::vector<char> buffer(1 << 20);
    for (;;) {
        checkStop();
        const qsizetype n = ReadBookmarkBytes(source.Get(), buffer.data(), qsizetype(buffer.size()));
        if (n == 0)
            return;
        for (qsizetype done = 0; done < n;) {
            const ssize_t written = ::write(target.Get(), buffer.data() + done, size_t(n - done));
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                throw EBookmarkFileError(qt_error_string(written < 0 ? errno : ENOSPC));
            done += written;
        }
    }
}

// Copies the database and its log as one state that the browser committed.
void TakeSnapshot(const QByteArray &database, const QString &copy, const std::function<void()> &checkStop)
{
    const QByteArray log = database + "-wal";
    const QString logCopy = copy + QStringLiteral("-wal");
    for (int attempt = 1; attempt <= MaxSnapshotAttempts; ++attempt) {
        const TStamp databaseBefore = Stamp(database, 100);
        const TStamp logBefore = Stamp(log, 32);
        try {
            Copy(database, copy, checkStop);
        } catch (const EBookmarkFileError &error) {
            throw EBookmarkFileError(QStringLiteral("it cannot be copied to be read: %1").arg(error.What()));
        }
        QFile::remove(logCopy);
        if (logBefore.Exists) {
            try {
                Copy(log, logCopy, checkStop);
            } catch (const EBookmarkFileError &error) {
                throw EBookmarkFileError(QStringLiteral("its write-ahead log %1 cannot be copied: %2")
                                             .arg(DecodePath(log), error.What()));
            }
        }
        if (DatabaseSnapshotHook)
            DatabaseSnapshotHook(attempt);
        if (Stamp(database, 100) == databaseBefore && Stamp(log, 32) == logBefore)
            return;
    }
    throw EBookmarkFileError(QStringLiteral("the browser changed it while it was copied, %1 times in a row; "
                                            "close the browser or try again")
                                 .arg(MaxSnapshotAttempts));
}

} // namespace

TDatabaseSnapshot::TDatabaseSnapshot(const QByteArray &nativePath, const std::function<void()> &checkStop)
{
    char resolved[PATH_MAX];
    if (!::realpath(nativePath.constData(), resolved))
        throw EBookmarkFileError(qt_error_string(errno));
    if (!FFolder.isValid())
        throw EBookmarkFileError(
            QStringLiteral("it cannot be copied to be read: %1").arg(FFolder.errorString()));
    FCopy = FFolder.filePath(QStringLiteral("copy.sqlite"));
    TakeSnapshot(QByteArray(resolved), FCopy, checkStop);

    FConnection = QUuid::createUuid().toString();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConnection);
    db.setDatabaseName(FCopy);
    if (!db.isValid())
        throw EBookmarkFileError(QStringLiteral("Qt's SQLite driver is not installed (libqt6sql6-sqlite)"));
    if (!db.open())
        throw EBookmarkFileError(QStringLiteral("it is damaged (%1)").arg(db.lastError().text()));
    // The copy's first 64 MiB are read through memory they are mapped into, not a read call for
    // each page: lookups go over the same pages again and again. Bounded, so that what the program
    // maps does not grow with a large database.
    QSqlQuery pragma(db);
    pragma.exec(QStringLiteral("PRAGMA mmap_size = 67108864"));
}

TDatabaseSnapshot::~TDatabaseSnapshot()
{
    if (!FConnection.isEmpty()) {
        QSqlDatabase::database(FConnection, false).close();
        QSqlDatabase::removeDatabase(FConnection);
    }
}

QSqlDatabase TDatabaseSnapshot::Database() const
{
    return QSqlDatabase::database(FConnection, false);
}

void TDatabaseSnapshot::RemoveCopy()
{
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(FCopy + QLatin1String(suffix));
}

[[noreturn]] void DatabaseDamaged(const QSqlQuery &query)
{
    throw EBookmarkFileError(QStringLiteral("it is damaged (%1)").arg(query.lastError().text()));
}

void ExecOrDamaged(QSqlQuery &query, const QString &statement)
{
    if (!(statement.isEmpty() ? query.exec() : query.exec(statement)))
        DatabaseDamaged(query);
}
