// The check of links itself: the module pulmek-linkcheck.so, which CheckLinks() loads on its first
// use, and the only part of the program that links Qt's network stack.

#include "generation/linkcheck.h"

#include <QDateTime>
#include <QHostAddress>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QThread>
#include <QTimer>
#include <QUrl>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <unordered_map>

#include "platform/language.h"

namespace {

constexpr int MaxRedirects = 10;

} // namespace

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
        QString TlsProblem; // what the TLS layer said of a handshake that failed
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
        request->TlsProblem = said;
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
    if (!request.TlsProblem.isEmpty())
        return Pulmek::tr("TLS: %1").arg(request.TlsProblem);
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

extern "C" Q_DECL_EXPORT bool PulmekCheckLinks(const QStringList &urls, const TLinkCheckOptions &options,
                                               std::vector<TLinkResult> &results,
                                               const std::function<bool(const TLinkProgress &)> &keepGoing)
{
    results.assign(size_t(urls.size()), TLinkResult());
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

#include "linkchecker.moc"
