#include "sources/icons.h"

#include <QFile>
#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <sqlite3.h>
#include <string_view>
#include <thread>
#include <unordered_map>
#include <vector>

#include "platform/language.h"
#include "sources/bookmarkerror.h"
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
quint64 PageKey(QStringView url)
{
    return std::hash<std::u16string_view>()(std::u16string_view(url.utf16(), size_t(url.size())));
}

// An image's score by its width: lower is nearer 32 pixels, and of two as near the smaller.
quint32 WidthScore(qint64 width)
{
    const qint64 w = std::clamp<qint64>(width, 0, 0xFFFF);
    return quint32((w < 32 ? 32 - w : w - 32) * 0x10000 + w);
}

// Pages by their key, each with the index of its icon's image and the image's score: a table of
// open addressing, doubled whenever it is half full. Slots of 16 bytes, with no node of their own:
// each page added or looked up costs one access to memory.
class TPageTable
{
public:
    static constexpr quint32 None = 0xFFFFFFFF;

    // Makes room for about this many pages at once, so that the table is not grown step by step.
    void Reserve(size_t pages)
    {
        if (FCount == 0)
            FSlots.assign(std::bit_ceil(std::max<size_t>(1024, 2 * pages + 2)), TSlot());
    }
    // Keeps the image of the lower score where a page is added again.
    void Add(quint64 key, quint32 image, quint32 score)
    {
        if (2 * (FCount + 1) > FSlots.size())
            Grow();
        TSlot &slot = FSlots[Probe(key)];
        if (slot.Image == None) {
            slot = {key, image, score};
            ++FCount;
        } else if (score < slot.Score) {
            slot.Image = image;
            slot.Score = score;
        }
    }
    // The index of the page's image, or None.
    quint32 Find(quint64 key) const { return FSlots.empty() ? None : FSlots[Probe(key)].Image; }

private:
    struct TSlot
    {
        quint64 Key = 0;
        quint32 Image = None;
        quint32 Score = 0;
    };
    // The slot that holds the key, or the free one where it would go.
    size_t Probe(quint64 key) const
    {
        const size_t mask = FSlots.size() - 1;
        size_t at = size_t(key) & mask;
        while (FSlots[at].Image != None && FSlots[at].Key != key)
            at = (at + 1) & mask;
        return at;
    }
    void Grow()
    {
        std::vector<TSlot> old =
            std::exchange(FSlots, std::vector<TSlot>(std::max<size_t>(1024, 2 * FSlots.size())));
        for (const TSlot &slot : old)
            if (slot.Image != None)
                FSlots[Probe(slot.Key)] = slot;
    }

    std::vector<TSlot> FSlots;
    size_t FCount = 0;
};

// What the store's queries are.
struct TStoreQueries
{
    QStringList Tables; // the tables it must have
    const char *Icons;  // for each icon a page may name: the icon's id, an image's id and its width
    const char *Pages;  // see ReadPages
    const char *Links;  // see ReadPages; null where Pages names the icons
    const char *Count;  // how many pages (or links) there are, to make room for as many
    QString Image;      // the image of an id
};

// A browser's icon database. Which icon each page shows is read once (one pass over the store,
// not a lookup for each bookmark), on a thread of its own while the bookmarks file is opened: of a
// page's icons, the one nearest 32 pixels wide (of two as near, the smaller), among those no
// larger than MaxIconBytes. Pages are kept by a 64-bit hash of their URL (PageKey), so that memory
// stays small however many pages the store knows. Each image is read and made a URI once, however
// many bookmarks show it. A part of the store that cannot be read costs the icons in it, not the
// others: the pages read before it keep theirs, and an image that cannot be read gives none.
class TSqlIconStore : public TIconStore
{
public:
    TSqlIconStore(const QByteArray &nativePath, const TStopCheck &stop, const TStoreQueries &queries)
        : FStop(stop), FSnapshot(std::in_place, nativePath, stop),
          FImage(std::in_place, FSnapshot->Database())
    {
        QSqlDatabase db = FSnapshot->Database();
        QSqlQuery query(db);
        ExecOrDamaged(query, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                            "name IN ('%1')")
                                 .arg(queries.Tables.join(QStringLiteral("', '"))));
        if (!query.next() || query.value(0).toInt() != queries.Tables.size())
            throw EBookmarkFileError(Pulmek::tr("it is no icon database of the kind expected"));
        query.finish();
        // What this connection reads is one state: the copy's files may go while it is open. A
        // first read in the transaction begins that state.
        if (!db.transaction())
            throw EBookmarkFileError(Pulmek::tr("it is damaged (%1)").arg(db.lastError().text()));
        ExecOrDamaged(query, QStringLiteral("SELECT count(*) FROM sqlite_master"));
        query.finish();
        FImage->setForwardOnly(true);
        if (!FImage->prepare(queries.Image))
            DatabaseDamaged(*FImage);
        FThread = std::thread([this, queries] {
            ReadPages(queries);
            {
                const std::lock_guard lock(FMutex);
                FPagesRead = true;
            }
            FPagesChanged.notify_all();
        });
    }
    ~TSqlIconStore() override { Close(); }

    void Close() override
    {
        FCancel = true;
        if (FThread.joinable())
            FThread.join();
        FImage.reset();
        FSnapshot.reset();
        FPages = TPageTable();
    }

    const QByteArray *Icon(const QString &url) override
    {
        if (FThread.joinable())
            WaitForPages();
        const quint32 index = FPages.Find(PageKey(url));
        if (index == TPageTable::None)
            return nullptr;
        TImage &image = FImages[index];
        if (!image.Read && FImage) {
            image.Read = true;
            FImage->bindValue(0, image.Id);
            try {
                ExecOrDamaged(*FImage);
                if (FImage->next())
                    image.Uri = RasterIconUri(FImage->value(0).toByteArray());
                else if (FImage->lastError().isValid())
                    DatabaseDamaged(*FImage);
            } catch (const EBookmarkFileError &error) {
                Lost(error.What());
            }
            FImage->finish();
        }
        return image.Uri.isEmpty() ? nullptr : &image.Uri;
    }

    QString TakeLoss() override { return std::exchange(FLoss, QString()); }

private:
    // Waits for the pass over the pages, asking the run between short waits: a run that ends
    // meanwhile interrupts the pass (Close, as the source unwinds).
    void WaitForPages()
    {
        std::unique_lock lock(FMutex);
        while (!FPagesRead) {
            FPagesChanged.wait_for(lock, std::chrono::milliseconds(20));
            if (!FPagesRead) {
                lock.unlock();
                FStop.Check();
                lock.lock();
            }
        }
        lock.unlock();
        FThread.join();
        // Both connections have read the database and its log: the copy is needed no more.
        FSnapshot->RemoveCopy();
        if (!FError.isEmpty())
            Lost(FError);
    }

    // Why icons were lost: said once.
    void Lost(const QString &why)
    {
        if (!FLossSaid) {
            FLossSaid = true;
            FLoss = why;
        }
    }

    // On the store's own thread, through SQLite itself: the pass goes over a row for each icon a
    // page names, and Qt's values for each row would cost more than SQLite's reading of it. Where
    // Links is given, Pages gives each page's id and URL and Links each page's id and an icon it
    // names, both in the order of the pages' ids, and the two are read side by side (a lookup for
    // each page would cost more); otherwise Pages gives each page's URL and an icon it names.
    // SQLite's own loops look at FCancel, so that a run that ends is not held up by them.
    void ReadPages(const TStoreQueries &queries)
    {
        sqlite3 *db = nullptr;
        sqlite3_stmt *statement = nullptr, *linked = nullptr;
        // Whether rc tells of a failure; the first is kept as what was lost. The passes that
        // follow still read what they can.
        const auto failed = [&](int rc) {
            if (rc == SQLITE_OK || rc == SQLITE_DONE || rc == SQLITE_ROW)
                return false;
            if (FError.isEmpty())
                FError = Pulmek::tr("it is damaged (%1)").arg(QString::fromUtf8(sqlite3_errmsg(db)));
            return true;
        };
        const auto prepare = [&](const char *sql, sqlite3_stmt *&into) {
            return !FCancel && !failed(sqlite3_prepare_v2(db, sql, -1, &into, nullptr));
        };
        // The copy goes once this connection, too, has begun to read it.
        bool copyRemoved = false;
        const auto step = [&](sqlite3_stmt *row) {
            const int result = sqlite3_step(row);
            if (!copyRemoved) {
                copyRemoved = true;
                FSnapshot->RemoveCopy();
            }
            return result;
        };
        // Each icon's best image: its index in FImages and its score.
        std::unordered_map<qint64, std::pair<quint32, quint32>> best;
        const auto add = [&](QStringView url, qint64 icon) {
            const auto image = best.find(icon);
            if (image != best.end())
                FPages.Add(PageKey(url), image->second.first, image->second.second);
        };
        const auto text = [](sqlite3_stmt *row, int column) {
            return QStringView(static_cast<const QChar *>(sqlite3_column_text16(row, column)),
                               sqlite3_column_bytes16(row, column) / 2);
        };
        const int opened = sqlite3_open_v2(QFile::encodeName(FSnapshot->CopyPath()).constData(), &db,
                                           SQLITE_OPEN_READONLY | SQLITE_OPEN_NOMUTEX, nullptr);
        if (db)
            sqlite3_progress_handler(
                db, 1000,
                [](void *cancel) { return static_cast<std::atomic<bool> *>(cancel)->load() ? 1 : 0; },
                &FCancel);
        if (failed(opened) || failed(sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr))) {
            sqlite3_close(db);
            return;
        }
        if (prepare(queries.Icons, statement)) {
            // Each icon's image of the lowest score: the image's id, its score. Those read before a
            // part that cannot be read are kept.
            std::unordered_map<qint64, std::pair<qint64, quint32>> images;
            int rc;
            while ((rc = step(statement)) == SQLITE_ROW) {
                const std::pair<qint64, quint32> image(sqlite3_column_int64(statement, 1),
                                                       WidthScore(sqlite3_column_int64(statement, 2)));
                const auto [at, added] = images.try_emplace(sqlite3_column_int64(statement, 0), image);
                if (!added && image.second < at->second.second)
                    at->second = image;
            }
            failed(rc);
            sqlite3_finalize(std::exchange(statement, nullptr));
            // Only the images chosen are kept; their URIs are read once a bookmark shows one.
            best.reserve(images.size());
            FImages.reserve(images.size());
            for (const auto &[icon, image] : images) {
                best.emplace(icon, std::pair(quint32(FImages.size()), image.second));
                FImages.push_back({image.first, QByteArray(), false});
            }
        }
        // SQLite counts them from the headers of the table's pages; a count that cannot be read
        // only costs the room made at once.
        if (!best.empty() && !FCancel &&
            sqlite3_prepare_v2(db, queries.Count, -1, &statement, nullptr) == SQLITE_OK) {
            if (step(statement) == SQLITE_ROW)
                FPages.Reserve(size_t(std::clamp<qint64>(sqlite3_column_int64(statement, 0), 0, 1 << 26)));
        }
        sqlite3_finalize(std::exchange(statement, nullptr));
        // The pages read before a part that cannot be read keep their icons.
        if (!best.empty() && prepare(queries.Pages, statement) &&
            (!queries.Links || prepare(queries.Links, linked))) {
            int linkRc = queries.Links ? step(linked) : SQLITE_DONE;
            int rc = SQLITE_DONE;
            while (!FCancel && (rc = step(statement)) == SQLITE_ROW) {
                if (!queries.Links) {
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
            failed(rc);
            failed(linkRc);
        }
        sqlite3_finalize(statement);
        sqlite3_finalize(linked);
        sqlite3_close(db);
    }

    struct TImage
    {
        qint64 Id = 0;
        QByteArray Uri;
        bool Read = false;
    };

    TStopCheck FStop;
    std::optional<TDatabaseSnapshot> FSnapshot; // till closed
    std::optional<QSqlQuery> FImage;            // till closed
    std::thread FThread;
    std::mutex FMutex;
    std::condition_variable FPagesChanged;
    bool FPagesRead = false; // the pass over the pages has ended; under FMutex
    std::atomic<bool> FCancel{false};
    QString FError; // why the pass could not read on
    QString FLoss;  // why icons were lost, till it was taken
    bool FLossSaid = false;
    TPageTable FPages;
    std::vector<TImage> FImages; // by the index the pages give; not resized once read
};

} // namespace

QByteArray RasterIconUri(QByteArrayView image)
{
    if (image.size() > MaxIconBytes)
        return QByteArray();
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

// The queries name MaxIconBytes as a number.
static_assert(MaxIconBytes == 65536);

std::unique_ptr<TIconStore> OpenFirefoxIcons(const QByteArray &nativePath, const TStopCheck &stop)
{
    // Pages are known by their URL text: the hash column beside it is Firefox's own function. An
    // icon of Firefox is one image of one width.
    return std::make_unique<TSqlIconStore>(
        nativePath, stop,
        TStoreQueries{{QStringLiteral("moz_icons"), QStringLiteral("moz_pages_w_icons"),
                       QStringLiteral("moz_icons_to_pages")},
                      "SELECT id, id, width FROM moz_icons WHERE length(data) <= 65536",
                      // Both in the order they are stored in.
                      "SELECT id, page_url FROM moz_pages_w_icons ORDER BY id",
                      "SELECT page_id, icon_id FROM moz_icons_to_pages ORDER BY page_id",
                      "SELECT count(*) FROM moz_pages_w_icons",
                      QStringLiteral("SELECT data FROM moz_icons WHERE id = ?")});
}

std::unique_ptr<TIconStore> OpenChromiumIcons(const QByteArray &nativePath, const TStopCheck &stop)
{
    // An icon of Chromium has an image (bitmap) for each size.
    return std::make_unique<TSqlIconStore>(
        nativePath, stop,
        TStoreQueries{{QStringLiteral("icon_mapping"), QStringLiteral("favicon_bitmaps")},
                      "SELECT icon_id, id, width FROM favicon_bitmaps WHERE length(image_data) <= 65536",
                      "SELECT page_url, icon_id FROM icon_mapping",
                      nullptr,
                      "SELECT count(*) FROM icon_mapping",
                      QStringLiteral("SELECT image_data FROM favicon_bitmaps WHERE id = ?")});
}
