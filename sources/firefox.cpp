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
#include <QSqlRecord>
#include <algorithm>
#include <array>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <sqlite3.h>
#include <tuple>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/language.h"
#include "platform/text.h"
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

// The tags of each place: the folders below the tags' root that hold a bookmark of it, kept by
// their ids and joined into text only for the bookmark being written, so that what is held stays
// within the database's size however long and many the tags are.
struct TTags
{
    std::unordered_map<qint64, QString> Titles;              // of each tag's folder
    std::unordered_map<qint64, std::vector<qint64>> ByPlace; // its tags' folders, by their titles

    TTags(QSqlDatabase &db, qint64 tagsRoot)
    {
        if (tagsRoot < 0)
            return;
        QSqlQuery titles(db);
        titles.setForwardOnly(true);
        if (!titles.prepare(
                QStringLiteral("SELECT id, title FROM moz_bookmarks WHERE parent = ? AND type = 2")))
            DatabaseDamaged(titles);
        titles.addBindValue(tagsRoot);
        ExecOrDamaged(titles);
        while (titles.next())
            if (const QString title = titles.value(1).toString(); !title.isEmpty())
                Titles.emplace(titles.value(0).toLongLong(), title);
        if (titles.lastError().isValid())
            DatabaseDamaged(titles);
        QSqlQuery places(db);
        places.setForwardOnly(true);
        if (!places.prepare(QStringLiteral("SELECT b.fk, t.id FROM moz_bookmarks t JOIN moz_bookmarks b ON "
                                           "b.parent = t.id WHERE t.parent = ? AND t.type = 2 AND b.type = 1 "
                                           "ORDER BY b.fk, t.title")))
            DatabaseDamaged(places);
        places.addBindValue(tagsRoot);
        ExecOrDamaged(places);
        while (places.next())
            if (const qint64 tag = places.value(1).toLongLong(); Titles.contains(tag))
                ByPlace[places.value(0).toLongLong()].push_back(tag);
        if (places.lastError().isValid())
            DatabaseDamaged(places);
    }

    QString Of(qint64 place) const
    {
        const auto found = ByPlace.find(place);
        if (found == ByPlace.end())
            return QString();
        QString joined;
        for (const qint64 tag : found->second) {
            if (!joined.isEmpty())
                joined += u',';
            joined += Titles.at(tag);
        }
        return joined;
    }
};

// The tags, keywords and descriptions a database holds, as far as its schema knows them.
struct TDetails
{
    TTags Tags;
    std::unordered_map<qint64, QString> KeywordByPlace;
    std::unordered_map<qint64, QString> KeywordByItem;
    std::unordered_map<qint64, QString> NoteByItem;

    TDetails(QSqlDatabase &db, const QStringList &bookmarkColumns, qint64 tagsRoot) : Tags(db, tagsRoot)
    {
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
        TItemDetails details{.Added = row.Added, .Modified = row.Modified};
        details.Text(TStepText::Note) = Of(NoteByItem, row.Id);
        if (row.Type == 1) {
            details.Text(TStepText::Tags) = Tags.Of(row.Place);
            details.Text(TStepText::Keyword) = keyword;
        }
        return details;
    }
};

// Whether the table has an index (not a partial one) whose first columns are those given, in order.
bool HasIndexOn(QSqlDatabase &db, const QString &table, const QStringList &columns)
{
    QSqlQuery list(db);
    ExecOrDamaged(list, QStringLiteral("PRAGMA index_list(%1)").arg(table));
    QStringList names;
    while (list.next())
        if (list.record().indexOf(QStringLiteral("partial")) < 0 ||
            list.value(QStringLiteral("partial")).toInt() == 0)
            names << list.value(1).toString();
    for (const QString &name : names) {
        QSqlQuery info(db);
        ExecOrDamaged(
            info, QStringLiteral("PRAGMA index_info(\"%1\")").arg(QString(name).replace(u'"', u"\"\""_qs)));
        QStringList indexed;
        while (info.next())
            indexed << info.value(2).toString().toLower();
        if (indexed.mid(0, columns.size()) == columns)
            return true;
    }
    return false;
}

// Makes an index in the copy where the database has none that finds rows by these columns (a copy
// made by another tool may lack Firefox's own): reading then takes linear time on any file. Raises
// EDatabaseDamaged where the table cannot be read whole to make it.
void EnsureIndex(QSqlDatabase &db, const QString &name, const QString &table, const QStringList &columns)
{
    if (HasIndexOn(db, table, columns))
        return;
    QSqlQuery query(db);
    ExecOrDamaged(query, QStringLiteral("CREATE INDEX %1 ON %2 (%3)").arg(name, table, columns.join(u',')));
}

// Where a reading of a folder's items stands: behind the item last taken.
struct TCursor
{
    bool Started = false;
    bool PositionNull = false;
    qint64 Position = 0;
    qint64 Id = 0;
};

// A folder's items in their order (by position, then id), taken one at a time from where the
// reading of the folder was left: only the folder being read holds anything, however many items a
// folder has and however deep folders nest.
class TItems
{
public:
    virtual ~TItems() = default;
    // Begins (again) the reading of the folder's items behind the cursor.
    virtual void Start(qint64 folder, const TCursor &cursor) = 0;
    // The next item, or false behind the last; raises EDatabaseDamaged where the items cannot be
    // read on.
    virtual bool Next(TRow &row, TCursor &cursor) = 0;
    // Whether the folder holds a bookmark or folder that a page shows.
    virtual bool HoldsShown(qint64 folder) = 0;
    // Moves the cursor over the item behind it that cannot be read, where the folder's order can
    // still be read without it; false where it cannot.
    virtual bool Skip(qint64 folder, TCursor &cursor)
    {
        (void)folder;
        (void)cursor;
        return false;
    }
};

// Whether a row shows on the page: a bookmark that is no query, or a folder.
bool Shown(const TRow &row)
{
    return (row.Type == 1 && !row.Url.startsWith(u"place:")) || row.Type == 2;
}

// The items as the database gives them, through SQLite's own interface, where a value costs no
// QVariant; the details' columns only when they are asked for: each value read costs.
class TQueriedItems : public TItems
{
public:
    TQueriedItems(sqlite3 *db, bool details, const std::function<QString(const char *)> &column) : FDb(db)
    {
        const QString select =
            QStringLiteral("SELECT b.id, b.type, b.title, p.url, b.position%1 FROM moz_bookmarks b LEFT JOIN "
                           "moz_places p ON b.fk = p.id WHERE b.parent = ?1")
                .arg(details
                         ? QStringLiteral(", b.fk, %1, %2").arg(column("dateAdded"), column("lastModified"))
                         : QString());
        // Positions are never NULL in a database Firefox wrote; where one is, its item comes first.
        const QString order = QStringLiteral(" ORDER BY b.position, b.id");
        FFirst = Prepare(select + order);
        FAfterValue = Prepare(select + QStringLiteral(" AND (b.position, b.id) > (?2, ?3)") + order);
        FAfterNull = Prepare(select + QStringLiteral(" AND (b.position IS NOT NULL OR b.id > ?3)") + order);
        // The order alone, which the index of folders holds without the rows themselves.
        const QString next =
            QStringLiteral("SELECT b.id, b.position FROM moz_bookmarks b WHERE b.parent = ?1");
        const QString one = QStringLiteral(" ORDER BY b.position, b.id LIMIT 1");
        FNextFirst = Prepare(next + one);
        FNextAfterValue = Prepare(next + QStringLiteral(" AND (b.position, b.id) > (?2, ?3)") + one);
        FNextAfterNull = Prepare(next + QStringLiteral(" AND (b.position IS NOT NULL OR b.id > ?3)") + one);
        FShown = Prepare(QStringLiteral(
            "SELECT 1 FROM moz_bookmarks b LEFT JOIN moz_places p ON b.fk = p.id WHERE b.parent = ?1 AND "
            "(b.type = 2 OR (b.type = 1 AND (p.url IS NULL OR substr(p.url, 1, 6) <> 'place:'))) LIMIT 1"));
        FDetails = details;
    }

    void Start(qint64 folder, const TCursor &cursor) override
    {
        FStatement =
            Bind(cursor.Started ? cursor.PositionNull ? FAfterNull : FAfterValue : FFirst, folder, cursor);
    }

    bool Skip(qint64 folder, TCursor &cursor) override
    {
        sqlite3_stmt *next =
            Bind(cursor.Started ? cursor.PositionNull ? FNextAfterNull : FNextAfterValue : FNextFirst, folder,
                 cursor);
        if (sqlite3_step(next) != SQLITE_ROW)
            return false;
        cursor.Started = true;
        cursor.Id = sqlite3_column_int64(next, 0);
        cursor.PositionNull = sqlite3_column_type(next, 1) == SQLITE_NULL;
        cursor.Position = sqlite3_column_int64(next, 1);
        sqlite3_reset(next);
        return true;
    }

    bool Next(TRow &row, TCursor &cursor) override
    {
        const int result = sqlite3_step(FStatement);
        if (result == SQLITE_DONE)
            return false;
        if (result != SQLITE_ROW)
            SqliteDamaged(FDb, result);
        row.Id = ColumnInteger(FStatement, 0);
        row.Type = int(ColumnInteger(FStatement, 1));
        row.Title = ColumnText(FStatement, 2);
        if (row.Title.isNull())
            row.Title = u""_qs;
        row.Url = ColumnText(FStatement, 3);
        cursor.Started = true;
        cursor.PositionNull = sqlite3_column_type(FStatement, 4) == SQLITE_NULL;
        cursor.Position = ColumnInteger(FStatement, 4);
        cursor.Id = row.Id;
        if (FDetails) {
            row.Place = ColumnInteger(FStatement, 5);
            row.Added = FirefoxTime(ColumnValue(FStatement, 6));
            row.Modified = FirefoxTime(ColumnValue(FStatement, 7));
        }
        return true;
    }

    bool HoldsShown(qint64 folder) override
    {
        sqlite3_reset(FShown.get());
        sqlite3_bind_int64(FShown.get(), 1, folder);
        const int result = sqlite3_step(FShown.get());
        if (result != SQLITE_ROW && result != SQLITE_DONE)
            SqliteDamaged(FDb, result);
        return result == SQLITE_ROW;
    }

private:
    using TStatement = std::unique_ptr<sqlite3_stmt, int (*)(sqlite3_stmt *)>;
    static sqlite3_stmt *Bind(const TStatement &statement, qint64 folder, const TCursor &cursor)
    {
        sqlite3_stmt *bound = statement.get();
        sqlite3_reset(bound);
        sqlite3_bind_int64(bound, 1, folder);
        if (cursor.Started) {
            if (!cursor.PositionNull)
                sqlite3_bind_int64(bound, 2, cursor.Position);
            sqlite3_bind_int64(bound, 3, cursor.Id);
        }
        return bound;
    }

    TStatement Prepare(const QString &sql)
    {
        const QByteArray text = sql.toUtf8();
        sqlite3_stmt *prepared = nullptr;
        if (const int result =
                sqlite3_prepare_v2(FDb, text.constData(), int(text.size()), &prepared, nullptr);
            result != SQLITE_OK)
            SqliteDamaged(FDb, result);
        return TStatement(prepared, sqlite3_finalize);
    }

    sqlite3 *FDb;
    bool FDetails = false;
    TStatement FFirst{nullptr, sqlite3_finalize};
    TStatement FAfterValue{nullptr, sqlite3_finalize};
    TStatement FAfterNull{nullptr, sqlite3_finalize};
    TStatement FNextFirst{nullptr, sqlite3_finalize};
    TStatement FNextAfterValue{nullptr, sqlite3_finalize};
    TStatement FNextAfterNull{nullptr, sqlite3_finalize};
    TStatement FShown{nullptr, sqlite3_finalize};
    sqlite3_stmt *FStatement = nullptr;
};

// The rows of a database that SQLite finds damaged, as far as they can be read: the table of
// bookmarks read in the order of its rows from its start and from its end up to the first page
// that cannot be read, each bookmark's URL looked up on its own. Held whole (the rows read are
// fewer than the file holds) and given folder by folder in their order.
class TSalvagedItems : public TItems
{
public:
    TSalvagedItems(QSqlDatabase &db, const QStringList &bookmarkColumns, bool details,
                   const std::function<QString(const char *)> &column)
    {
        const QString select =
            QStringLiteral(
                "SELECT b.id, b.type, b.title, b.parent, b.position, b.fk, %1, %2, %3 FROM moz_bookmarks b")
                .arg(column("dateAdded"), column("lastModified"),
                     bookmarkColumns.contains(u"guid") ? QStringLiteral("b.guid") : QStringLiteral("NULL"));
        std::unordered_set<qint64> read;
        for (const char *order : {" ORDER BY b.id", " ORDER BY b.id DESC"}) {
            QSqlQuery query(db);
            query.setForwardOnly(true);
            if (!query.exec(select + QLatin1String(order)))
                continue;
            while (query.next()) {
                const qint64 id = query.value(0).toLongLong();
                if (!read.insert(id).second)
                    break; // met the rows read from the other end
                TRow row;
                row.Id = id;
                row.Type = query.value(1).toInt();
                row.Title = query.value(2).toString();
                if (row.Title.isNull())
                    row.Title = u""_qs;
                row.Place = query.value(5).toLongLong();
                if (details) {
                    row.Added = FirefoxTime(query.value(6));
                    row.Modified = FirefoxTime(query.value(7));
                }
                FRows.push_back({std::move(row), query.value(3).toLongLong(), query.value(4).isNull(),
                                 query.value(4).toLongLong(), query.value(8).toString()});
            }
        }
        // Each bookmark's URL, where its place can still be read.
        QSqlQuery url(db);
        if (url.prepare(QStringLiteral("SELECT url FROM moz_places WHERE id = ?")))
            for (TSalvaged &salvaged : FRows) {
                if (salvaged.Row.Type != 1)
                    continue;
                url.bindValue(0, salvaged.Row.Place);
                if (url.exec() && url.next())
                    salvaged.Row.Url = url.value(0).toString();
                url.finish();
            }
        // By folder, then as SQLite orders a folder's items: NULL positions first.
        std::sort(FRows.begin(), FRows.end(), [](const TSalvaged &a, const TSalvaged &b) {
            return std::make_tuple(a.Parent, !a.PositionNull, a.Position, a.Row.Id) <
                   std::make_tuple(b.Parent, !b.PositionNull, b.Position, b.Row.Id);
        });
    }

    qsizetype Count() const { return qsizetype(FRows.size()); }
    bool Empty() const { return FRows.empty(); }

    // The roots as their guids name them; -1 where a root was not read.
    qint64 ByGuid(const char *guid) const
    {
        for (const TSalvaged &salvaged : FRows)
            if (salvaged.Row.Type == 2 && salvaged.Guid == QLatin1String(guid))
                return salvaged.Row.Id;
        return -1;
    }

    // A cursor's position is the index of the row behind the one last taken.
    void Start(qint64 folder, const TCursor &cursor) override
    {
        FFolder = folder;
        if (cursor.Started)
            FAt = size_t(cursor.Position);
        else
            FAt = size_t(
                std::lower_bound(FRows.begin(), FRows.end(), folder,
                                 [](const TSalvaged &row, qint64 parent) { return row.Parent < parent; }) -
                FRows.begin());
    }

    bool Next(TRow &row, TCursor &cursor) override
    {
        if (FAt >= FRows.size() || FRows[FAt].Parent != FFolder)
            return false;
        row = FRows[FAt++].Row;
        cursor.Started = true;
        cursor.Position = qint64(FAt);
        cursor.Id = row.Id;
        return true;
    }

    bool HoldsShown(qint64 folder) override
    {
        Start(folder, {});
        TRow row;
        TCursor cursor;
        while (Next(row, cursor))
            if (Shown(row))
                return true;
        return false;
    }

private:
    struct TSalvaged
    {
        TRow Row;
        qint64 Parent = 0;
        bool PositionNull = false;
        qint64 Position = 0;
        QString Guid;
    };
    std::vector<TSalvaged> FRows;
    size_t FAt = 0;
    qint64 FFolder = -1;
};

// Gives the shown roots and what they hold, depth first: per open folder only where its reading
// stands. A folder whose items cannot be read on is said as a part not read, and ends there.
void GiveTree(TItems &items, const std::array<qint64, RootCount> &roots, TBookmarkWriter &out,
              const std::function<TItemDetails(const TRow &)> &detailsOf,
              const std::function<TRow(qint64)> &rootRow, const QString &path)
{
    // A damaged database could make a folder its own ancestor: each is read once.
    std::unordered_set<qint64> seen;
    if (roots[TagsRoot] >= 0)
        seen.insert(roots[TagsRoot]);
    struct TLevel
    {
        TLevel(qint64 folder, QString title) : Folder(folder), Title(std::move(title)) {}
        qint64 Folder;
        QString Title;
        TCursor Cursor;
        qsizetype Lost = 0; // items that could not be read
        QString Why;
    };
    std::vector<TLevel> open;
    const auto where = [&open, &path] {
        QString folders = path;
        for (const TLevel &level : open)
            folders += u'/' + QString(level.Title).replace(u'/', u"\\/"_qs);
        return folders;
    };
    for (size_t r = 0; r < ShownRootCount; ++r) {
        // A root that holds no bookmark and no folder shows nothing: it is left out.
        if (roots[r] < 0 || !seen.insert(roots[r]).second)
            continue;
        try {
            if (!items.HoldsShown(roots[r]))
                continue;
        } catch (const EDatabaseDamaged &error) {
            out.PartNotRead(
                QStringLiteral("%1/%2: %3").arg(path, QLatin1String(Roots[r].Title), error.What()));
            continue;
        }
        TItemDetails rootDetails = detailsOf(rootRow(roots[r]));
        rootDetails.Toolbar = r == ToolbarRoot;
        out.BeginFolder(QString::fromLatin1(Roots[r].Title), rootDetails);
        open.emplace_back(roots[r], QString::fromLatin1(Roots[r].Title));
        items.Start(roots[r], {});
        while (!open.empty()) {
            TLevel &level = open.back();
            TRow item;
            bool more;
            try {
                more = items.Next(item, level.Cursor);
            } catch (const EDatabaseDamaged &error) {
                // An item that cannot be read is passed over where the folder's order can still
                // be read; otherwise the folder ends here.
                ++level.Lost;
                level.Why = error.What();
                if (items.Skip(level.Folder, level.Cursor)) {
                    items.Start(level.Folder, level.Cursor);
                    continue;
                }
                more = false;
            }
            if (!more) {
                if (level.Lost > 0)
                    out.PartNotRead(
                        Pulmek::tr("%1: %2; %n of its items could not be read", nullptr, int(level.Lost))
                            .arg(where(), level.Why));
                open.pop_back();
                out.EndFolder();
                out.CheckStop();
                if (!open.empty())
                    items.Start(open.back().Folder, open.back().Cursor);
                continue;
            }
            if (item.Type == 1 && Shown(item)) {
                out.AddBookmark(item.Title, item.Url, {}, detailsOf(item));
            } else if (item.Type == 2 && seen.insert(item.Id).second) {
                out.BeginFolder(item.Title, detailsOf(item));
                open.emplace_back(item.Id, item.Title);
                items.Start(item.Id, {});
            }
        }
    }
}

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
    const bool details = out.DetailsWanted();
    const QString path = DecodePath(nativePath);
    // A folder's items are found by their parent, a place's tags by its bookmarks: by an index of
    // Firefox's, or one made in the copy. Where the table cannot be read whole to make one, the
    // database is damaged: what can be read of it is read.
    if (!db.transaction())
        throw EBookmarkFileError(Pulmek::tr("it cannot be read (%1)").arg(db.lastError().text()));
    std::optional<EDatabaseDamaged> damaged;
    std::array<qint64, RootCount> roots;
    try {
        EnsureIndex(db, QStringLiteral("pulmek_parent"), QStringLiteral("moz_bookmarks"),
                    {QStringLiteral("parent"), QStringLiteral("position")});
        if (details)
            EnsureIndex(db, QStringLiteral("pulmek_fk"), QStringLiteral("moz_bookmarks"),
                        {QStringLiteral("fk")});
        roots = FindRoots(db, bookmarkColumns);
    } catch (const EDatabaseDamaged &error) {
        damaged = error;
    }
    const auto column = [&](const char *name) {
        return details && bookmarkColumns.contains(QLatin1String(name).toString().toLower())
                   ? QStringLiteral("b.") + QLatin1String(name)
                   : QStringLiteral("NULL");
    };
    std::unique_ptr<TItems> items;
    if (damaged) {
        auto salvaged = std::make_unique<TSalvagedItems>(db, bookmarkColumns, details, column);
        if (salvaged->Empty())
            throw *damaged; // nothing of it can be read
        roots.fill(-1);
        for (size_t r = 0; r < RootCount; ++r)
            roots[r] = salvaged->ByGuid(Roots[r].Guid);
        out.PartNotRead(Pulmek::tr("%1: %2; %3 of its bookmarks and folders could still be read, what "
                                   "stood in its damaged part is lost")
                            .arg(path, damaged->What())
                            .arg(salvaged->Count()));
        items = std::move(salvaged);
    }
    if (std::count(roots.begin(), roots.begin() + ShownRootCount, qint64(-1)) == qsizetype(ShownRootCount))
        throw damaged ? EBookmarkFileError(*damaged)
                      : EBookmarkFileError(Pulmek::tr("none of Firefox's bookmark roots can be found in it"));
    // The database is open with its log read: the copy's files are needed no more.
    snapshot.RemoveCopy();

    std::optional<TDetails> more;
    if (details) {
        try {
            more.emplace(db, bookmarkColumns, roots[TagsRoot]);
        } catch (const EDatabaseDamaged &error) {
            out.PartNotRead(
                Pulmek::tr("%1: its tags, keywords and descriptions: %2").arg(path, error.What()));
        }
    }
    sqlite3 *const handle = SqliteHandle(db);
    if (!handle)
        throw EBookmarkFileError(Pulmek::tr("it cannot be read (%1)").arg(db.driverName()));
    if (!items)
        items = std::make_unique<TQueriedItems>(handle, details, column);
    // A root's own row, for its times.
    const auto rootRow = [&](qint64 id) {
        TRow row;
        row.Id = id;
        row.Type = 2;
        if (!details || damaged)
            return row;
        QSqlQuery rootQuery(db);
        if (!rootQuery.prepare(QStringLiteral("SELECT %1, %2 FROM moz_bookmarks b WHERE b.id = ?")
                                   .arg(column("dateAdded"), column("lastModified"))))
            DatabaseDamaged(rootQuery);
        rootQuery.addBindValue(id);
        if (rootQuery.exec() && rootQuery.next()) {
            row.Added = FirefoxTime(rootQuery.value(0));
            row.Modified = FirefoxTime(rootQuery.value(1));
        }
        return row;
    };
    const auto detailsOf = [&](const TRow &row) { return more ? more->Of(row) : TItemDetails(); };
    GiveTree(*items, roots, out, detailsOf, rootRow, path);
}
