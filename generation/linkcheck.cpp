#include "generation/linkcheck.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLibrary>
#include <QStandardPaths>
#include <QUrl>
#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <sqlite3.h>
#include <unordered_map>

#include "platform/error.h"
#include "platform/language.h"

namespace {

constexpr std::array<const char *, 6> StatusNames = {"unchecked", "ok",    "redirect",
                                                     "gone",      "error", "unreachable"};

} // namespace

QString LinkStatusName(TLinkStatus status)
{
    return QString::fromLatin1(StatusNames[size_t(status)]);
}

std::optional<TLinkStatus> LinkStatusNamed(QStringView name)
{
    for (size_t i = 0; i < StatusNames.size(); ++i)
        if (name.compare(QLatin1String(StatusNames[i]), Qt::CaseInsensitive) == 0)
            return TLinkStatus(i);
    return std::nullopt;
}

bool IsCheckedScheme(QStringView url)
{
    return url.startsWith(u"http://", Qt::CaseInsensitive) ||
           url.startsWith(u"https://", Qt::CaseInsensitive);
}

QByteArray LinkCheckUserAgent()
{
    return QByteArrayLiteral("Pulmek/" PULMEK_VERSION);
}

namespace {

class TLiveLinksFilter : public TBookmarkFilter
{
public:
    TLiveLinksFilter(std::shared_ptr<const TBookmarkFilter> inner, std::shared_ptr<const TLinkResults> links)
        : FInner(std::move(inner)), FLinks(std::move(links))
    {
    }
    bool Accepts(const TStepView &bookmark, QStringView folderPath) const override
    {
        if (FInner && !FInner->Accepts(bookmark, folderPath))
            return false;
        const QStringView url = bookmark.Text(TStepText::Url);
        return !IsCheckedScheme(url) || !IsDeadLink(FLinks->StatusOf(url.toString()));
    }
    bool AsksLinkStatus() const override { return true; }

private:
    std::shared_ptr<const TBookmarkFilter> FInner;
    std::shared_ptr<const TLinkResults> FLinks;
};

} // namespace

std::shared_ptr<const TBookmarkFilter> LiveLinksFilter(std::shared_ptr<const TBookmarkFilter> inner,
                                                       std::shared_ptr<const TLinkResults> links)
{
    return std::make_shared<TLiveLinksFilter>(std::move(inner), std::move(links));
}

// The cache.

namespace {

// The key a URL is kept by: itself, or where it holds a password, its SHA-256.
QString CacheKey(const QString &url)
{
    // A password stands before an '@': most URLs need not be parsed for it.
    if (!url.contains(u'@') || QUrl(url).password().isEmpty())
        return url;
    return QStringLiteral("sha256:") +
           QString::fromLatin1(QCryptographicHash::hash(url.toUtf8(), QCryptographicHash::Sha256).toHex());
}

QString SqliteText(sqlite3_stmt *statement, int column)
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(statement, column));
    return text ? QString::fromUtf8(text, sqlite3_column_bytes(statement, column)) : QString();
}

// Whether what SQLite said means the file is damaged (or no such database: another table of that
// name), rather than busy with another writer, read-only or out of room, which leave it as it is.
bool IsDamage(int code)
{
    const int primary = code & 0xff;
    return primary == SQLITE_CORRUPT || primary == SQLITE_NOTADB || primary == SQLITE_ERROR ||
           primary == SQLITE_SCHEMA;
}

void BindText(sqlite3_stmt *statement, int index, const QString &text)
{
    const QByteArray utf8 = text.toUtf8();
    sqlite3_bind_text(statement, index, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT);
}

} // namespace

TLinkCache::TLinkCache(const QString &path) : FPath(path)
{
    if (Open())
        return;
    if (FDb && IsDamage(sqlite3_errcode(FDb))) {
        Rebuild();
        return;
    }
    // Its folder cannot be made, or the file cannot be opened: nothing is kept, nothing removed.
    Close();
    FRebuilt = true;
    FNotice = Pulmek::tr("the link cache %1 cannot be written; links are checked without it").arg(FPath);
}

TLinkCache::~TLinkCache()
{
    Close();
}

QString TLinkCache::DefaultPath()
{
    return QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) +
           QStringLiteral("/pulmek/links.sqlite");
}

bool TLinkCache::Open()
{
    QDir().mkpath(QFileInfo(FPath).absolutePath());
    if (sqlite3_open_v2(QFile::encodeName(FPath).constData(), &FDb,
                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX,
                        nullptr) != SQLITE_OK)
        return false;
    // Another run may write it at the same time.
    sqlite3_busy_timeout(FDb, 5000);
    const char *schema =
        "CREATE TABLE IF NOT EXISTS links(url TEXT PRIMARY KEY NOT NULL, status INTEGER NOT NULL, "
        "code INTEGER NOT NULL, final TEXT NOT NULL, checked INTEGER NOT NULL, problem TEXT NOT "
        "NULL) WITHOUT ROWID";
    if (sqlite3_exec(FDb, schema, nullptr, nullptr, nullptr) != SQLITE_OK)
        return false;
    return sqlite3_prepare_v2(FDb, "SELECT status, code, final, checked, problem FROM links WHERE url = ?",
                              -1, &FFind, nullptr) == SQLITE_OK;
}

void TLinkCache::Close()
{
    sqlite3_finalize(FFind);
    FFind = nullptr;
    sqlite3_close(FDb);
    FDb = nullptr;
}

void TLinkCache::Rebuild()
{
    Close();
    if (FRebuilt)
        return; // made anew once: what goes wrong after that leaves the run without a cache
    FRebuilt = true;
    for (const char *suffix : {"", "-wal", "-shm", "-journal"})
        QFile::remove(FPath + QLatin1String(suffix));
    if (Open()) {
        FNotice = Pulmek::tr("the link cache %1 could not be read; it was made anew").arg(FPath);
    } else {
        FNotice = Pulmek::tr("the link cache %1 cannot be written; links are checked without it").arg(FPath);
        Close();
    }
}

std::optional<TLinkResult> TLinkCache::RowResult(sqlite3_stmt *statement, int first, qint64 notBefore)
{
    const int status = sqlite3_column_int(statement, first);
    TLinkResult result;
    result.Checked = sqlite3_column_int64(statement, first + 3);
    if (status <= int(TLinkStatus::Unchecked) || status > int(TLinkStatus::Unreachable) ||
        result.Checked < notBefore)
        return std::nullopt;
    result.Status = TLinkStatus(status);
    result.Code = sqlite3_column_int(statement, first + 1);
    result.FinalUrl = SqliteText(statement, first + 2);
    result.Problem = SqliteText(statement, first + 4);
    return result;
}

std::optional<TLinkResult> TLinkCache::Find(const QString &url, qint64 notBefore)
{
    if (!FFind)
        return std::nullopt;
    sqlite3_reset(FFind);
    BindText(FFind, 1, CacheKey(url));
    const int stepped = sqlite3_step(FFind);
    if (stepped == SQLITE_ROW)
        return RowResult(FFind, 0, notBefore);
    if (IsDamage(stepped))
        Rebuild();
    return std::nullopt;
}

void TLinkCache::FindAll(QHash<QString, TLinkResult> &links, qint64 notBefore)
{
    if (!FDb || links.isEmpty())
        return;
    // Rows are some 60 bytes: a page that holds an eighth of the cache's links or more is
    // looked up in one pass over it, each row looked for among the page's links, rather than by
    // a query for each.
    if (links.size() * 8 * 60 >= QFileInfo(FPath).size()) {
        ScanAll(links, notBefore);
        return;
    }
    // One read for all the lookups: each one alone would lock and check the file.
    const bool reading = sqlite3_exec(FDb, "BEGIN", nullptr, nullptr, nullptr) == SQLITE_OK;
    for (auto link = links.begin(); link != links.end() && FFind; ++link)
        if (std::optional<TLinkResult> cached = Find(link.key(), notBefore))
            *link = std::move(*cached);
    if (reading && FDb)
        sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr);
}

void TLinkCache::ScanAll(QHash<QString, TLinkResult> &links, qint64 notBefore)
{
    // The links kept by their digest, by it.
    QHash<QString, QString> digested;
    for (auto link = links.cbegin(); link != links.cend(); ++link)
        if (const QString key = CacheKey(link.key()); key != link.key())
            digested.insert(key, link.key());
    sqlite3_stmt *scan = nullptr;
    if (sqlite3_prepare_v2(FDb,
                           "SELECT url, status, code, final, checked, problem FROM links WHERE checked >= ?",
                           -1, &scan, nullptr) != SQLITE_OK) {
        Rebuild();
        return;
    }
    sqlite3_bind_int64(scan, 1, notBefore);
    int stepped = SQLITE_ROW;
    while ((stepped = sqlite3_step(scan)) == SQLITE_ROW) {
        QString url = SqliteText(scan, 0);
        if (const auto named = digested.constFind(url); named != digested.constEnd())
            url = *named;
        const auto link = links.find(url);
        if (link == links.end())
            continue;
        if (std::optional<TLinkResult> cached = RowResult(scan, 1, notBefore))
            *link = std::move(*cached);
    }
    sqlite3_finalize(scan);
    if (IsDamage(stepped)) {
        // What a damaged cache gave is not trusted: every link is checked.
        for (TLinkResult &result : links)
            result = TLinkResult();
        Rebuild();
    }
}

void TLinkCache::Store(const std::vector<std::pair<QString, TLinkResult>> &results)
{
    if (results.empty())
        return;
    for (int attempt = 0; attempt < 2 && FDb; ++attempt) {
        sqlite3_stmt *insert = nullptr;
        bool stored = sqlite3_exec(FDb, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) == SQLITE_OK &&
                      sqlite3_prepare_v2(FDb, "INSERT OR REPLACE INTO links VALUES (?, ?, ?, ?, ?, ?)", -1,
                                         &insert, nullptr) == SQLITE_OK;
        for (auto it = results.begin(); stored && it != results.end(); ++it) {
            const auto &[url, result] = *it;
            if (result.Status == TLinkStatus::Unchecked)
                continue;
            sqlite3_reset(insert);
            BindText(insert, 1, CacheKey(url));
            sqlite3_bind_int(insert, 2, int(result.Status));
            sqlite3_bind_int(insert, 3, result.Code);
            BindText(insert, 4, result.FinalUrl);
            sqlite3_bind_int64(insert, 5, result.Checked);
            BindText(insert, 6, result.Problem);
            stored = sqlite3_step(insert) == SQLITE_DONE;
        }
        sqlite3_finalize(insert);
        if (stored && sqlite3_exec(FDb, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK)
            return;
        const int error = sqlite3_errcode(FDb);
        sqlite3_exec(FDb, "ROLLBACK", nullptr, nullptr, nullptr);
        if (!IsDamage(error)) {
            // Another run holds it for longer than the wait, it is read-only, its disk is full:
            // what this run found is not kept, and the cache stays as it is.
            FNotice = Pulmek::tr("the link cache %1 cannot be written (%2); what was found is not kept")
                          .arg(FPath, QString::fromUtf8(sqlite3_errstr(error)));
            return;
        }
        // Damaged on the way: made anew, and written once more.
        Rebuild();
    }
}

// The check, in a module of its own (pulmek-linkcheck.so), loaded on its first use: linked into
// the programs, the network stack's libraries would be loaded by every run, where most never check
// a link.

QString LinkCheckModuleFile()
{
    const QStringList candidates = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/pulmek-linkcheck.so"),
        QCoreApplication::applicationDirPath() +
            QStringLiteral("/../" PULMEK_MODULEDIR "/pulmek-linkcheck.so"),
        QStringLiteral(PULMEK_BUILT_LINKCHECK),
    };
    for (const QString &candidate : candidates)
        if (QFileInfo(candidate).isFile())
            return candidate;
    return candidates[1];
}

bool CheckLinks(const QStringList &urls, const TLinkCheckOptions &options, std::vector<TLinkResult> &results,
                const std::function<bool(const TLinkProgress &)> &keepGoing)
{
    // A run whose links the cache knows loads nothing.
    if (urls.isEmpty()) {
        results.clear();
        return keepGoing(TLinkProgress());
    }
    static QLibrary module(LinkCheckModuleFile());
    const auto check = reinterpret_cast<TCheckLinks>(module.resolve(CheckLinksName));
    if (!check)
        throw EPulmekError(Pulmek::tr("The check of links cannot be loaded: %1").arg(module.errorString()));
    return check(urls, options, results, keepGoing);
}
