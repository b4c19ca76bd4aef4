#include "sources/icons.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <sqlite3.h>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "sources/bookmarkfile.h"
#include "sources/snapshot.h"

namespace {

// The MIME type of a raster image, from its first bytes and the header that must follow them; null
// for anything else: text, SVG, a file cut short before its header ends.
const char *RasterType(QByteArrayView image)
{
    const auto at = [&image](qsizetype offset, QByteArrayView bytes) {
        return image.size() >= offset + bytes.size() && image.sliced(offset, bytes.size()) == bytes;
    };
    if (at(0, "\x89PNG\r\n\x1A\n") && at(12, "IHDR") && image.size() >= 33)
        return "image/png";
    if (at(0, QByteArrayView("\0\0\1\0", 4)) && image.size() >= 6) {
        const int count = uchar(image[4]) | uchar(image[5]) << 8;
        if (count > 0 && image.size() >= 6 + 16 * count)
            return "image/x-icon";
    }
    if ((at(0, "GIF87a") || at(0, "GIF89a")) && image.size() >= 13)
        return "image/gif";
    if (at(0, "\xFF\xD8\xFF") && image.size() >= 4)
        return "image/jpeg";
    if (at(0, "RIFF") && at(8, "WEBPVP8"))
        return "image/webp";
    return nullptr;
}

// A page's key: a 64-bit hash of its URL.
size_t PageKey(QStringView url)
{
    return std::hash<std::u16string_view>()(std::u16string_view(url.utf16(), size_t(url.size())));
}

// Pages by their key, each with its icon's image and the image's score (lower is better): a table
// of open addressing, doubled whenever it is half full (a node for each page would cost an
// allocation each, and a cache miss more for each bookmark looked up).
class TPageTable
{
public:
    // Keeps the image of the lower score where a page is added again.
    void Add(size_t key, qint64 image, qint64 score)
    {
        if (2 * (FCount + 1) > FSlots.size())
            Grow();
        TSlot &slot = FSlots[Probe(key)];
        if (!slot.Used) {
            slot = {key, image, score, true};
            ++FCount;
        } else if (score < slot.Score) {
            slot.Image = image;
            slot.Score = score;
        }
    }
    // The page's image, or -1.
    qint64 Find(size_t key) const
    {
        if (FSlots.empty())
            return -1;
        const TSlot &slot = FSlots[Probe(key)];
        return slot.Used ? slot.Image : -1;
    }

private:
    struct TSlot
    {
        size_t Key = 0;
        qint64 Image = 0;
        qint64 Score = 0;
        bool Used = false;
    };
    // The slot that holds the key, or the free one where it would go.
    size_t Probe(size_t key) const
    {
        const size_t mask = FSlots.size() - 1;
        size_t at = key & mask;
        while (FSlots[at].Used && FSlots[at].Key != key)
            at = (at + 1) & mask;
        return at;
    }
    void Grow()
    {
        std::vector<TSlot> old =
            std::exchange(FSlots, std::vector<TSlot>(std::max<size_t>(1024, 2 * FSlots.size())));
        for (const TSlot &slot : old)
            if (slot.Used)
                FSlots[Probe(slot.Key)] = slot;
    }

    std::vector<TSlot> FSlots;
    size_t FCount = 0;
};

// A browser's icon database. Which icon each page shows is read once (one pass over the store,
// not a lookup for each bookmark), on a thread of its own while the bookmarks file is opened: of a
// page's icons, the one nearest 32 pixels wide (of two as near, the smaller). Pages are kept by a
// 64-bit hash of their URL (PageKey), so that memory stays small however many pages the store
// knows. Each icon's image is read and made a URI once, however many bookmarks show it.
class TSqlIconStore : public TIconStore
{
public:
    // icons gives, for each icon a page may name, an image's id and its score (lower is nearer 32
    // pixels); pages and links the icons pages name (see ReadPages); image the image of an id.
    TSqlIconStore(const QByteArray &nativePath, const std::function<void()> &checkStop,
                  const QStringList &tables, const char *icons, const char *pages, const char *links,
                  const QString &image)
        : FSnapshot(nativePath, checkStop), FImage(FSnapshot.Database())
    {
        QSqlDatabase db = FSnapshot.Database();
        QSqlQuery query(db);
        ExecOrDamaged(query, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                            "name IN ('%1')")
                                 .arg(tables.join(QStringLiteral("', '"))));
        if (!query.next() || query.value(0).toInt() != tables.size())
            throw EBookmarkFileError(QStringLiteral("it is no icon database of the kind expected"));
        query.finish();
        // What this connection reads is one state: the copy's files may go while it is open.
        if (!db.transaction())
            throw EBookmarkFileError(QStringLiteral("it is damaged (%1)").arg(db.lastError().text()));
        FImage.setForwardOnly(true);
        if (!FImage.prepare(image))
            DatabaseDamaged(FImage);
        FThread = std::thread([this, icons, pages, links] { ReadPages(icons, pages, links); });
    }
    ~TSqlIconStore() override
    {
        FCancel = true;
        if (FThread.joinable())
            FThread.join();
    }

    const QByteArray *Icon(const QString &url) override
    {
        if (FThread.joinable()) {
            FThread.join();
            // Both connections have read the database and its log: the copy is needed no more.
            FSnapshot.RemoveCopy();
        }
        if (!FError.isEmpty())
            throw EBookmarkFileError(FError);
        const qint64 id = FPages.Find(PageKey(url));
        if (id < 0)
            return nullptr;
        const auto cached = FCache.find(id);
        if (cached != FCache.end())
            return &cached->second;
        FImage.bindValue(0, id);
        ExecOrDamaged(FImage);
        const QByteArray icon = FImage.next() ? RasterIconUri(FImage.value(0).toByteArray()) : QByteArray();
        FImage.finish();
        return &FCache.emplace(id, icon).first->second;
    }

private:
    // On the store's own thread, through SQLite itself: the pass goes over a row for each icon a
    // page names, and Qt's values for each row would cost more than SQLite's reading of it. Where
    // links is given, pages gives each page's id and URL and links each page's id and an icon it
    // names, both in the order of the pages' ids, and the two are read side by side (a lookup for
    // each page would cost more); otherwise pages gives each page's URL and an icon it names.
    void ReadPages(const char *icons, const char *pages, const char *links)
    {
        sqlite3 *db = nullptr;
        sqlite3_stmt *statement = nullptr, *linked = nullptr;
        int rc = SQLITE_OK;
        const auto failed = [&] {
            if (rc != SQLITE_OK && rc != SQLITE_DONE && rc != SQLITE_ROW)
                FError = QStringLiteral("it is damaged (%1)").arg(QString::fromUtf8(sqlite3_errmsg(db)));
            return !FError.isEmpty();
        };
        const auto prepare = [&](const char *sql, sqlite3_stmt *&into) {
            rc = sqlite3_prepare_v2(db, sql, -1, &into, nullptr);
            return !failed();
        };
        // Each icon's best image: the one of the lowest score.
        std::unordered_map<qint64, std::pair<qint64, qint64>> best;
        const auto add = [&](QStringView url, qint64 icon) {
            const auto image = best.find(icon);
            if (image == best.end())
                return;
            FPages.Add(PageKey(url), image->second.first, image->second.second);
        };
        const auto text = [](sqlite3_stmt *row, int column) {
            return QStringView(static_cast<const QChar *>(sqlite3_column_text16(row, column)),
                               sqlite3_column_bytes16(row, column) / 2);
        };
        rc = sqlite3_open_v2(QFile::encodeName(FSnapshot.CopyPath()).constData(), &db,
                             SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        if (!failed() && (rc = sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr), !failed()) &&
            prepare(icons, statement)) {
            while ((rc = sqlite3_step(statement)) == SQLITE_ROW) {
                const qint64 icon = sqlite3_column_int64(statement, 0);
                const std::pair<qint64, qint64> image(sqlite3_column_int64(statement, 1),
                                                      sqlite3_column_int64(statement, 2));
                const auto [at, added] = best.try_emplace(icon, image);
                if (!added && image.second < at->second.second)
                    at->second = image;
            }
            sqlite3_finalize(std::exchange(statement, nullptr));
        }
        if (!failed() && prepare(pages, statement) && (!links || prepare(links, linked))) {
            int linkRc = links ? sqlite3_step(linked) : SQLITE_DONE;
            while (!FCancel && (rc = sqlite3_step(statement)) == SQLITE_ROW) {
                if (!links) {
                    add(text(statement, 0), sqlite3_column_int64(statement, 1));
                    continue;
                }
                const qint64 page = sqlite3_column_int64(statement, 0);
                while (linkRc == SQLITE_ROW && sqlite3_column_int64(linked, 0) < page)
                    linkRc = sqlite3_step(linked);
                for (; linkRc == SQLITE_ROW && sqlite3_column_int64(linked, 0) == page;
                     linkRc = sqlite3_step(linked))
                    add(text(statement, 1), sqlite3_column_int64(linked, 1));
            }
            if (!failed() && links && linkRc != SQLITE_ROW && linkRc != SQLITE_DONE) {
                rc = linkRc;
                failed();
            }
        }
        sqlite3_finalize(statement);
        sqlite3_finalize(linked);
        sqlite3_close(db);
    }

    TDatabaseSnapshot FSnapshot;
    QSqlQuery FImage;
    std::thread FThread;
    std::atomic<bool> FCancel{false};
    QString FError; // why the pages could not be read
    TPageTable FPages;
    std::unordered_map<qint64, QByteArray> FCache;
};

} // namespace

QByteArray RasterIconUri(QByteArrayView image)
{
    const char *type = RasterType(image);
    if (!type)
        return QByteArray();
    return QByteArray("data:") + type + ";base64," + image.toByteArray().toBase64();
}

QByteArray IconFromDataUri(QStringView uri)
{
    static const QLatin1String prefix("data:image/");
    if (!uri.startsWith(prefix, Qt::CaseInsensitive))
        return QByteArray();
    const qsizetype comma = uri.indexOf(u',');
    if (comma < 0 || !uri.first(comma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
        return QByteArray();
    const auto decoded = QByteArray::fromBase64Encoding(uri.sliced(comma + 1).trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? RasterIconUri(*decoded) : QByteArray();
}

// An image's score: lower is nearer 32 pixels wide, and of two as near the smaller.
#define PULMEK_ICON_SCORE(width) "abs(" width " - 32) * 65536 + " width

std::unique_ptr<TIconStore> OpenFirefoxIcons(const QByteArray &nativePath,
                                             const std::function<void()> &checkStop)
{
    // Pages are known by their URL text: the hash column beside it is Firefox's own function. An
    // icon of Firefox is one image of one width.
    return std::make_unique<TSqlIconStore>(nativePath, checkStop,
                                           QStringList{QStringLiteral("moz_icons"),
                                                       QStringLiteral("moz_pages_w_icons"),
                                                       QStringLiteral("moz_icons_to_pages")},
                                           "SELECT id, id, " PULMEK_ICON_SCORE("width") " FROM moz_icons",
                                           // Both in the order they are stored in.
                                           "SELECT id, page_url FROM moz_pages_w_icons ORDER BY id",
                                           "SELECT page_id, icon_id FROM moz_icons_to_pages ORDER BY page_id",
                                           QStringLiteral("SELECT data FROM moz_icons WHERE id = ?"));
}

std::unique_ptr<TIconStore> OpenChromiumIcons(const QByteArray &nativePath,
                                              const std::function<void()> &checkStop)
{
    // An icon of Chromium has an image (bitmap) for each size.
    return std::make_unique<TSqlIconStore>(
        nativePath, checkStop, QStringList{QStringLiteral("icon_mapping"), QStringLiteral("favicon_bitmaps")},
        "SELECT icon_id, id, " PULMEK_ICON_SCORE("width") " FROM favicon_bitmaps",
        "SELECT page_url, icon_id FROM icon_mapping", nullptr,
        QStringLiteral("SELECT image_data FROM favicon_bitmaps WHERE id = ?"));
}
