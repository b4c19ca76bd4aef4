#include "sources/snapshot.h"

#include <QFile>
#include <QSqlDriver>
#include <QSqlError>
#include <QUuid>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include "platform/fd.h"
#include "platform/language.h"
#include "platform/text.h"
#include "sources/bookmarkerror.h"
#include "sources/walkstep.h"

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
        throw EBookmarkFileError(Pulmek::tr("it is not a regular file"));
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

// The bytes of SQLite's locks in a database file (its unix VFS): a reader holds a read lock on the
// shared range; a writer takes the reserved byte while it prepares a commit, the pending byte and
// a write lock on the shared range while it writes the database.
constexpr off_t PendingByte = 0x40000000;
constexpr off_t ReservedByte = PendingByte + 1;
constexpr off_t SharedFirst = PendingByte + 2;
constexpr off_t SharedSize = 510;

// How long a database in rollback-journal mode is waited for while a writer holds it.
constexpr std::chrono::milliseconds SharedLockPatience(3000);

bool OfdLock(int fd, short type, off_t start, off_t length)
{
    struct flock lock = {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    lock.l_start = start;
    lock.l_len = length;
    return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
}

// A shared lock on a database file as SQLite's readers take it, held on a descriptor of its own
// (a lock of the open file, which closing another descriptor of the file does not drop). While it
// is held, no writer can change the database.
class TSharedLock
{
public:
    explicit TSharedLock(const QByteArray &database)
        : FFd(::open(database.constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY))
    {
    }
    // Tries once: false while a writer holds the database or is about to write it.
    bool TryLock()
    {
        if (!FFd.Valid() || !OfdLock(FFd.Get(), F_RDLCK, PendingByte, 1))
            return false;
        const bool locked = OfdLock(FFd.Get(), F_RDLCK, SharedFirst, SharedSize);
        OfdLock(FFd.Get(), F_UNLCK, PendingByte, 1);
        return locked;
    }
    // Whether a writer prepares a commit (so that a journal beside the database is its own, not
    // one left behind).
    bool WriterReserved() const
    {
        struct flock lock = {};
        lock.l_type = F_WRLCK;
        lock.l_whence = SEEK_SET;
        lock.l_start = ReservedByte;
        lock.l_len = 1;
        return ::fcntl(FFd.Get(), F_OFD_GETLK, &lock) == 0 && lock.l_type != F_UNLCK;
    }

private:
    TFd FFd;
};

// Copies a database in rollback-journal mode under a shared lock: what is copied is one committed
// state. A journal that a writer left when it stopped in a commit (no writer prepares one now) is
// copied too, so that SQLite rolls the copy back as it would roll back the database.
void CopyLocked(const QByteArray &database, const QString &copy, const TStopCheck &stop)
{
    TSharedLock lock(database);
    const auto waited = std::chrono::steady_clock::now();
    while (!lock.TryLock()) {
        stop.Check();
        if (std::chrono::steady_clock::now() - waited > SharedLockPatience)
            throw EBookmarkFileError(
                Pulmek::tr("the browser keeps it locked for writing; close the browser or "
                           "try again"));
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    try {
        Copy(database, copy, stop.Check);
    } catch (const EBookmarkFileError &error) {
        throw EBookmarkFileError(Pulmek::tr("it cannot be copied to be read: %1").arg(error.What()));
    }
    const QByteArray journal = database + "-journal";
    const QString journalCopy = copy + QStringLiteral("-journal");
    QFile::remove(journalCopy);
    struct stat st;
    if (::stat(journal.constData(), &st) == 0 && st.st_size > 0 && !lock.WriterReserved()) {
        try {
            Copy(journal, journalCopy, stop.Check);
        } catch (const EBookmarkFileError &error) {
            throw EBookmarkFileError(
                Pulmek::tr("its journal %1 cannot be copied: %2").arg(DecodePath(journal), error.What()));
        }
    }
}

// Whether a database's header (its first 100 bytes) says it is in rollback-journal mode: the
// file format's read and write versions are 1 there, 2 in write-ahead-log mode.
bool RollbackMode(const QByteArray &header)
{
    return header.size() >= 20 && header[18] == 1 && header[19] == 1;
}

// Copies the database and its log as one state that the browser committed.
void TakeSnapshot(const QByteArray &database, const QString &copy, const TStopCheck &stop)
{
    const QByteArray log = database + "-wal";
    const QString logCopy = copy + QStringLiteral("-wal");
    for (int attempt = 1; attempt <= MaxSnapshotAttempts; ++attempt) {
        const TStamp databaseBefore = Stamp(database, 100);
        const TStamp logBefore = Stamp(log, 32);
        // An empty log is no log: SQLite leaves one behind a database it no longer keeps in
        // write-ahead-log mode, and reads the database as if it were not there.
        if (RollbackMode(databaseBefore.Head) && (!logBefore.Exists || logBefore.Size == 0)) {
            QFile::remove(logCopy);
            CopyLocked(database, copy, stop);
            return;
        }
        try {
            Copy(database, copy, stop.Check);
        } catch (const EBookmarkFileError &error) {
            throw EBookmarkFileError(Pulmek::tr("it cannot be copied to be read: %1").arg(error.What()));
        }
        QFile::remove(logCopy);
        if (logBefore.Exists) {
            try {
                Copy(log, logCopy, stop.Check);
            } catch (const EBookmarkFileError &error) {
                throw EBookmarkFileError(Pulmek::tr("its write-ahead log %1 cannot be copied: %2")
                                             .arg(DecodePath(log), error.What()));
            }
        }
        if (DatabaseSnapshotHook)
            DatabaseSnapshotHook(attempt);
        const TStamp databaseAfter = Stamp(database, 100);
        // A database that changed to rollback-journal mode meanwhile is copied as such next time.
        if (databaseAfter == databaseBefore && Stamp(log, 32) == logBefore &&
            !RollbackMode(databaseAfter.Head))
            return;
    }
    throw EBookmarkFileError(Pulmek::tr("the browser changed it while it was copied, %1 times in a row; "
                                        "close the browser or try again")
                                 .arg(MaxSnapshotAttempts));
}

} // namespace

sqlite3 *SqliteHandle(const QSqlDatabase &db)
{
    const QVariant handle = db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

TDatabaseSnapshot::TDatabaseSnapshot(const QByteArray &nativePath, const TStopCheck &stop)
    : FStopAsked(stop.Asked)
{
    char resolved[PATH_MAX];
    if (!::realpath(nativePath.constData(), resolved))
        throw EBookmarkFileError(qt_error_string(errno));
    if (!FFolder.isValid())
        throw EBookmarkFileError(Pulmek::tr("it cannot be copied to be read: %1").arg(FFolder.errorString()));
    FCopy = FFolder.filePath(QStringLiteral("copy.sqlite"));
    TakeSnapshot(QByteArray(resolved), FCopy, stop);

    FConnection = QUuid::createUuid().toString();
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FConnection);
    db.setDatabaseName(FCopy);
    if (!db.isValid())
        throw EBookmarkFileError(Pulmek::tr("Qt's SQLite driver is not installed (libqt6sql6-sqlite)"));
    if (!db.open())
        throw EBookmarkFileError(Pulmek::tr("it is damaged (%1)").arg(db.lastError().text()));
    // The copy's first 64 MiB are read through memory they are mapped into, not a read call for
    // each page: lookups go over the same pages again and again. Bounded, so that what the program
    // maps does not grow with a large database.
    QSqlQuery pragma(db);
    pragma.exec(QStringLiteral("PRAGMA mmap_size = 67108864"));
    // SQLite's own loops (an index made, a sort) look at the run every thousand steps: a query
    // the run's end interrupts fails with SQLITE_INTERRUPT.
    if (sqlite3 *handle = SqliteHandle(db); handle && FStopAsked)
        sqlite3_progress_handler(
            handle, 1000,
            [](void *stopAsked) { return (*static_cast<std::function<bool()> *>(stopAsked))() ? 1 : 0; },
            &FStopAsked);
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

namespace {

[[noreturn]] void Damaged(int code, const QString &text)
{
    code &= 0xFF; // the primary result code
    if (code == SQLITE_INTERRUPT)
        throw ERunStopped();
    // Damaged is what SQLite calls damaged; anything else is said as it is.
    if (code == SQLITE_CORRUPT)
        throw EDatabaseDamaged(Pulmek::tr("it is damaged (%1)").arg(text));
    if (code == SQLITE_NOTADB)
        throw EBookmarkFileError(Pulmek::tr("it is damaged (%1)").arg(text));
    throw EBookmarkFileError(Pulmek::tr("it cannot be read (%1)").arg(text));
}

} // namespace

[[noreturn]] void DatabaseDamaged(const QSqlQuery &query)
{
    Damaged(query.lastError().nativeErrorCode().toInt(), query.lastError().text());
}

[[noreturn]] void SqliteDamaged(sqlite3 *db, int code)
{
    Damaged(code, QString::fromUtf8(sqlite3_errmsg(db)));
}

void ExecOrDamaged(QSqlQuery &query, const QString &statement)
{
    if (!(statement.isEmpty() ? query.exec() : query.exec(statement)))
        DatabaseDamaged(query);
}
