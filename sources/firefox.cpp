// Firefox's places.sqlite: bookmarks and folders in moz_bookmarks (type 1 and 2, ordered by their
// position in their parent), their URLs in moz_places. The database is read from a copy, taken
// with its write-ahead log, so that the profile is never locked or written while Firefox runs.

#include <QDir>
#include <QFile>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QUuid>

#include "sources/bookmarkfile.h"

namespace {

// Opens a database under a connection name of its own and removes the connection again.
class TConnection
{
public:
    explicit TConnection(const QString &path) : FName(QUuid::createUuid().toString())
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), FName);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY"));
        if (!db.isValid())
            throw TBookmarkFileError{
                QStringLiteral("Qt's SQLite driver is not installed (libqt6sql6-sqlite)")};
        if (!db.open())
            throw TBookmarkFileError{db.lastError().text()};
    }
    ~TConnection() { QSqlDatabase::removeDatabase(FName); }
    QSqlDatabase Database() const { return QSqlDatabase::database(FName, false); }

private:
    QString FName;
};

struct TItem
{
    int Type = 0; // 1 bookmark, 2 folder, 3 separator
    QString Title;
    QString Url;
    std::vector<int> Children; // indexes into the list of items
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

void ReadFirefoxBookmarks(const QString &databasePath, TStepBuilder &steps)
{
    // A copy of the database and its log, read as one consistent snapshot.
    QTemporaryDir copy;
    const QString copied = copy.filePath(QStringLiteral("places.sqlite"));
    if (!copy.isValid() || !QFile::copy(databasePath, copied))
        throw TBookmarkFileError{QStringLiteral("it cannot be copied to be read")};
    if (QFile::exists(databasePath + QStringLiteral("-wal")))
        QFile::copy(databasePath + QStringLiteral("-wal"), copied + QStringLiteral("-wal"));

    std::vector<TItem> items;
    QHash<QString, int> roots; // by guid
    {
        const TConnection connection(copied);
        QSqlQuery query(connection.Database());
        query.setForwardOnly(true); // rows are read once, in order: none need be kept
        if (!query.exec(QStringLiteral("SELECT b.id, b.type, b.parent, b.title, p.url, b.guid "
                                       "FROM moz_bookmarks b LEFT JOIN moz_places p ON b.fk = p.id "
                                       "ORDER BY b.parent, b.position, b.id")))
            throw TBookmarkFileError{QStringLiteral("it is no Firefox bookmarks database (%1)")
                                         .arg(query.lastError().databaseText())};
        QHash<qint64, int> index; // by id
        std::vector<std::pair<qint64, int>> parents;
        while (query.next()) {
            const int at = int(items.size());
            TItem &item = items.emplace_back();
            item.Type = query.value(1).toInt();
            item.Title = query.value(3).isNull() ? QString(u""_qs) : query.value(3).toString();
            item.Url = query.value(4).isNull() ? QString() : query.value(4).toString();
            index.insert(query.value(0).toLongLong(), at);
            parents.emplace_back(query.value(2).toLongLong(), at);
            if (item.Type == 2) {
                const QString guid = query.value(5).toString();
                for (const auto &root : Roots)
                    if (guid == QLatin1String(root.first))
                        roots.insert(guid, at);
            }
        }
        for (const auto &[parent, at] : parents)
            if (const auto it = index.constFind(parent); it != index.constEnd() && *it != at)
                items[size_t(*it)].Children.push_back(at);
    }
    std::vector<bool> seen(items.size()); // a damaged database could make a folder its own ancestor
    for (const auto &[guid, title] : Roots) {
        steps.BeginFolder(QString::fromLatin1(title));
        const auto root = roots.constFind(QString::fromLatin1(guid));
        // Depth first without recursion: per open folder, its children and the next one to take.
        std::vector<std::pair<const TItem *, size_t>> open;
        if (root != roots.constEnd() && !seen[size_t(*root)]) {
            seen[size_t(*root)] = true;
            open.emplace_back(&items[size_t(*root)], 0);
        }
        while (!open.empty()) {
            auto &[folder, next] = open.back();
            if (next == folder->Children.size()) {
                open.pop_back();
                if (!open.empty())
                    steps.EndFolder();
                continue;
            }
            const int at = folder->Children[next++];
            const TItem &item = items[size_t(at)];
            if (item.Type == 1 && !item.Url.startsWith(u"place:")) {
                steps.AddBookmark(item.Title, item.Url);
            } else if (item.Type == 2 && !seen[size_t(at)]) {
                seen[size_t(at)] = true;
                steps.BeginFolder(item.Title);
                open.emplace_back(&item, 0);
            }
        }
        steps.EndFolder();
    }
}
