// Firefox's places.sqlite: bookmarks and folders in moz_bookmarks (type 1 and 2, ordered by their
// position in their parent), their URLs in moz_places. The database is read from a snapshot: a
// copy of it and its write-ahead log, taken again when either changed while it was copied, so
// that the profile is never locked or written while Firefox runs, and what is read is one state
// that Firefox committed. The copy's files are removed as soon as the database is open.

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <unordered_set>
#include <vector>

#include "sources/bookmarkwriter.h"
#include "sources/snapshot.h"

namespace {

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
    TDatabaseSnapshot snapshot(nativePath, out.StopCheck());
    QSqlDatabase db = snapshot.Database();
    QSqlQuery query(db);
    ExecOrDamaged(query, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                        "name IN ('moz_bookmarks', 'moz_places')"));
    if (!query.next() || query.value(0).toInt() != 2)
        throw EBookmarkFileError(QStringLiteral("it is no Firefox bookmarks database"));
    // Firefox has this index; with it each folder's items are found directly. Made in the copy
    // when a database lacks it, so that reading takes linear time on any file.
    ExecOrDamaged(
        query, QStringLiteral(
                   "CREATE INDEX IF NOT EXISTS moz_bookmarks_itemindex ON moz_bookmarks (parent, position)"));
    if (!db.transaction())
        throw EBookmarkFileError(QStringLiteral("it is damaged (%1)").arg(db.lastError().text()));
    std::vector<qint64> roots;
    for (const auto &[guid, title] : Roots) {
        QSqlQuery root(db);
        root.prepare(
            QStringLiteral("SELECT id FROM moz_bookmarks WHERE guid = ? AND type = 2 ORDER BY id LIMIT 1"));
        root.addBindValue(QString::fromLatin1(guid));
        ExecOrDamaged(root);
        roots.push_back(root.next() ? root.value(0).toLongLong() : -1);
        if (root.lastError().isValid())
            DatabaseDamaged(root);
    }
    // The database is open with its log read: the copy's files are needed no more.
    snapshot.RemoveCopy();

    QSqlQuery children(db);
    children.setForwardOnly(true);
    if (!children.prepare(QStringLiteral("SELECT b.id, b.type, b.title, p.url FROM moz_bookmarks b "
                                         "LEFT JOIN moz_places p ON b.fk = p.id WHERE b.parent = ? "
                                         "ORDER BY b.position, b.id")))
        DatabaseDamaged(children);
    const auto childrenOf = [&](qint64 folder) {
        out.CheckStop();
        std::vector<TRow> rows;
        children.bindValue(0, folder);
        ExecOrDamaged(children);
        while (children.next()) {
            TRow &row = rows.emplace_back();
            row.Id = children.value(0).toLongLong();
            row.Type = children.value(1).toInt();
            row.Title = children.value(2).isNull() ? QString(u""_qs) : children.value(2).toString();
            row.Url = children.value(3).isNull() ? QString() : children.value(3).toString();
        }
        // A row that cannot be read ends the loop as the last one does: only the error tells.
        if (children.lastError().isValid())
            DatabaseDamaged(children);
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
