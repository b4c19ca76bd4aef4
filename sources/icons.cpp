#include "sources/icons.h"

#include <QSqlError>
#include <QSqlQuery>
#include <QUuid>
#include <atomic>
#include <thread>
#include <unordered_map>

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

// A browser's icon database. Which icon each page shows is read once (one pass over the store,
// not a lookup for each bookmark), on a thread of its own while the bookmarks file is opened: of a
// page's icons, the one nearest 32 pixels wide (of two as near, the smaller). Pages are kept by a
// 64-bit hash of their URL, so that memory stays small however many pages the store knows. Each
// icon's image is read and made a URI once, however many bookmarks show it.
class TSqlIconStore : public TIconStore
{
public:
    // pages gives each page's URL, an icon's id and its score (lower is nearer 32 pixels), image
    // the image of an icon by its id.
    TSqlIconStore(const QByteArray &nativePath, const std::function<void()> &checkStop,
                  const QStringList &tables, const QString &pages, const QString &image)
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
        FThread = std::thread([this, pages] { ReadPages(pages); });
    }
    ~TSqlIconStore() override
    {
        FCancel = true;
        if (FThread.joinable())
            FThread.join();
    }

    QByteArray Icon(const QString &url) override
    {
        if (FThread.joinable()) {
            FThread.join();
            // Both connections have read the database and its log: the copy is needed no more.
            FSnapshot.RemoveCopy();
        }
        if (!FError.isEmpty())
            throw EBookmarkFileError(FError);
        const auto page = FPages.find(qHash(url));
        if (page == FPages.end())
            return QByteArray();
        const qint64 id = page->second;
        const auto cached = FCache.find(id);
        if (cached != FCache.end())
            return cached->second;
        FImage.bindValue(0, id);
        ExecOrDamaged(FImage);
        const QByteArray icon = FImage.next() ? RasterIconUri(FImage.value(0).toByteArray()) : QByteArray();
        FImage.finish();
        FCache.emplace(id, icon);
        return icon;
    }

private:
    // On the store's own thread, through a connection of its own.
    void ReadPages(const QString &pages)
    {
        const QString name = QUuid::createUuid().toString();
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            db.setDatabaseName(FSnapshot.CopyPath());
            QSqlQuery query(db);
            if (!db.open() || !db.transaction()) {
                FError = QStringLiteral("it is damaged (%1)").arg(db.lastError().text());
            } else if (query.setForwardOnly(true), !query.exec(pages)) {
                FError = QStringLiteral("it is damaged (%1)").arg(query.lastError().text());
            } else {
                std::unordered_map<size_t, qint64> scores;
                scores.reserve(4096);
                FPages.reserve(4096);
                while (!FCancel && query.next()) {
                    const size_t key = qHash(query.value(0).toString());
                    const qint64 score = query.value(2).toLongLong();
                    const auto [at, added] = scores.try_emplace(key, score);
                    if (added || score < at->second) {
                        at->second = score;
                        FPages[key] = query.value(1).toLongLong();
                    }
                }
                if (query.lastError().isValid())
                    FError = QStringLiteral("it is damaged (%1)").arg(query.lastError().text());
            }
        }
        QSqlDatabase::removeDatabase(name);
    }

    TDatabaseSnapshot FSnapshot;
    QSqlQuery FImage;
    std::thread FThread;
    std::atomic<bool> FCancel{false};
    QString FError;                            // why the pages could not be read
    std::unordered_map<size_t, qint64> FPages; // by the hash of the page's URL: its icon's id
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

// A page's icons, nearest 32 pixels first: the score of a width.
#define PULMEK_ICON_SCORE(width) "abs(" width " - 32) * 65536 + " width

std::unique_ptr<TIconStore> OpenFirefoxIcons(const QByteArray &nativePath,
                                             const std::function<void()> &checkStop)
{
    // Pages are known by their URL text: the hash column beside it is Firefox's own function.
    return std::make_unique<TSqlIconStore>(
        nativePath, checkStop,
        QStringList{QStringLiteral("moz_icons"), QStringLiteral("moz_pages_w_icons"),
                    QStringLiteral("moz_icons_to_pages")},
        // In the order written (CROSS JOIN): the pages in the order they are stored, each one's icons
        // found by its key, so that they are grouped as they come, without sorting.
        QStringLiteral("SELECT p.page_url, i.id, min(" PULMEK_ICON_SCORE(
            "i.width") ") FROM moz_pages_w_icons p "
                       "CROSS JOIN moz_icons_to_pages ip ON ip.page_id = p.id "
                       "CROSS JOIN moz_icons i ON i.id = ip.icon_id GROUP BY p.id"),
        QStringLiteral("SELECT data FROM moz_icons WHERE id = ?"));
}

std::unique_ptr<TIconStore> OpenChromiumIcons(const QByteArray &nativePath,
                                              const std::function<void()> &checkStop)
{
    return std::make_unique<TSqlIconStore>(
        nativePath, checkStop, QStringList{QStringLiteral("icon_mapping"), QStringLiteral("favicon_bitmaps")},
        QStringLiteral("SELECT m.page_url, b.id, min(" PULMEK_ICON_SCORE(
            "b.width") ") FROM icon_mapping m "
                       "JOIN favicon_bitmaps b ON b.icon_id = m.icon_id GROUP BY m.id"),
        QStringLiteral("SELECT image_data FROM favicon_bitmaps WHERE id = ?"));
}
