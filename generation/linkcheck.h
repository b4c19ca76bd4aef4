#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QStringView>
#include <functional>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

#include "generation/shape.h"
#include "platform/scheme.h"
#include "sources/walkstep.h"

class QObject;
struct sqlite3;
struct sqlite3_stmt;

// What a check found a link to be: its answer was a page (ok), a page after redirects (redirect),
// 404 or 410 (gone), another error status (error), or no answer at all: a name not found, a
// connection refused or closed, a TLS failure, a time-out (unreachable). A link that was not asked
// (not http or https, no checking) is unchecked.
enum class TLinkStatus : unsigned char
{
    Unchecked,
    Ok,
    Redirect,
    Gone,
    Error,
    Unreachable,
};

// The status's name as ${status} gives it and a filter's status: term names it; "dead" stands for
// gone and unreachable together in a filter.
QString LinkStatusName(TLinkStatus status);
std::optional<TLinkStatus> LinkStatusNamed(QStringView name);
inline bool IsDeadLink(TLinkStatus status)
{
    return status == TLinkStatus::Gone || status == TLinkStatus::Unreachable;
}

struct TLinkResult
{
    TLinkStatus Status = TLinkStatus::Unchecked;
    // The HTTP status of the answer that decided it; for a redirect, the first redirect's; 0: none.
    int Code = 0;
    // Where redirects led: the URL the last answer came from, without a password; empty where
    // none was followed (or they led back to the URL asked).
    QString FinalUrl;
    qint64 Checked = NoTime; // when it was checked
    // Why it is unreachable or an error, where the answer's status does not say it all.
    QString Problem;
    bool operator==(const TLinkResult &) const = default;
};

// Whether a URL is one that is checked: http or https.
bool IsCheckedScheme(QStringView url);

// The links of a run's bookmarks, by the URL as its bookmark has it, with what their check found.
class TLinkResults
{
public:
    // What was found of url; null where it was not checked.
    const TLinkResult *Find(const QString &url) const
    {
        const auto found = FResults.constFind(url);
        return found == FResults.constEnd() ? nullptr : &*found;
    }
    TLinkStatus StatusOf(const QString &url) const
    {
        const TLinkResult *result = Find(url);
        return result ? result->Status : TLinkStatus::Unchecked;
    }
    QHash<QString, TLinkResult> &Map() { return FResults; }
    const QHash<QString, TLinkResult> &Map() const { return FResults; }

private:
    QHash<QString, TLinkResult> FResults;
};

// A filter that lets through what inner does (every bookmark where it is null) whose link is not
// dead.
std::shared_ptr<const TBookmarkFilter> LiveLinksFilter(std::shared_ptr<const TBookmarkFilter> inner,
                                                       std::shared_ptr<const TLinkResults> links);

// What checks learned, kept between runs in a small SQLite database keyed by URL. A URL that holds
// a password is kept by its SHA-256 alone, so that the password is not written to the cache.
class TLinkCache
{
public:
    // Opens the database at path, made where it is missing (its folder too). One that cannot be
    // opened, or is damaged, is made anew; where even that fails, nothing is kept. TakeNotice()
    // says which.
    explicit TLinkCache(const QString &path);
    ~TLinkCache();
    TLinkCache(const TLinkCache &) = delete;
    TLinkCache &operator=(const TLinkCache &) = delete;

    // $XDG_CACHE_HOME/pulmek/links.sqlite (~/.cache where it is not set).
    static QString DefaultPath();

    // What was found of url, when it was checked at notBefore (ms since 1970) or later.
    std::optional<TLinkResult> Find(const QString &url, qint64 notBefore);
    // The same for each of links that is unchecked, what is found put in its place.
    void FindAll(QHash<QString, TLinkResult> &links, qint64 notBefore);
    // Keeps the results, one transaction for all.
    void Store(const std::vector<std::pair<QString, TLinkResult>> &results);
    // What went wrong with the cache, once; empty when nothing did.
    QString TakeNotice() { return std::exchange(FNotice, QString()); }

private:
    bool Open();
    void Close();
    // FindAll by one pass over the whole cache, for a page that holds a good part of it.
    void ScanAll(QHash<QString, TLinkResult> &links, qint64 notBefore);
    // The result of the row statement stands at (status, code, final, checked, problem from
    // column first on); none where it is no result.
    static std::optional<TLinkResult> RowResult(sqlite3_stmt *statement, int first, qint64 notBefore);
    // Makes the database anew after it was found damaged, and says so once.
    void Rebuild();

    QString FPath;
    sqlite3 *FDb = nullptr;
    sqlite3_stmt *FFind = nullptr;
    QString FNotice;
    bool FRebuilt = false;
};

// How far a check has got.
struct TLinkProgress
{
    qint64 Checked = 0; // of those that are asked
    qint64 ToCheck = 0;
    qint64 Dead = 0;
    QString SlowestHost; // the host of the request that has waited longest, as host:port
};

// How a check finds a host's address before it asks it. Without one, the network stack finds it as
// it connects; a test gives one of its own, so that no name server is asked.
class THostResolver
{
public:
    virtual ~THostResolver() = default;
    // Calls done, on context's thread, with an empty text where host has an address, else why not.
    virtual void Lookup(const QString &host, QObject *context,
                        std::function<void(const QString &problem)> done) = 0;
};

struct TLinkCheckOptions
{
    TLinkCheckSettings Settings;
    std::shared_ptr<THostResolver> Resolver; // null: the network stack's own
    QByteArray UserAgent;
};

// The User-Agent a check names itself by: Pulmek and its version.
QByteArray LinkCheckUserAgent();

// Checks each of urls (http or https, each once) on a thread of its own, with Qt's network stack
// and the system's proxy settings: HEAD, and GET (its body not read) where HEAD is refused;
// redirects followed up to 10; at most Settings.InFlight requests at once and Settings.PerHost to
// one host (host and port), the hosts asked in turn. results[i] is what urls[i] was found to be.
// keepGoing is called on this thread a few times a second with the progress; once it returns
// false, the check ends at once and false is returned: what was not found by then stays
// unchecked.
bool CheckLinks(const QStringList &urls, const TLinkCheckOptions &options, std::vector<TLinkResult> &results,
                const std::function<bool(const TLinkProgress &)> &keepGoing);

// The module's one entry, which CheckLinks calls (raising EPulmekError where the module cannot be
// loaded).
extern "C" {
using TCheckLinks = bool (*)(const QStringList &urls, const TLinkCheckOptions &options,
                             std::vector<TLinkResult> &results,
                             const std::function<bool(const TLinkProgress &)> &keepGoing);
}
inline constexpr const char *CheckLinksName = "PulmekCheckLinks";
