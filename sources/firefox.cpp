// Firefox's places.sqlite: bookmarks and folders in moz_bookmarks (type 1 and 2, ordered by their
// position in their parent), their URLs in moz_places. The database is read from a snapshot: a
// copy of it and its write-ahead log, taken again when either changed while it was copied, so
// that the profile is never locked or written while Firefox runs, and what is read is one state
// that Firefox committed. The copy's files are removed as soon as the database is open.

#include <QFile>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>
#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unordered_set>
#include <vector>

#include "platform/fd.h"
#include "platform/text.h"
#include "sources/bookmarkfile.h"

std::function<void(int attempt)> FirefoxSnapshotHook;

namespace {

constexpr int MaxSnapshotAttempts = 5;

// Opens a database under a connection name of its own and removes the connection again.
class TConnection
{
public:
    explicit TConnection(const QString &path) : FName(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
        db.setDatabaseName(path);
        if (!db.isValid())
            throw EBookmarkFileError(
                QStringLiteral("Qt's SQLite driver is not installed (libqt6sql6-sqlite)"));
        if (!db.open())
            throw EBookmarkFileError(QStringLiteral("it is damaged (%1)").arg(db.lastError().text()));
    }
    ~TConnection() { QSqlDatabase::removeDatabase(FName); }
    QSqlDatabase Database() const { return QSqlDatabase::database(FName, false); }

private:
    QString FName;
};

[[noreturn]] void Damaged(const QSqlQuery &query)
{
    throw EBookmarkFileError(QStringLiteral("it is damaged (%1)").arg(query.lastError().text()));
}

void Exec(QSqlQuery &query, const QString &statement = QString())
{
    if (!(statement.isEmpty() ? query.exec() : query.exec(statement)))
        Damaged(query);
}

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
void Copy(const QByteArray &from, const QString &to, TBookmarkWriter &out)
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
        out.CheckStop();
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

// Copies the database and its log into the folder as one state that the browser committed.
void TakeSnapshot(const QByteArray &database, const QString &copy, TBookmarkWriter &out)
{
    const QByteArray log = database + "-wal";
    const QString logCopy = copy + QStringLiteral("-wal");
    for (int attempt = 1; attempt <= MaxSnapshotAttempts; ++attempt) {
        const TStamp databaseBefore = Stamp(database, 100);
        const TStamp logBefore = Stamp(log, 32);
        try {
            Copy(database, copy, out);
        } catch (const EBookmarkFileError &error) {
            throw EBookmarkFileError(QStringLiteral("it cannot be copied to be read: %1").arg(error.What()));
        }
        QFile::remove(logCopy);
        if (logBefore.Exists) {
            try {
                Copy(log, logCopy, out);
            } catch (const EBookmarkFileError &error) {
                throw EBookmarkFileError(QStringLiteral("its write-ahead log %1 cannot be copied: %2")
                                             .arg(DecodePath(log), error.What()));
            }
        }
        if (FirefoxSnapshotHook)
            FirefoxSnapshotHook(attempt);
        if (Stamp(database, 100) == databaseBefore && Stamp(log, 32) == logBefore)
            return;
    }
    throw EBookmarkFileError(QStringLiteral("the browser changed it while it was copied, %1 times in a row; "
                                            "close the browser or try again")
                                 .arg(MaxSnapshotAttempts));
}

struct TRow
{
    qint64 Id = 0;
    int Type = 0; // 1 bookmark, 2 folder, 3 separator
    QString Title;
    QString Url;
};

// The roots as Firefox names them by their guids, and as its English interface and HTML export
// title them; the tags' root is left out.
const std::pair<const char *, const char *> Roots[] = {
    {"menu________", "Bookmarks Menu"},
    {"toolbar_____", "Bookmarks Toolbar"},
    {"unfiled_____", "Other Bookmarks"},
    {"mobile______", "Mobile Bookmarks"},
};

} // namespace

void ReadFirefoxBookmarks(const QByteArray &nativePath, TBookmarkWriter &out)
{
    // Through a link, the log lies beside the database itself.
    char resolved[PATH_MAX];
    if (!::realpath(nativePath.constData(), resolved))
        throw EBookmarkFileError(qt_error_string(errno));
    QTemporaryDir folder;
    if (!folder.isValid())
        throw EBookmarkFileError(
            QStringLiteral("it cannot be copied to be read: %1").arg(folder.errorString()));
    const QString copy = folder.filePath(QStringLiteral("places.sqlite"));
    TakeSnapshot(QByteArray(resolved), copy, out);

    const TConnection connection(copy);
    QSqlDatabase db = connection.Database();
    QSqlQuery query(db);
    Exec(query, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                               "name IN ('moz_bookmarks', 'moz_places')"));
    if (!query.next() || query.value(0).toInt() != 2)
        throw EBookmarkFileError(QStringLiteral("it is no Firefox bookmarks database"));
    // Firefox has this index; with it each folder's items are found directly. Made in the copy
    // when a database lacks it, so that reading takes linear time on any file.
    Exec(query,
         QStringLiteral(
             "CREATE INDEX IF NOT EXISTS moz_bookmarks_itemindex ON moz_bookmarks (parent, position)"));
    if (!db.transaction())
        throw EBookmarkFileError(QStringLiteral("it is damaged (%1)").arg(db.lastError().text()));
    std::vector<qint64> roots;
    for (const auto &[guid, title] : Roots) {
        QSqlQuery root(db);
        root.prepare(
            QStringLiteral("SELECT id FROM moz_bookmarks WHERE guid = ? AND type = 2 ORDER BY id LIMIT 1"));
        root.addBindValue(QString::fromLatin1(guid));
        Exec(root);
        roots.push_back(root.next() ? root.value(0).toLongLong() : -1);
        if (root.lastError().isValid())
            Damaged(root);
    }
    // The database is open with its log read: the copy's files are needed no more.
    for (const char *suffix : {"", "-wal", "-shm"})
        QFile::remove(copy + QLatin1String(suffix));

    QSqlQuery children(db);
    children.setForwardOnly(true);
    if (!children.prepare(QStringLiteral("SELECT b.id, b.type, b.title, p.url FROM moz_bookmarks b "
                                         "LEFT JOIN moz_places p ON b.fk = p.id WHERE b.parent = ? "
                                         "ORDER BY b.position, b.id")))
        Damaged(children);
    const auto childrenOf = [&](qint64 folder) {
        out.CheckStop();
        std::vector<TRow> rows;
        children.bindValue(0, folder);
        Exec(children);
        while (children.next()) {
            TRow &row = rows.emplace_back();
            row.Id = children.value(0).toLongLong();
            row.Type = children.value(1).toInt();
            row.Title = children.value(2).isNull() ? QString(u""_qs) : children.value(2).toString();
            row.Url = children.value(3).isNull() ? QString() : children.value(3).toString();
        }
        // A row that cannot be read ends the loop as the last one does: only the error tells.
        if (children.lastError().isValid())
            Damaged(children);
        return rows;
    };
    // A damaged database could make a folder its own ancestor: each is read once.
    std::unordered_set<qint64> seen;
    struct TLevel
    {
        std::vector<TRow> Rows;
        size_t Next = 0;
    };
    const auto shown = [](const TRow &row) {
        return (row.Type == 1 && !row.Url.startsWith(u"place:")) || row.Type == 2;
    };
    for (size_t r = 0; r < roots.size(); ++r) {
        // A root that holds no bookmark and no folder shows nothing: it is left out.
        if (roots[r] < 0 || !seen.insert(roots[r]).second)
            continue;
        std::vector<TRow> items = childrenOf(roots[r]);
        if (std::none_of(items.begin(), items.end(), shown))
            continue;
        out.BeginFolder(QString::fromLatin1(Roots[r].second));
        // Depth first without recursion: per open folder, its items and the next one to take.
        std::vector<TLevel> open;
        open.push_back({std::move(items)});
        while (!open.empty()) {
            TLevel &level = open.back();
            if (level.Next == level.Rows.size()) {
                open.pop_back();
                if (!open.empty())
                    out.EndFolder();
                continue;
            }
            const TRow &item = level.Rows[level.Next++];
            if (item.Type == 1 && shown(item)) {
                out.AddBookmark(item.Title, item.Url);
            } else if (item.Type == 2 && seen.insert(item.Id).second) {
                out.BeginFolder(item.Title);
                const qint64 id = item.Id;
                open.push_back({childrenOf(id)});
            }
        }
        out.EndFolder();
    }
}
