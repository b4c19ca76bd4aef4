#include "generation/linkcheck.h"

#include <QCryptographicHash>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QStandardPaths>
#include <QThread>
#include <QTimer>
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

#include "platform/language.h"

namespace {

constexpr std::array<const char *, 6> StatusNames = {"unchecked", "ok",    "redirect",
                                                     "gone",      "error", "unreachable"};
constexpr int MaxRedirects = 10;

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

// The check.

namespace {

// What the front end's thread and the check's thread share.
struct TShared
{
    std::mutex Mutex;
    std::condition_variable Changed;
    TLinkProgress Progress;
    bool Done = false;  // every link is found
    bool Ended = false; // the check's thread is done with the results
};

QString NetworkProblem(QNetworkReply::NetworkError error)
{
    switch (error) {
    case QNetworkReply::HostNotFoundError:
        return Pulmek::tr("host not found");
    case QNetworkReply::ConnectionRefusedError:
        return Pulmek::tr("connection refused");
    case QNetworkReply::RemoteHostClosedError:
        return Pulmek::tr("connection closed without an answer");
    case QNetworkReply::TimeoutError:
        return Pulmek::tr("no answer in time");
    case QNetworkReply::SslHandshakeFailedError:
        return Pulmek::tr("TLS handshake failed");
    case QNetworkReply::ProxyConnectionRefusedError:
    case QNetworkReply::ProxyConnectionClosedError:
    case QNetworkReply::ProxyNotFoundError:
    case QNetworkReply::ProxyTimeoutError:
    case QNetworkReply::ProxyAuthenticationRequiredError:
        return Pulmek::tr("the proxy failed (network error %1)").arg(int(error));
    default:
        return Pulmek::tr("network error %1").arg(int(error));
    }
}

class TCheckWorker : public QObject
{
    Q_OBJECT

public:
    TCheckWorker(const QStringList &urls, const TLinkCheckOptions &options, std::vector<TLinkResult> &results,
                 TShared &shared)
        : FUrls(urls), FOptions(options), FResults(results), FShared(shared)
    {
    }
    ~TCheckWorker() override { Abort(); }
    TCheckWorker(const TCheckWorker &) = delete;
    TCheckWorker &operator=(const TCheckWorker &) = delete;

    // On the check's thread: the hosts found, and the first requests sent.
    void Begin();
    // Ends every request at once; nothing is found after it.
    void Abort();
    // Whether every link is found.
    bool Done() const { return FLeft == 0; }

private:
    struct THost
    {
        QString Name;
        QString Label; // host:port
        std::deque<qsizetype> Pending;
        int InFlight = 0;
        enum TResolve : unsigned char
        {
            Unknown,
            Resolving,
            Found,
            Failed
        } Resolve = Unknown;
        QString ResolveProblem;
        // It refused HEAD, or answered it otherwise than GET: asked by GET from then on.
        bool HeadWrong = false;
    };
    struct TRequest
    {
        qsizetype Index;
        size_t Host;
        QUrl Url;
        bool Get = false;
        int HeadAnswer = 0; // the status HEAD was answered with, where GET was asked after it
        int Redirects = 0;
        int FirstRedirect = 0;
        QStringList TlsErrors;
        bool TimedOut = false;
        qint64 Started = 0;
        // The last request its host is sent: no connection is kept open for it afterwards.
        bool LastOfHost = false;
    };
    using TRequestPtr = std::shared_ptr<TRequest>;

    void Pump();
    // Starts the next request of the host at FActive[at]; false where it cannot now.
    bool Serve(size_t at);
    void Send(const TRequestPtr &request);
    // The answer of reply, or its time-out.
    void Answered(QNetworkReply *reply, bool timedOut);

private slots:
    // Of the reply that sent it, or of the timer of the reply.
    void ReplyFinished();
    void HeadersCame();
    void TimedOut();

private:
    // Follows a redirect (to target), or asks by GET what HEAD was refused; false where the answer
    // decides.
    bool AskAgain(const TRequestPtr &request, const QUrl &target, int code);
    // Why a request has no answer.
    QString Unanswered(const TRequest &request, QNetworkReply::NetworkError error) const;
    // What an answer's status makes of the link.
    void Decide(const TRequestPtr &request, int code);
    void Finish(const TRequestPtr &request, TLinkStatus status, int code, const QString &problem);
    void Found(qsizetype index, const TLinkResult &result);
    void ShareProgress();

    const QStringList &FUrls;
    const TLinkCheckOptions &FOptions;
    std::vector<TLinkResult> &FResults;
    TShared &FShared;
    QNetworkAccessManager *FManager = nullptr;
    std::vector<THost> FHosts;
    std::vector<size_t> FActive; // hosts with requests not yet sent, asked in turn
    size_t FCursor = 0;
    int FInFlight = 0;
    qint64 FLeft = 0;
    qint64 FChecked = 0;
    qint64 FDead = 0;
    bool FAborted = false;
    std::unordered_map<QNetworkReply *, TRequestPtr> FLive;
};

void TCheckWorker::Begin()
{
    FManager = new QNetworkAccessManager(this);
    // Nothing is stored between requests: each check asks anew.
    FManager->setCookieJar(nullptr);
    QHash<QString, size_t> hostIndex;
    for (qsizetype i = 0; i < FUrls.size(); ++i) {
        const QUrl url(FUrls.at(i));
        if (!url.isValid() || url.host().isEmpty()) {
            FResults[size_t(i)] = {.Status = TLinkStatus::Unreachable,
                                   .Code = 0,
                                   .FinalUrl = {},
                                   .Checked = QDateTime::currentMSecsSinceEpoch(),
                                   .Problem = Pulmek::tr("not a URL that can be asked")};
            ++FChecked;
            continue;
        }
        const QString label =
            url.host() + u':' + QString::number(url.port(url.scheme() == u"https" ? 443 : 80));
        auto at = hostIndex.constFind(label);
        if (at == hostIndex.constEnd()) {
            at = hostIndex.insert(label, FHosts.size());
            FHosts.emplace_back();
            FHosts.back().Name = url.host();
            FHosts.back().Label = label;
            FActive.push_back(*at);
        }
        FHosts[*at].Pending.push_back(i);
        ++FLeft;
    }
    ShareProgress();
    Pump();
}

void TCheckWorker::Abort()
{
    FAborted = true;
    for (auto &[reply, request] : FLive) {
        QObject::disconnect(reply, nullptr, this, nullptr);
        reply->abort();
        reply->deleteLater();
    }
    FLive.clear();
}

void TCheckWorker::Pump()
{
    if (FAborted)
        return;
    bool started = true;
    while (started && FInFlight < FOptions.Settings.InFlight && !FActive.empty()) {
        started = false;
        for (size_t tried = 0, n = FActive.size(); tried < n && FInFlight < FOptions.Settings.InFlight;
             ++tried) {
            if (FActive.empty())
                break;
            if (FCursor >= FActive.size())
                FCursor = 0;
            if (Serve(FCursor)) {
                started = true;
                ++FCursor;
            }
        }
    }
    if (FLeft == 0) {
        {
            const std::lock_guard lock(FShared.Mutex);
            FShared.Done = true;
            FShared.Changed.notify_all();
        }
        QThread::currentThread()->quit();
    }
}

bool TCheckWorker::Serve(size_t at)
{
    THost &host = FHosts[FActive[at]];
    if (host.Pending.empty()) {
        // Every request of this host is sent: it leaves the turn, the last one taking its place.
        FActive[at] = FActive.back();
        FActive.pop_back();
        return false;
    }
    if (host.Resolve == THost::Unknown) {
        host.Resolve = THost::Found;
        if (FOptions.Resolver && QHostAddress(host.Name).isNull()) {
            host.Resolve = THost::Resolving;
            const size_t index = FActive[at];
            // Taken up from the event loop: a resolver that answers at once must not call Pump()
            // from within it.
            FOptions.Resolver->Lookup(host.Name, this, [this, index](const QString &problem) {
                QMetaObject::invokeMethod(
                    this,
                    [this, index, problem] {
                        THost &resolved = FHosts[index];
                        resolved.Resolve = problem.isEmpty() ? THost::Found : THost::Failed;
                        resolved.ResolveProblem = problem;
                        Pump();
                    },
                    Qt::QueuedConnection);
            });
        }
    }
    if (host.Resolve == THost::Failed) {
        const TLinkResult failed{.Status = TLinkStatus::Unreachable,
                                 .Code = 0,
                                 .FinalUrl = {},
                                 .Checked = QDateTime::currentMSecsSinceEpoch(),
                                 .Problem = host.ResolveProblem};
        while (!host.Pending.empty()) {
            Found(host.Pending.front(), failed);
            host.Pending.pop_front();
        }
        return false;
    }
    if (host.Resolve == THost::Resolving || host.InFlight >= FOptions.Settings.PerHost)
        return false;
    auto request = std::make_shared<TRequest>();
    request->Index = host.Pending.front();
    request->Host = FActive[at];
    request->Url = QUrl(FUrls.at(host.Pending.front()));
    request->Get = host.HeadWrong;
    request->Started = QDateTime::currentMSecsSinceEpoch();
    host.Pending.pop_front();
    request->LastOfHost = host.Pending.empty();
    ++host.InFlight;
    ++FInFlight;
    Send(request);
    return true;
}

void TCheckWorker::Send(const TRequestPtr &request)
{
    QNetworkRequest asked(request->Url);
    asked.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    asked.setAttribute(QNetworkRequest::CacheLoadControlAttribute, QNetworkRequest::AlwaysNetwork);
    asked.setHeader(QNetworkRequest::UserAgentHeader, FOptions.UserAgent);
    // A connection the check will not use again is closed by the server once it has answered:
    // thousands of hosts asked once each would otherwise leave as many idle connections, each a
    // file descriptor, until the network stack lets them go minutes later.
    if (request->LastOfHost || request->Redirects > 0)
        asked.setRawHeader("Connection", "close");
    QNetworkReply *reply = request->Get ? FManager->get(asked) : FManager->head(asked);
    FLive.emplace(reply, request);
    auto *timer = new QTimer(reply);
    timer->setSingleShot(true);
    // Connected by name: the network stack lets go of its connections on threads of its own, and
    // a connection by name leaves nothing of this program's own for it to let go of there. The
    // slots find the request by its reply (FLive holds it).
    connect(timer, SIGNAL(timeout()), this, SLOT(TimedOut()));
    timer->start(FOptions.Settings.TimeoutMs);
    // A GET is answered once its status is there: its body is not read.
    if (request->Get)
        connect(reply, SIGNAL(metaDataChanged()), this, SLOT(HeadersCame()));
    connect(reply, SIGNAL(finished()), this, SLOT(ReplyFinished()));
}

void TCheckWorker::ReplyFinished()
{
    Answered(static_cast<QNetworkReply *>(sender()), false);
}

void TCheckWorker::HeadersCame()
{
    auto *reply = static_cast<QNetworkReply *>(sender());
    if (reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).isValid())
        Answered(reply, false);
}

void TCheckWorker::TimedOut()
{
    Answered(static_cast<QNetworkReply *>(sender()->parent()), true);
}

void TCheckWorker::Answered(QNetworkReply *reply, bool timedOut)
{
    const auto live = FLive.find(reply);
    if (live == FLive.end())
        return;
    const TRequestPtr request = std::move(live->second);
    FLive.erase(live);
    request->TimedOut = timedOut;
    QObject::disconnect(reply, nullptr, this, nullptr);
    // What the answer said, read before a GET still running is ended.
    const QVariant status =
        request->TimedOut ? QVariant() : reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
    const QUrl target = reply->attribute(QNetworkRequest::RedirectionTargetAttribute).toUrl();
    const QNetworkReply::NetworkError error = reply->error();
    // What the TLS layer said of a handshake that failed (a certificate not trusted, expired, of
    // another name), with a password the URL may hold taken out.
    if (error == QNetworkReply::SslHandshakeFailedError) {
        QString said = reply->errorString();
        if (const QString password = request->Url.password(); !password.isEmpty())
            said.replace(password, QStringLiteral("***"));
        request->TlsErrors.append(said);
    }
    if (reply->isRunning())
        reply->abort();
    reply->deleteLater();
    if (!status.isValid()) {
        Finish(request, TLinkStatus::Unreachable, 0, Unanswered(*request, error));
        return;
    }
    const int code = status.toInt();
    if (AskAgain(request, target, code))
        return;
    if (request->HeadAnswer != 0 && (request->HeadAnswer / 100 != code / 100))
        FHosts[request->Host].HeadWrong = true;
    Decide(request, code);
}

QString TCheckWorker::Unanswered(const TRequest &request, QNetworkReply::NetworkError error) const
{
    if (request.TimedOut)
        return Pulmek::tr("no answer in %1 s").arg(double(FOptions.Settings.TimeoutMs) / 1000.0);
    if (!request.TlsErrors.isEmpty())
        return Pulmek::tr("TLS: %1").arg(request.TlsErrors.join(QStringLiteral("; ")));
    return NetworkProblem(error);
}

void TCheckWorker::Decide(const TRequestPtr &request, int code)
{
    if ((code >= 200 && code < 300) || code == 304)
        Finish(request, request->Redirects > 0 ? TLinkStatus::Redirect : TLinkStatus::Ok,
               request->Redirects > 0 ? request->FirstRedirect : code, QString());
    else if (code == 404 || code == 410)
        Finish(request, TLinkStatus::Gone, code, QString());
    else if (code >= 300 && code < 400)
        Finish(request, TLinkStatus::Error, code,
               request->Redirects >= MaxRedirects ? Pulmek::tr("more than %1 redirects").arg(MaxRedirects)
                                                  : Pulmek::tr("a redirect without a target"));
    else
        Finish(request, TLinkStatus::Error, code, QString());
}

bool TCheckWorker::AskAgain(const TRequestPtr &request, const QUrl &target, int code)
{
    if (code >= 300 && code < 400 && code != 304) {
        if (target.isEmpty() || request->Redirects >= MaxRedirects)
            return false;
        if (request->FirstRedirect == 0)
            request->FirstRedirect = code;
        ++request->Redirects;
        const QUrl next = request->Url.resolved(target);
        request->Url = next;
        if (next.scheme() != u"http" && next.scheme() != u"https") {
            // Somewhere no check goes (ftp:, a custom scheme): it leads there, which is all that is known.
            Finish(request, TLinkStatus::Redirect, request->FirstRedirect, QString());
            return true;
        }
        Send(request);
        return true;
    }
    // HEAD refused, or answered with an error GET may not give (servers that do not know HEAD).
    if (!request->Get && code >= 400 && code != 404 && code != 410) {
        request->Get = true;
        request->HeadAnswer = code;
        Send(request);
        return true;
    }
    return false;
}

void TCheckWorker::Finish(const TRequestPtr &request, TLinkStatus status, int code, const QString &problem)
{
    THost &host = FHosts[request->Host];
    --host.InFlight;
    --FInFlight;
    const QString asked = FUrls.at(request->Index);
    QString final = request->Url.toString(QUrl::RemovePassword | QUrl::FullyEncoded);
    if (request->Redirects == 0 || final == asked)
        final.clear();
    Found(request->Index, {.Status = status,
                           .Code = code,
                           .FinalUrl = final,
                           .Checked = QDateTime::currentMSecsSinceEpoch(),
                           .Problem = problem});
    Pump();
}

void TCheckWorker::Found(qsizetype index, const TLinkResult &result)
{
    FResults[size_t(index)] = result;
    ++FChecked;
    --FLeft;
    if (IsDeadLink(result.Status))
        ++FDead;
    ShareProgress();
}

void TCheckWorker::ShareProgress()
{
    const TRequest *slowest = nullptr;
    for (const auto &[reply, request] : FLive)
        if (!slowest || request->Started < slowest->Started)
            slowest = request.get();
    const std::lock_guard lock(FShared.Mutex);
    FShared.Progress.Checked = FChecked;
    FShared.Progress.ToCheck = FUrls.size();
    FShared.Progress.Dead = FDead;
    FShared.Progress.SlowestHost = slowest ? FHosts[slowest->Host].Label : QString();
}

} // namespace

namespace {

// The check's thread: the worker and its network stack are made on it and live there alone, so that
// nothing but the shared progress and the flag that stops it passes between the threads (and what
// the thread's start and its end order).
class TCheckThread : public QThread
{
public:
    TCheckThread(const QStringList &urls, const TLinkCheckOptions &options, std::vector<TLinkResult> &results,
                 TShared &shared)
        : FUrls(urls), FOptions(options), FResults(results), FShared(shared)
    {
        setObjectName(QStringLiteral("Link check"));
    }
    std::atomic<bool> Stop{false};

protected:
    void run() override
    {
        TCheckWorker worker(FUrls, FOptions, FResults, FShared);
        // The flag is looked at a few times a second from here: a stop needs nothing posted from
        // another thread.
        QTimer watch;
        QObject::connect(&watch, &QTimer::timeout, &worker, [this, &worker] {
            if (Stop.load()) {
                worker.Abort();
                quit();
            }
        });
        watch.start(20);
        worker.Begin();
        if (!worker.Done())
            exec();
        worker.Abort();
        // The last this thread does of the check: the other one takes the results after it.
        const std::lock_guard lock(FShared.Mutex);
        FShared.Ended = true;
        FShared.Changed.notify_all();
    }

private:
    const QStringList &FUrls;
    const TLinkCheckOptions &FOptions;
    std::vector<TLinkResult> &FResults;
    TShared &FShared;
};

} // namespace

bool CheckLinks(const QStringList &urls, const TLinkCheckOptions &options, std::vector<TLinkResult> &results,
                const std::function<bool(const TLinkProgress &)> &keepGoing)
{
    results.assign(size_t(urls.size()), TLinkResult());
    if (urls.isEmpty())
        return keepGoing(TLinkProgress());
    static std::once_flag proxies;
    std::call_once(proxies, [] { QNetworkProxyFactory::setUseSystemConfiguration(true); });
    TShared shared;
    TCheckThread thread(urls, options, results, shared);
    thread.start();
    bool stopped = false;
    while (!stopped) {
        TLinkProgress progress;
        {
            std::unique_lock lock(shared.Mutex);
            shared.Changed.wait_for(lock, std::chrono::milliseconds(100), [&shared] { return shared.Done; });
            if (shared.Done)
                break;
            progress = shared.Progress;
        }
        stopped = !keepGoing(progress);
    }
    thread.Stop = true;
    thread.wait();
    {
        std::unique_lock lock(shared.Mutex);
        shared.Changed.wait(lock, [&shared] { return shared.Ended; });
    }
    if (!stopped) {
        const std::lock_guard lock(shared.Mutex);
        stopped = !keepGoing(shared.Progress);
    }
    return !stopped;
}

#include "linkcheck.moc"
