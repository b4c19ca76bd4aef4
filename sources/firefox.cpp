// Firefox's places.sqlite, of any schema since Firefox 3: bookmarks and folders in moz_bookmarks
// (type 1 and 2, ordered by their position in their parent), their URLs in moz_places. The database is read
// from a snapshot: a copy of it and its write-ahead log, taken again when either changed while it was copied,
// so that the profile is never locked or written while Firefox runs, and what is read is one state that
// Firefox committed. The copy's files are removed as soon as the database is open.
//
// When a page shows them: times (microseconds since 1970) from moz_bookmarks, tags from the
// folders below the tags' root that hold a bookmark of the same place, keywords from moz_keywords
// (by place since Firefox 40, by moz_bookmarks.keyword_id before), descriptions from the items'
// annotations (kept until Firefox 62).

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <algorithm>
#include <array>
#include <iterator>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/language.h"
#include "sources/bookmarkwriter.h"
#include "sources/snapshot.h"

namespace {

struct TRow
{
    qint64 Id = 0;
    int Type = 0; // 1 bookmark, 2 folder, 3 separator
    QString Title;
    QString Url;
    qint64 Place = 0;
    qint64 Added = NoTime;
    qint64 Modified = NoTime;
};

// A text column's text as SQLite gives it in UTF-16.
QString Text16(sqlite3_stmt *statement, int column)
{
    return QString(static_cast<const QChar *>(sqlite3_column_text16(statement, column)),
                   sqlite3_column_bytes16(statement, column) / 2);
}

// A column's value as QSqlQuery gives it: an integer, a real, text, bytes, or null.
QVariant ColumnValue(sqlite3_stmt *statement, int column)
{
    switch (sqlite3_column_type(statement, column)) {
    case SQLITE_INTEGER:
        return sqlite3_column_int64(statement, column);
    case SQLITE_FLOAT:
        return sqlite3_column_double(statement, column);
    case SQLITE_BLOB:
        return QByteArray(static_cast<const char *>(sqlite3_column_blob(statement, column)),
                          sqlite3_column_bytes(statement, column));
    case SQLITE_NULL:
        return QVariant();
    default:
        return Text16(statement, column);
    }
}

// An integer column: its value, without a QVariant where it is an integer.
qint64 ColumnInteger(sqlite3_stmt *statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_INTEGER)
        return sqlite3_column_int64(statement, column);
    return ColumnValue(statement, column).toLongLong();
}

// A text column: its text (null for NULL), without a QVariant where it is text.
QString ColumnText(sqlite3_stmt *statement, int column)
{
    if (sqlite3_column_type(statement, column) == SQLITE_TEXT)
        return Text16(statement, column);
    return ColumnValue(statement, column).toString();
}

// A time of moz_bookmarks, in milliseconds.
qint64 FirefoxTime(const QVariant &value)
{
    const qint64 micro = value.toLongLong();
    return value.isNull() || micro <= 0 ? NoTime : micro / 1000;
}

// The roots shown, as Firefox's English interface and HTML export title them: found by the guids
// Firefox gives them (since its schema 25), the names moz_bookmarks_roots gives them (until its
// schema 31), Sync's annotation of the mobile root (before it had a guid), or their place among
// the folders of the top root (menu, toolbar, tags, unfiled, mobile, as Firefox makes them). The
// tags' root is never shown: its folders hold the tagged bookmarks again, and give their tags.
struct TRoot
{
    const char *Guid;
    const char *Name;
    int Position;
    const char *Title; // null: not shown
};
const TRoot Roots[] = {
    {"menu________", "menu", 0, "Bookmarks Menu"},
    {"toolbar_____", "toolbar", 1, "Bookmarks Toolbar"},
    {"unfiled_____", "unfiled", 3, "Other Bookmarks"},
    {"mobile______", "mobile", 4, "Mobile Bookmarks"},
    {"tags________", "tags", 2, nullptr},
};
constexpr size_t RootCount = std::size(Roots);
constexpr size_t ToolbarRoot = 1;
constexpr size_t MobileRoot = 3;
constexpr size_t TagsRoot = 4;
constexpr size_t ShownRootCount = 4;

// The names of a table's columns, in small letters; empty when there is no such table.
QStringList Columns(QSqlDatabase &db, const QString &table)
{
    QSqlQuery query(db);
    ExecOrDamaged(query, QStringLiteral("PRAGMA table_info(%1)").arg(table));
    QStringList names;
    while (query.next())
        names << query.value(1).toString().toLower();
    if (query.lastError().isValid())
        DatabaseDamaged(query);
    return names;
}

// The first id a query gives (with the value bound, when there is one), or -1.
qint64 FirstId(QSqlDatabase &db, const QString &statement, const QVariant &value = QVariant())
{
    QSqlQuery query(db);
    if (!query.prepare(statement))
        DatabaseDamaged(query);
    if (value.isValid())
        query.addBindValue(value);
    ExecOrDamaged(query);
    const qint64 id = query.next() ? query.value(0).toLongLong() : -1;
    if (query.lastError().isValid())
        DatabaseDamaged(query);
    return id;
}

// The folders of the roots shown, -1 where a root is not there, found as the database's schema
// names them.
std::array<qint64, RootCount> FindRoots(QSqlDatabase &db, const QStringList &bookmarkColumns)
{
    std::array<qint64, RootCount> roots;
    roots.fill(-1);
    const auto missing = [&roots] { return std::count(roots.begin(), roots.end(), qint64(-1)) > 0; };
    if (bookmarkColumns.contains(u"guid"))
        for (size_t r = 0; r < RootCount; ++r)
            roots[r] =
                FirstId(db,
                        QStringLiteral(
                            "SELECT id FROM moz_bookmarks WHERE guid = ? AND type = 2 ORDER BY id LIMIT 1"),
                        QString::fromLatin1(Roots[r].Guid));
    const QStringList named = Columns(db, QStringLiteral("moz_bookmarks_roots"));
    if (missing() && named.contains(u"root_name") && named.contains(u"folder_id"))
        for (size_t r = 0; r < RootCount; ++r)
            if (roots[r] < 0)
                roots[r] = FirstId(
                    db,
                    QStringLiteral("SELECT r.folder_id FROM moz_bookmarks_roots r JOIN moz_bookmarks b "
                                   "ON b.id = r.folder_id WHERE r.root_name = ? AND b.type = 2"),
                    QString::fromLatin1(Roots[r].Name));
    if (roots[MobileRoot] < 0 &&
        Columns(db, QStringLiteral("moz_items_annos")).contains(u"anno_attribute_id") &&
        Columns(db, QStringLiteral("moz_anno_attributes")).contains(u"name"))
        roots[MobileRoot] = FirstId(
            db, QStringLiteral("SELECT a.item_id FROM moz_items_annos a JOIN moz_anno_attributes n ON n.id = "
                               "a.anno_attribute_id JOIN moz_bookmarks b ON b.id = a.item_id WHERE n.name = "
                               "'mobile/bookmarksRoot' AND b.type = 2 ORDER BY a.item_id LIMIT 1"));
    // Named nowhere: the top root's folders, in the order Firefox makes them.
    if (roots[0] < 0 && roots[1] < 0 && roots[2] < 0) {
        const qint64 top = FirstId(
            db,
            QStringLiteral("SELECT id FROM moz_bookmarks WHERE parent = 0 AND type = 2 ORDER BY id LIMIT 1"));
        QSqlQuery children(db);
        if (!children.prepare(
                QStringLiteral("SELECT id FROM moz_bookmarks WHERE parent = ? AND type = 2 AND id <> ? "
                               "ORDER BY position, id")))
            DatabaseDamaged(children);
        children.addBindValue(top);
        children.addBindValue(top);
        ExecOrDamaged(children);
        for (int position = 0; children.next(); ++position)
            for (size_t r = 0; r < RootCount; ++r)
                if (Roots[r].Position == position && roots[r] < 0)
                    roots[r] = children.value(0).toLongLong();
        if (children.lastError().isValid())
            DatabaseDamaged(children);
    }
    return roots;
}

// What a query of two columns gives: the first (an id) to the second, the values of one id
// joined by commas in the order given.
std::unordered_map<qint64, QString> TextById(QSqlDatabase &db, const QString &statement,
                                             const QVariant &value = QVariant())
{
    std::unordered_map<qint64, QString> texts;
    QSqlQuery query(db);
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        DatabaseDamaged(query);
    if (value.isValid())
        query.addBindValue(value);
    ExecOrDamaged(query);
    while (query.next()) {
        const QString text = query.value(1).toString();
        if (text.isEmpty())
            continue;
        QString &joined = texts[query.value(0).toLongLong()];
        if (!joined.isEmpty())
            joined += u',';
        joined += text;
    }
    if (query.lastError().isValid())
        DatabaseDamaged(query);
    return texts;
}

// The tags, keywords and descriptions a database holds, as far as its schema knows them.
struct TDetails
{
    std::unordered_map<qint64, QString> TagsByPlace;
    std::unordered_map<qint64, QString> KeywordByPlace;
    std::unordered_map<qint64, QString> KeywordByItem;
    std::unordered_map<qint64, QString> NoteByItem;

    TDetails(QSqlDatabase &db, const QStringList &bookmarkColumns, qint64 tagsRoot)
    {
        if (tagsRoot >= 0)
            TagsByPlace =
                TextById(db,
                         QStringLiteral("SELECT b.fk, t.title FROM moz_bookmarks t JOIN moz_bookmarks b "
                                        "ON b.parent = t.id WHERE t.parent = ? AND t.type = 2 AND "
                                        "b.type = 1 ORDER BY b.fk, t.title"),
                         tagsRoot);
        const QStringList keywords = Columns(db, QStringLiteral("moz_keywords"));
        if (keywords.contains(u"keyword") && keywords.contains(u"place_id"))
            KeywordByPlace = TextById(
                db, QStringLiteral("SELECT place_id, keyword FROM moz_keywords ORDER BY place_id, keyword"));
        else if (keywords.contains(u"keyword") && keywords.contains(u"id") &&
                 bookmarkColumns.contains(u"keyword_id"))
            KeywordByItem = TextById(db, QStringLiteral("SELECT b.id, k.keyword FROM moz_bookmarks b JOIN "
                                                        "moz_keywords k ON k.id = b.keyword_id"));
        if (Columns(db, QStringLiteral("moz_items_annos")).contains(u"anno_attribute_id") &&
            Columns(db, QStringLiteral("moz_anno_attributes")).contains(u"name"))
            NoteByItem = TextById(
                db,
                QStringLiteral("SELECT a.item_id, a.content FROM moz_items_annos a JOIN moz_anno_attributes "
                               "n ON n.id = a.anno_attribute_id WHERE n.name = "
                               "'bookmarkProperties/description' ORDER BY a.item_id, a.id"));
    }

    static QString Of(const std::unordered_map<qint64, QString> &texts, qint64 id)
    {
        const auto found = texts.find(id);
        return found == texts.end() ? QString() : found->second;
    }

    TItemDetails Of(const TRow &row) const
    {
        QString keyword = Of(KeywordByItem, row.Id);
        if (keyword.isEmpty())
            keyword = Of(KeywordByPlace, row.Place);
        return {.Added = row.Added,
                .Modified = row.Modified,
                .Tags = row.Type == 1 ? Of(TagsByPlace, row.Place) : QString(),
                .Note = Of(NoteByItem, row.Id),
                .Keyword = row.Type == 1 ? keyword : QString()};
    }
};

} // namespace

void ReadFirefoxBookmarks(const QByteArray &nativePath, TBookmarkWriter &out)
{
    TDatabaseSnapshot snapshot(nativePath, out.StopCheck());
    QSqlDatabase db = snapshot.Database();
    // What is read of the schema, which has grown since Firefox 3 without changing this.
    const QStringList bookmarkColumns = Columns(db, QStringLiteral("moz_bookmarks"));
    const QStringList placeColumns = Columns(db, QStringLiteral("moz_places"));
    if (bookmarkColumns.isEmpty() || placeColumns.isEmpty())
        throw EBookmarkFileError(Pulmek::tr("it is no Firefox bookmarks database"));
    for (const char *column : {"id", "type", "fk", "parent", "position", "title"})
        if (!bookmarkColumns.contains(QLatin1String(column)))
            throw EBookmarkFileError(
                QStringLiteral(
                    "it is no Firefox bookmarks database of a kind known (moz_bookmarks has no %1)")
                    .arg(QLatin1String(column)));
    if (!placeColumns.contains(u"id") || !placeColumns.contains(u"url"))
        throw EBookmarkFileError(QStringLiteral(
            "it is no Firefox bookmarks database of a kind known (moz_places has no id or url)"));
    QSqlQuery query(db);
    // Firefox has this index; with it each folder's items are found directly. Made in the copy
    // when a database lacks it, so that reading takes linear time on any file.
    ExecOrDamaged(
        query, QStringLiteral(
                   "CREATE INDEX IF NOT EXISTS moz_bookmarks_itemindex ON moz_bookmarks (parent, position)"));
    if (!db.transaction())
        throw EBookmarkFileError(Pulmek::tr("it cannot be read (%1)").arg(db.lastError().text()));
    const std::array<qint64, RootCount> roots = FindRoots(db, bookmarkColumns);
    if (std::count(roots.begin(), roots.begin() + ShownRootCount, qint64(-1)) == qsizetype(ShownRootCount))
        throw EBookmarkFileError(Pulmek::tr("none of Firefox's bookmark roots can be found in it"));
    // The database is open with its log read: the copy's files are needed no more.
    snapshot.RemoveCopy();

    const bool details = out.DetailsWanted();
    const std::optional<TDetails> more =
        details ? std::optional<TDetails>(std::in_place, db, bookmarkColumns, roots[TagsRoot]) : std::nullopt;
    const auto column = [&](const char *name) {
        return details && bookmarkColumns.contains(QLatin1String(name).toString().toLower())
                   ? QStringLiteral("b.") + QLatin1String(name)
                   : QStringLiteral("NULL");
    };
    // Every row of every folder: read through SQLite's own interface, where a value costs no
    // QVariant. The details' columns only when they are asked for: each value read costs.
    sqlite3 *const handle = SqliteHandle(db);
    if (!handle)
        throw EBookmarkFileError(Pulmek::tr("it cannot be read (%1)").arg(db.driverName()));
    const QByteArray childrenSql =
        QStringLiteral("SELECT b.id, b.type, b.title, p.url%1 FROM moz_bookmarks b "
                       "LEFT JOIN moz_places p ON b.fk = p.id WHERE b.parent = ? "
                       "ORDER BY b.position, b.id")
            .arg(details ? QStringLiteral(", b.fk, %1, %2").arg(column("dateAdded"), column("lastModified"))
                         : QString())
            .toUtf8();
    sqlite3_stmt *prepared = nullptr;
    if (const int result =
            sqlite3_prepare_v2(handle, childrenSql.constData(), int(childrenSql.size()), &prepared, nullptr);
        result != SQLITE_OK)
        SqliteDamaged(handle, result);
    const std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)> children(prepared, sqlite3_finalize);
    const auto childrenOf = [&](qint64 folder) {
        out.CheckStop();
        std::vector<TRow> rows;
        sqlite3_stmt *const statement = children.get();
        sqlite3_reset(statement);
        sqlite3_bind_int64(statement, 1, folder);
        int result;
        while ((result = sqlite3_step(statement)) == SQLITE_ROW) {
            TRow &row = rows.emplace_back();
            row.Id = ColumnInteger(statement, 0);
            row.Type = int(ColumnInteger(statement, 1));
            row.Title = ColumnText(statement, 2);
            if (row.Title.isNull())
                row.Title = u""_qs;
            row.Url = ColumnText(statement, 3);
            if (details) {
                row.Place = ColumnInteger(statement, 4);
                row.Added = FirefoxTime(ColumnValue(statement, 5));
                row.Modified = FirefoxTime(ColumnValue(statement, 6));
            }
        }
        if (result != SQLITE_DONE)
            SqliteDamaged(handle, result);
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
    // A root's own row, for its times.
    const auto rootRow = [&](qint64 id) {
        TRow row;
        row.Id = id;
        row.Type = 2;
        if (!details)
            return row;
        QSqlQuery rootQuery(db);
        if (!rootQuery.prepare(QStringLiteral("SELECT %1, %2 FROM moz_bookmarks b WHERE b.id = ?")
                                   .arg(column("dateAdded"), column("lastModified"))))
            DatabaseDamaged(rootQuery);
        rootQuery.addBindValue(id);
        ExecOrDamaged(rootQuery);
        if (rootQuery.next()) {
            row.Added = FirefoxTime(rootQuery.value(0));
            row.Modified = FirefoxTime(rootQuery.value(1));
        }
        if (rootQuery.lastError().isValid())
            DatabaseDamaged(rootQuery);
        return row;
    };
    const auto detailsOf = [&](const TRow &row) { return more ? more->Of(row) : TItemDetails(); };
    if (roots[TagsRoot] >= 0)
        seen.insert(roots[TagsRoot]);
    for (size_t r = 0; r < ShownRootCount; ++r) {
        // A root that holds no bookmark and no folder shows nothing: it is left out.
        if (roots[r] < 0 || !seen.insert(roots[r]).second)
            continue;
        std::vector<TRow> items = childrenOf(roots[r]);
        if (std::none_of(items.begin(), items.end(), shown))
            continue;
        TItemDetails rootDetails = detailsOf(rootRow(roots[r]));
        rootDetails.Toolbar = r == ToolbarRoot;
        out.BeginFolder(QString::fromLatin1(Roots[r].Title), rootDetails);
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
                out.AddBookmark(item.Title, item.Url, {}, detailsOf(item));
            } else if (item.Type == 2 && seen.insert(item.Id).second) {
                out.BeginFolder(item.Title, detailsOf(item));
                const qint64 id = item.Id;
                open.push_back({childrenOf(id)});
            }
        }
        out.EndFolder();
    }
}
