#include "sources/icons.h"

#include <QSqlQuery>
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

// A browser's icon database: the bitmaps of a page by its URL, the one nearest 32 pixels wide
// first (of two as near, the smaller). Each icon's URI is made once, however many bookmarks show it.
class TSqlIconStore : public TIconStore
{
public:
    TSqlIconStore(const QByteArray &nativePath, const std::function<void()> &checkStop,
                  const QStringList &tables, const QString &index, const QString &lookup)
        : FSnapshot(nativePath, checkStop), FQuery(FSnapshot.Database())
    {
        QSqlDatabase db = FSnapshot.Database();
        QSqlQuery check(db);
        ExecOrDamaged(check, QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND "
                                            "name IN ('%1')")
                                 .arg(tables.join(QStringLiteral("', '"))));
        if (!check.next() || check.value(0).toInt() != tables.size())
            throw EBookmarkFileError(QStringLiteral("it is no icon database of the kind expected"));
        check.finish();
        // An index on the page's URL text, in the copy, when the browser keeps none.
        if (!index.isEmpty())
            ExecOrDamaged(check, index);
        if (!db.transaction())
            throw EBookmarkFileError(QStringLiteral("it is damaged"));
        FQuery.setForwardOnly(true);
        if (!FQuery.prepare(lookup))
            DatabaseDamaged(FQuery);
        // The first lookup reads the log: the copy is needed no more.
        Icon(QString(u""_qs));
        FSnapshot.RemoveCopy();
    }

    QString Icon(const QString &url) override
    {
        FQuery.bindValue(0, url);
        ExecOrDamaged(FQuery);
        QString icon;
        if (FQuery.next()) {
            const qint64 id = FQuery.value(0).toLongLong();
            const auto cached = FCache.find(id);
            if (cached != FCache.end()) {
                icon = cached->second;
            } else {
                icon = RasterIconUri(FQuery.value(1).toByteArray());
                FCache.emplace(id, icon);
            }
        }
        FQuery.finish();
        return icon;
    }

private:
    TDatabaseSnapshot FSnapshot;
    QSqlQuery FQuery;
    std::unordered_map<qint64, QString> FCache;
};

} // namespace

QString RasterIconUri(QByteArrayView image)
{
    const char *type = RasterType(image);
    if (!type)
        return QString();
    return QLatin1String("data:") + QLatin1String(type) + QLatin1String(";base64,") +
           QLatin1String(image.toByteArray().toBase64());
}

QString IconFromDataUri(QStringView uri)
{
    static const QLatin1String prefix("data:image/");
    if (!uri.startsWith(prefix, Qt::CaseInsensitive))
        return QString();
    const qsizetype comma = uri.indexOf(u',');
    if (comma < 0 || !uri.first(comma).endsWith(QLatin1String(";base64"), Qt::CaseInsensitive))
        return QString();
    const auto decoded = QByteArray::fromBase64Encoding(uri.sliced(comma + 1).trimmed().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
    return decoded ? RasterIconUri(*decoded) : QString();
}

std::unique_ptr<TIconStore> OpenFirefoxIcons(const QByteArray &nativePath,
                                             const std::function<void()> &checkStop)
{
    // Pages are found by their URL text: the hash column beside it is Firefox's own function.
    return std::make_unique<TSqlIconStore>(
        nativePath, checkStop,
        QStringList{QStringLiteral("moz_icons"), QStringLiteral("moz_pages_w_icons"),
                    QStringLiteral("moz_icons_to_pages")},
        QStringLiteral("CREATE INDEX IF NOT EXISTS pulmek_page_url ON moz_pages_w_icons (page_url)"),
        QStringLiteral("SELECT i.id, i.data FROM moz_pages_w_icons p "
                       "JOIN moz_icons_to_pages ip ON ip.page_id = p.id "
                       "JOIN moz_icons i ON i.id = ip.icon_id "
                       "WHERE p.page_url = ? ORDER BY abs(i.width - 32), i.width LIMIT 1"));
}

std::unique_ptr<TIconStore> OpenChromiumIcons(const QByteArray &nativePath,
                                              const std::function<void()> &checkStop)
{
    return std::make_unique<TSqlIconStore>(
        nativePath, checkStop, QStringList{QStringLiteral("icon_mapping"), QStringLiteral("favicon_bitmaps")},
        QStringLiteral("CREATE INDEX IF NOT EXISTS pulmek_page_url ON icon_mapping (page_url)"),
        QStringLiteral("SELECT b.id, b.image_data FROM icon_mapping m "
                       "JOIN favicon_bitmaps b ON b.icon_id = m.icon_id "
                       "WHERE m.page_url = ? ORDER BY abs(b.width - 32), b.width LIMIT 1"));
}
