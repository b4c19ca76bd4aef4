// The check of links: what each answer makes of a link, how politely hosts are asked, the cache,
// what the page makes of dead links, and a stop at any moment. Every request goes to a server of
// the test's own on 127.0.0.1; a name that is not found is a resolver's the test gives.

#include <QDateTime>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>
#include <csignal>
#include <sqlite3.h>
#include <sys/resource.h>

#include "generation/linkcheck.h"
#include "httpserver.h"
#include "platform/error.h"
#include "testhost.h"
#include "testutil.h"

using namespace testutil;

namespace {

// A resolver that knows no name: asked for any, it says it was not found, and notes it.
class TNoNames : public THostResolver
{
public:
    void Lookup(const QString &host, QObject *context,
                std::function<void(const QString &problem)> done) override
    {
        Asked.append(host);
        QMetaObject::invokeMethod(context, [done] { done(QStringLiteral("no such name (test)")); });
    }
    QStringList Asked;
};

// A run that checks links: its page a line per bookmark, its cache in a folder of the test's.
class TLinkHost : public TTestHost
{
public:
    explicit TLinkHost(const QString &cache, const QString &urlData = QStringLiteral(
                                                 "$title0 ${status} ${status_code} ${final_url}"))
        : TTestHost(urlData)
    {
        SetTemplateLines(TTemplate::FolderHeader, {"FH $title0"});
        SetTemplateLines(TTemplate::FolderFooter, {});
        Scheme.CheckLinks = true;
        Scheme.Links.TimeoutMs = 2000;
        Generator.SetLinkCachePath(cache);
    }
    void LinksChecking(const TLinkProgress &progress) override
    {
        Progress = progress;
        if (OnProgress)
            OnProgress(*this);
    }
    void Noticed(const QString &notice) override { Said.append(notice); }

    TLinkProgress Progress;
    std::function<void(TLinkHost &)> OnProgress;
    QStringList Said;
};

// A Netscape bookmark file of bookmarks (title, URL), those whose title begins with "in " in a
// folder "Sub".
QString BookmarkFile(const QString &folder, const QList<std::pair<QString, QString>> &bookmarks)
{
    QByteArray text =
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n";
    QByteArray sub;
    for (const auto &[title, url] : bookmarks) {
        const QByteArray line = "<DT><A HREF=\"" + url.toHtmlEscaped().toUtf8() + "\">" +
                                title.toHtmlEscaped().toUtf8() + "</A>\n";
        (title.startsWith(u"in ") ? sub : text) += line;
    }
    if (!sub.isEmpty())
        text += "<DT><H3>Sub</H3>\n<DL><p>\n" + sub + "</DL><p>\n";
    text += "</DL><p>\n";
    const QString path = folder + QStringLiteral("/bookmarks.html");
    WriteBytes(path, text);
    return path;
}

// The page's bookmark lines (the header, footer and folder lines left out).
QStringList BookmarkLines(const TTestHost &host)
{
    QStringList lines = host.Lines();
    lines.removeIf(
        [](const QString &line) { return line == u"H" || line == u"F" || line.startsWith(u"FH "); });
    return lines;
}

// The port of 127.0.0.1 nothing listens on.
quint16 ClosedPort()
{
    QTcpServer server;
    server.listen(QHostAddress::LocalHost);
    return server.serverPort(); // closed once the server goes
}

} // namespace

class TestLinks : public QObject
{
    Q_OBJECT

private slots:
    void answers_data();
    void answers();
    void headThenGet();
    void notAskedWithoutChecking();
    void credentials();
    void perHostLimit_data();
    void perHostLimit();
    void cacheAgeing_data();
    void cacheAgeing();
    void damagedCache_data();
    void damagedCache();
    void cacheThatCannotGrow();
    void deadLinks_data();
    void deadLinks();
    void statusFilter();
    void stopKeepsLastPageAndCache();
    void stopAtRandomMoments();
};

void TestLinks::answers_data()
{
    QTest::addColumn<QString>("path");
    // Status, code and the path of the URL redirects led to ("-": none).
    QTest::addColumn<QString>("expected");
    QTest::addColumn<QString>("problem"); // a part of the problem found, where one is expected

    QTest::newRow("200") << "/ok"
                         << "ok 200 -"
                         << "";
    QTest::newRow("301 chain") << "/chain/3"
                               << "redirect 301 /chain/0"
                               << "";
    QTest::newRow("302 loop") << "/loop"
                              << "error 302 -"
                              << "more than 10 redirects";
    QTest::newRow("404") << "/gone"
                         << "gone 404 -"
                         << "";
    QTest::newRow("410") << "/gone410"
                         << "gone 410 -"
                         << "";
    QTest::newRow("405 to HEAD") << "/nohead"
                                 << "ok 200 -"
                                 << "";
    QTest::newRow("HEAD answered wrongly") << "/headwrong"
                                           << "ok 200 -"
                                           << "";
    QTest::newRow("500") << "/error"
                         << "error 500 -"
                         << "";
    QTest::newRow("connection closed") << "/close"
                                       << "unreachable - -"
                                       << "";
    QTest::newRow("never answers") << "/hang"
                                   << "unreachable - -"
                                   << "no answer in 0.3 s";
    QTest::newRow("bad TLS certificate") << "tls"
                                         << "unreachable - -"
                                         << "TLS: SSL handshake failed: The certificate is self-signed";
    QTest::newRow("connection refused") << "refused"
                                        << "unreachable - -"
                                        << "connection refused";
    QTest::newRow("name not found") << "name"
                                    << "unreachable - -"
                                    << "no such name (test)";
    QTest::newRow("redirect to another host") << "/to/"
                                              << "redirect 301 /ok"
                                              << "";
}

void TestLinks::answers()
{
    QFETCH(QString, path);
    QFETCH(QString, expected);
    QFETCH(QString, problem);
    THttpTestServer server(2);
    QTemporaryDir dir;
    QString url = server.Url(path);
    if (path == u"tls")
        url = QStringLiteral("https://127.0.0.1:%1/ok").arg(server.TlsPort());
    else if (path == u"refused")
        url = QStringLiteral("http://127.0.0.1:%1/ok").arg(ClosedPort());
    else if (path == u"name")
        url = QStringLiteral("http://nowhere.invalid/ok");
    else if (path == u"/to/")
        url = server.Url(QStringLiteral("/to/%1").arg(server.Ports().at(1)));
    TLinkHost host(dir.filePath(QStringLiteral("links.sqlite")));
    host.Scheme.Links.TimeoutMs = 300;
    auto resolver = std::make_shared<TNoNames>();
    host.Generator.SetHostResolver(resolver);
    host.SetBaseDir(BookmarkFile(dir.path(), {{QStringLiteral("one"), url}}));
    host.Start();

    const QStringList lines = BookmarkLines(host);
    QCOMPARE(lines.size(), 1);
    const QStringList parts = lines.front().split(u' ');
    QCOMPARE(parts.size(), 4);
    QCOMPARE(parts.at(1) + u' ' + (parts.at(2).isEmpty() ? QStringLiteral("-") : parts.at(2)),
             expected.section(u' ', 0, 1));
    const QString final = expected.section(u' ', 2);
    if (final == u"-")
        QCOMPARE(parts.at(3), QString());
    else
        QVERIFY2(parts.at(3).startsWith(u"http://127.0.0.1:") && parts.at(3).endsWith(final),
                 qPrintable(parts.at(3)));
    const TLinkResult *result = host.Generator.Links().Find(url);
    QVERIFY(result);
    QVERIFY2(result->Problem.contains(problem), qPrintable(result->Problem));
    QVERIFY(result->Checked != NoTime);
    // Only a name no address is written for is looked up, and by the resolver given.
    QCOMPARE(resolver->Asked,
             path == u"name" ? QStringList{QStringLiteral("nowhere.invalid")} : QStringList());
}

void TestLinks::headThenGet()
{
    THttpTestServer server;
    QTemporaryDir dir;
    TLinkHost host(dir.filePath(QStringLiteral("links.sqlite")));
    host.SetBaseDir(BookmarkFile(dir.path(), {{QStringLiteral("a"), server.Url(QStringLiteral("/ok"))},
                                              {QStringLiteral("b"), server.Url(QStringLiteral("/nohead"))}}));
    host.Start();
    QStringList asked;
    for (const THttpTestServer::TRequest &request : server.Requests()) {
        asked.append(QString::fromLatin1(request.Method + ' ' + request.Path));
        // Every request names the program and its version.
        QCOMPARE(request.UserAgent, LinkCheckUserAgent());
    }
    asked.sort();
    QCOMPARE(asked, QStringList({"GET /nohead", "HEAD /nohead", "HEAD /ok"}));
    QVERIFY(LinkCheckUserAgent().startsWith("Pulmek/"));
}

void TestLinks::notAskedWithoutChecking()
{
    // Without checking nothing is sent; other schemes are never asked.
    THttpTestServer server;
    QTemporaryDir dir;
    TLinkHost host(dir.filePath(QStringLiteral("links.sqlite")), QStringLiteral("$title0 ${status}"));
    host.Scheme.CheckLinks = false;
    host.SetBaseDir(BookmarkFile(dir.path(), {{QStringLiteral("web"), server.Url(QStringLiteral("/ok"))},
                                              {QStringLiteral("ftp"), QStringLiteral("ftp://127.0.0.1/")}}));
    host.Start();
    QCOMPARE(BookmarkLines(host), QStringList({"web unchecked", "ftp unchecked"}));
    QVERIFY(server.Requests().empty());
    QVERIFY(!QFile::exists(dir.filePath(QStringLiteral("links.sqlite"))));

    host.Scheme.CheckLinks = true;
    host.Start();
    QCOMPARE(BookmarkLines(host), QStringList({"web ok", "ftp unchecked"}));
    QCOMPARE(server.Requests().size(), size_t(1));
}

void TestLinks::credentials()
{
    // A URL's user and password are used to ask, and written nowhere: not in the cache, not in a
    // problem, not in the final URL.
    THttpTestServer server;
    QTemporaryDir dir;
    const QString cache = dir.filePath(QStringLiteral("links.sqlite"));
    TLinkHost host(cache);
    const QString good =
        QStringLiteral("http://user:secret@127.0.0.1:%1/private").arg(server.Ports().front());
    const QString refused = QStringLiteral("http://user:secret@127.0.0.1:%1/x").arg(ClosedPort());
    const QString moved =
        QStringLiteral("http://user:secret@127.0.0.1:%1/chain/1").arg(server.Ports().front());
    host.SetBaseDir(BookmarkFile(
        dir.path(),
        {{QStringLiteral("a"), good}, {QStringLiteral("b"), refused}, {QStringLiteral("c"), moved}}));
    host.Start();
    QCOMPARE(host.Generator.Links().StatusOf(good), TLinkStatus::Ok);
    QCOMPARE(host.Generator.Links().StatusOf(refused), TLinkStatus::Unreachable);
    QCOMPARE(host.Generator.Links().StatusOf(moved), TLinkStatus::Redirect);
    bool authorized = false;
    for (const THttpTestServer::TRequest &request : server.Requests())
        authorized = authorized || request.Authorization == "Basic " + QByteArray("user:secret").toBase64();
    QVERIFY(authorized);
    for (const TLinkResult &result : host.Generator.Links().Map()) {
        QVERIFY(!result.Problem.contains(u"secret"));
        QVERIFY(!result.FinalUrl.contains(u"secret"));
    }
    for (const QString &line : BookmarkLines(host))
        QVERIFY2(!line.section(u' ', 3).contains(u"secret"), qPrintable(line));
    // Kept by their digests: a second run finds them there.
    QVERIFY(!ReadBytes(cache).contains("secret"));
    const size_t asked = server.Requests().size();
    host.Start();
    QCOMPARE(server.Requests().size(), asked);
    QCOMPARE(host.Generator.Links().StatusOf(good), TLinkStatus::Ok);
}

void TestLinks::perHostLimit_data()
{
    QTest::addColumn<int>("hosts");
    QTest::addColumn<int>("perHost");
    QTest::addColumn<int>("inFlight");

    QTest::newRow("two to one host") << 1 << 2 << 8;
    QTest::newRow("four in all") << 3 << 4 << 4;
    QTest::newRow("hosts in turn") << 3 << 2 << 3;
}

void TestLinks::perHostLimit()
{
    // Links of 100 ms each, 8 to a host: the server sees no more at once than the limits let, and
    // as many as they let.
    QFETCH(int, hosts);
    QFETCH(int, perHost);
    QFETCH(int, inFlight);
    THttpTestServer server(hosts);
    QTemporaryDir dir;
    TLinkHost host(dir.filePath(QStringLiteral("links.sqlite")));
    host.Scheme.Links.PerHost = perHost;
    host.Scheme.Links.InFlight = inFlight;
    QList<std::pair<QString, QString>> bookmarks;
    for (int port = 0; port < hosts; ++port)
        for (int i = 0; i < 8; ++i)
            bookmarks.append(
                {QStringLiteral("b%1").arg(i), server.Url(QStringLiteral("/slow?%1").arg(i), port)});
    host.SetBaseDir(BookmarkFile(dir.path(), bookmarks));
    host.Start();
    QCOMPARE(host.Generator.Links().Map().size(), 8 * hosts);
    for (const TLinkResult &result : host.Generator.Links().Map())
        QCOMPARE(result.Status, TLinkStatus::Ok);
    const int most = std::min(perHost, inFlight);
    for (const quint16 port : server.Ports())
        QVERIFY2(server.MostPending(port) <= most, qPrintable(QString::number(server.MostPending(port))));
    QVERIFY(server.MostPendingAll() <= inFlight);
    QCOMPARE(server.MostPendingAll(), std::min(inFlight, hosts * perHost));
    if (inFlight == hosts) {
        // Not one host after another: the first requests went one to each host.
        const std::vector<THttpTestServer::TRequest> requests = server.Requests();
        QSet<quint16> first;
        for (int i = 0; i < hosts; ++i)
            first.insert(requests.at(size_t(i)).Port);
        QCOMPARE(first.size(), hosts);
    }
}

void TestLinks::cacheAgeing_data()
{
    // A page that holds much of the cache is looked up in one pass over it, one that holds little
    // of it link by link.
    QTest::addColumn<int>("others"); // links of other pages in the cache
    QTest::newRow("the cache's links") << 0;
    QTest::newRow("a few of the cache's") << 5000;
}

void TestLinks::cacheAgeing()
{
    QFETCH(int, others);
    THttpTestServer server;
    QTemporaryDir dir;
    const QString cache = dir.filePath(QStringLiteral("links.sqlite"));
    TLinkHost host(cache);
    const QString a = server.Url(QStringLiteral("/ok"));
    const QString b = server.Url(QStringLiteral("/gone"));
    if (others > 0) {
        TLinkCache filled(cache);
        std::vector<std::pair<QString, TLinkResult>> rows;
        for (int i = 0; i < others; ++i)
            rows.emplace_back(QStringLiteral("https://other.example/%1").arg(i),
                              TLinkResult{TLinkStatus::Ok, 200, {}, QDateTime::currentMSecsSinceEpoch(), {}});
        filled.Store(rows);
    }
    host.SetBaseDir(BookmarkFile(dir.path(), {{QStringLiteral("a"), a}, {QStringLiteral("b"), b}}));
    host.Start();
    const QStringList page = host.Lines();
    QCOMPARE(server.Requests().size(), size_t(2));
    QCOMPARE(host.Generator.LinksAsked(), 2);

    // Within the age, nothing is asked again, and the page is the same.
    host.Start();
    QCOMPARE(server.Requests().size(), size_t(2));
    QCOMPARE(host.Generator.LinksAsked(), 0);
    QCOMPARE(host.Lines(), page);

    // One result made 8 days old: that one alone is asked again, in the default 7 days.
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(cache.toUtf8().constData(), &db), SQLITE_OK);
    const QByteArray old = QByteArray::number(QDateTime::currentMSecsSinceEpoch() - 8 * 86400'000LL);
    QCOMPARE(sqlite3_exec(db, "UPDATE links SET checked = " + old + " WHERE url = '" + b.toUtf8() + "'",
                          nullptr, nullptr, nullptr),
             SQLITE_OK);
    sqlite3_close(db);
    host.Start();
    QCOMPARE(server.Requests().size(), size_t(3));
    QCOMPARE(server.Requests().back().Path, QByteArray("/gone"));
    // A longer age keeps it; recheck asks everything.
    host.Scheme.Links.MaxAgeDays = 30;
    host.Start();
    QCOMPARE(server.Requests().size(), size_t(3));
    host.Generator.SetRecheck(true);
    host.Start();
    QCOMPARE(server.Requests().size(), size_t(5));
    QVERIFY(host.Said.isEmpty());
}

void TestLinks::damagedCache_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<bool>("blocked"); // the cache's folder cannot be made: nothing is kept
    QTest::addColumn<QString>("said");

    QTest::newRow("not a database") << QByteArray(4096, 'x') << false << "was made anew";
    QTest::newRow("a database cut short") << QByteArray() << false << "was made anew";
    QTest::newRow("another table") << QByteArray("other") << false << "was made anew";
    QTest::newRow("cannot be made") << QByteArray() << true << "cannot be written";
}

void TestLinks::damagedCache()
{
    QFETCH(QByteArray, content);
    QFETCH(bool, blocked);
    QFETCH(QString, said);
    THttpTestServer server;
    QTemporaryDir dir;
    QString cache = dir.filePath(QStringLiteral("links.sqlite"));
    if (blocked) {
        // Its folder's place is held by a file.
        WriteBytes(dir.filePath(QStringLiteral("file")), "x");
        cache = dir.filePath(QStringLiteral("file/links.sqlite"));
    } else if (content == "other") {
        sqlite3 *db = nullptr;
        sqlite3_open(cache.toUtf8().constData(), &db);
        sqlite3_exec(db, "CREATE TABLE links(a)", nullptr, nullptr, nullptr);
        sqlite3_close(db);
    } else if (content.isEmpty()) {
        // A real cache, cut in the middle.
        TLinkHost first(cache);
        first.SetBaseDir(
            BookmarkFile(dir.path(), {{QStringLiteral("a"), server.Url(QStringLiteral("/ok"))}}));
        first.Start();
        QByteArray bytes = ReadBytes(cache);
        QVERIFY(bytes.size() > 1024);
        bytes.truncate(bytes.size() / 2 + 100);
        bytes.replace(100, 300, QByteArray(300, '\xff'));
        WriteBytes(cache, bytes);
    } else {
        WriteBytes(cache, content);
    }
    TLinkHost host(cache);
    QList<std::pair<QString, QString>> bookmarks{{QStringLiteral("a"), server.Url(QStringLiteral("/ok"))},
                                                 {QStringLiteral("b"), server.Url(QStringLiteral("/gone"))}};
    host.SetBaseDir(BookmarkFile(dir.path(), bookmarks));
    host.Start();
    // The page is made whatever became of the cache, and that is said once.
    QCOMPARE(BookmarkLines(host).size(), 2);
    QCOMPARE(host.Generator.Links().StatusOf(bookmarks.at(1).second), TLinkStatus::Gone);
    QCOMPARE(host.Said.size(), 1);
    QVERIFY2(host.Said.front().contains(said), qPrintable(host.Said.front()));
    // Made anew, it serves the next run.
    const size_t asked = server.Requests().size();
    host.Said.clear();
    host.Start();
    QCOMPARE(server.Requests().size(), blocked ? asked + 2 : asked);
    QCOMPARE(host.Said.size(), blocked ? 1 : 0);
}

void TestLinks::cacheThatCannotGrow()
{
    // A cache that cannot be written (here: no file may grow) is left as it is, not made anew: what
    // it held is there for the next run, and the run says once that what it found is not kept.
    THttpTestServer server;
    QTemporaryDir dir;
    const QString cache = dir.filePath(QStringLiteral("links.sqlite"));
    const QString known = server.Url(QStringLiteral("/ok"));
    {
        TLinkHost first(cache);
        first.SetBaseDir(BookmarkFile(dir.path(), {{QStringLiteral("a"), known}}));
        first.Start();
    }
    QList<std::pair<QString, QString>> bookmarks{{QStringLiteral("a"), known}};
    for (int i = 0; i < 200; ++i)
        bookmarks.append({QStringLiteral("n%1").arg(i),
                          QStringLiteral("http://127.0.0.1:%1/%2").arg(ClosedPort()).arg(i)});
    TLinkHost host(cache);
    host.SetBaseDir(BookmarkFile(dir.path(), bookmarks));
    const rlim_t size = rlim_t(QFileInfo(cache).size());
    rlimit old{};
    QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    const rlimit tight{size, old.rlim_max};
    QCOMPARE(::setrlimit(RLIMIT_FSIZE, &tight), 0);
    host.Start();
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    QCOMPARE(BookmarkLines(host).size(), 201);
    QCOMPARE(host.Said.size(), 1);
    QVERIFY2(host.Said.front().contains(u"cannot be written ("), qPrintable(host.Said.front()));
    // The link known before is still known: nothing is asked of the server.
    const size_t asked = server.Requests().size();
    TLinkHost next(cache);
    next.SetBaseDir(BookmarkFile(dir.path(), {{QStringLiteral("a"), known}}));
    next.Start();
    QCOMPARE(server.Requests().size(), asked);
    QVERIFY(next.Said.isEmpty());
}

void TestLinks::deadLinks_data()
{
    QTest::addColumn<int>("deadLinks");
    QTest::addColumn<QStringList>("page");

    QTest::newRow("keep") << int(TDeadLinks::Keep)
                          << QStringList{"H",      "FH Bookmarks",         "live ok ", "gone gone ",
                                         "FH Sub", "in dead unreachable ", "F"};
    QTest::newRow("mark") << int(TDeadLinks::Mark) << QStringList{"H",        "FH Bookmarks",
                                                                  "live ok ", "gone gone true",
                                                                  "FH Sub",   "in dead unreachable true",
                                                                  "F"};
    // The folder left empty goes with its bookmark.
    QTest::newRow("drop") << int(TDeadLinks::Drop) << QStringList{"H", "FH Bookmarks", "live ok ", "F"};
}

void TestLinks::deadLinks()
{
    QFETCH(int, deadLinks);
    QFETCH(QStringList, page);
    THttpTestServer server;
    QTemporaryDir dir;
    TLinkHost host(dir.filePath(QStringLiteral("links.sqlite")), QStringLiteral("$title0 ${status} ${dead}"));
    host.Scheme.DeadLinks = TDeadLinks(deadLinks);
    host.SetBaseDir(BookmarkFile(
        dir.path(), {{QStringLiteral("live"), server.Url(QStringLiteral("/ok"))},
                     {QStringLiteral("gone"), server.Url(QStringLiteral("/gone"))},
                     {QStringLiteral("in dead"), QStringLiteral("http://127.0.0.1:%1/").arg(ClosedPort())}}));
    host.Start();
    QCOMPARE(host.Lines(), page);
    QCOMPARE(host.Generator.DeadLinkCount(), 2);
}

void TestLinks::statusFilter()
{
    // The report's filter: what is not ok, by folder; a folder with nothing of it goes.
    THttpTestServer server;
    QTemporaryDir dir;
    TLinkHost host(dir.filePath(QStringLiteral("links.sqlite")), QStringLiteral("$title0 ${status}"));
    host.Scheme.Filter = QStringLiteral("-status:ok");
    host.SetBaseDir(
        BookmarkFile(dir.path(), {{QStringLiteral("live"), server.Url(QStringLiteral("/ok"))},
                                  {QStringLiteral("moved"), server.Url(QStringLiteral("/chain/1"))},
                                  {QStringLiteral("in live"), server.Url(QStringLiteral("/ok?2"))}}));
    host.Start();
    QCOMPARE(host.Lines(), QStringList({"H", "FH Bookmarks", "moved redirect", "F"}));
    host.Scheme.Filter = QStringLiteral("status:dead OR status:redirect");
    host.Start();
    QCOMPARE(host.Lines(), QStringList({"H", "FH Bookmarks", "moved redirect", "F"}));
    host.Scheme.Filter = QStringLiteral("status:fine");
    QVERIFY_THROWS_EXCEPTION(EPulmekError, host.Start());
}

void TestLinks::stopKeepsLastPageAndCache()
{
    THttpTestServer server;
    QTemporaryDir dir;
    const QString cache = dir.filePath(QStringLiteral("links.sqlite"));
    TLinkHost host(cache);
    host.Scheme.Links.TimeoutMs = 60'000;
    host.SetBaseDir(BookmarkFile(dir.path(), {{QStringLiteral("a"), server.Url(QStringLiteral("/ok"))},
                                              {QStringLiteral("b"), server.Url(QStringLiteral("/hang"))}}));
    host.Scheme.CheckLinks = false;
    host.Start();
    const QStringList last = host.Lines();
    // Stopped once the one link that answers has answered: the other never will.
    host.Scheme.CheckLinks = true;
    host.OnProgress = [](TLinkHost &h) {
        if (h.Progress.Checked >= 1)
            h.Stop();
    };
    QElapsedTimer clock;
    clock.start();
    host.Start();
    QVERIFY(clock.elapsed() < 30'000);
    QVERIFY(host.Generator.LinkCheckStopped());
    QCOMPARE(host.Lines(), last);
    QVERIFY(!host.Running());
    // What was found is kept: the next run asks only the one that did not answer.
    host.OnProgress = nullptr;
    host.Scheme.Links.TimeoutMs = 300;
    const size_t asked = server.Requests().size();
    host.Start();
    QVERIFY(!host.Generator.LinkCheckStopped());
    QCOMPARE(server.Requests().size(), asked + 1);
    QCOMPARE(server.Requests().back().Path, QByteArray("/hang"));
}

void TestLinks::stopAtRandomMoments()
{
    // Stopped after any number of hand-overs, in the reading of the sources or in the check: the
    // run ends, its threads with it, and the next run makes its page.
    THttpTestServer server(4);
    QTemporaryDir dir;
    TLinkHost host(dir.filePath(QStringLiteral("links.sqlite")));
    host.Scheme.Links.TimeoutMs = 200;
    QList<std::pair<QString, QString>> bookmarks;
    const QStringList paths{"/ok", "/slow", "/hang", "/chain/2", "/close", "/nohead"};
    for (int i = 0; i < 60; ++i)
        bookmarks.append({QStringLiteral("b%1").arg(i),
                          server.Url(paths.at(i % paths.size()) + QStringLiteral("?%1").arg(i), i % 4)});
    host.SetBaseDir(BookmarkFile(dir.path(), bookmarks));
    QRandomGenerator random(43);
    for (int round = 0; round < 12; ++round) {
        const int stopAfter = random.bounded(12);
        host.Generator.SetRecheck(true);
        host.OnEvents = [stopAfter, n = 0](TTestHost &h) mutable {
            if (n++ == stopAfter)
                h.Stop();
        };
        host.Start();
        QVERIFY(!host.Running());
    }
    host.OnEvents = nullptr;
    host.Start();
    QCOMPARE(BookmarkLines(host).size(), 60);
}

QTEST_GUILESS_MAIN(TestLinks)
#include "TestLinks.moc"
