#include <QLocale>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTest>
#include <chrono>

#include "generation/readahead.h"
#include <QThread>
#include <array>
#include <fcntl.h>
#include <functional>
#include <limits>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/collation.h"
#include "platform/error.h"
#include "platform/profile.h"
#include "platform/text.h"
#include "sources/folder.h"
#include "testhost.h"
#include "testutil.h"

using testutil::Shortcut;
using testutil::WriteBytes;
using TFiles = QMap<QString, QByteArray>;

static QByteArray Utf16(const QString &text)
{
    return QByteArray(reinterpret_cast<const char *>(text.utf16()), text.size() * 2);
}

// The suite runs once with the plain walk and once with the walk done ahead on a thread.
class TTestRun : public TTestHost
{
public:
    TTestRun() { Generator.SetWalkAhead(Ahead); }
    static inline bool Ahead = false;
};

class TestWalk : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void pageOrder();
    void trees_data();
    void trees();
    void placeholders_data();
    void placeholders();
    void neighbouringBlocks_data();
    void neighbouringBlocks();
    void levelsAndDates();
    void linksAndCycles();
    void specialFilesNeverBlock();
    void nameNotValidUtf8KeepsUrl();
    void hugeFileReadInPieces();
    void stopEndsBalanced();
    void startWhileStoppingIsIgnored();
    void changesMidRunApplyToNextBlock();
    void secondRunStartsAfresh();
    void baseFolderFailures_data();
    void baseFolderFailures();
    void vanishedPartsNamed();
    void everyFolderOnce();
    void linksAboveTheBase();
    void boundedReading();
    void procSelfEnds();
    void baseNotValidUtf8();
    void collationLocale_data();
    void collationLocale();
    void collatorSortsAnyLength_data();
    void collatorSortsAnyLength();
    void largeTreeAheadAsPlain();
    void fewDescriptors_data();
    void fewDescriptors();

private:
    QString MakeTree(const QString &name, const QMap<QString, QByteArray> &files,
                     const QStringList &dirs = {});
    testutil::TTempDir FDir;
};

void TestWalk::initTestCase()
{
    // Orders below depend on the locale: fix it.
    qputenv("LC_ALL", "en_US.UTF-8");
}

QString TestWalk::MakeTree(const QString &name, const QMap<QString, QByteArray> &files,
                           const QStringList &dirs)
{
    const QString base = FDir.filePath(name);
    QDir().mkpath(base);
    for (const QString &dir : dirs)
        QDir().mkpath(base + "/" + dir);
    for (auto it = files.begin(); it != files.end(); ++it)
        WriteBytes(base + "/" + it.key(), it.value());
    return base;
}

void TestWalk::pageOrder()
{
    const QString base = MakeTree(
        "order/Fav", {{"b.url", Shortcut("B")}, {"A.url", Shortcut("A")}, {"misc/x.url", Shortcut("X")}},
        {"Zeta"});
    TTestRun run;
    run.SetBaseDir(base);
    run.Start();
    QCOMPARE(run.Lines(), QStringList({"H", "FH Fav", "A = A", "b = B", "FH misc", "x = X", "FF misc",
                                       "FH Zeta", "FF Zeta", "FF Fav", "F"}));
    QVERIFY(run.Stopped());
    QVERIFY(!run.Running());
    QCOMPARE(run.Folders, QStringList({base, base + "/misc", base + "/Zeta"}));
    QCOMPARE(run.FolderCount(), 3);
    QCOMPARE(run.BookmarkCount(), 3);
}

void TestWalk::trees_data()
{
    QTest::addColumn<TFiles>("files");
    QTest::addColumn<QStringList>("dirs");
    QTest::addColumn<QStringList>("page");

    QTest::newRow("empty folder") << TFiles{} << QStringList{} << QStringList{"H", "FH T", "FF T", "F"};
    // Names the case-insensitive comparison finds equal are both kept, ordered by their bytes.
    QTest::newRow("names equal but for case")
        << TFiles{{"a.url", Shortcut("lower")}, {"A.url", Shortcut("upper")}} << QStringList{}
        << QStringList{"H", "FH T", "A = upper", "a = lower", "FF T", "F"};
    QTest::newRow("locale order, files before folders")
        << TFiles{{"b.url", Shortcut("1")},
                  {"Ärger.url", Shortcut("2")},
                  {"a.url", Shortcut("3")},
                  {"_x.url", Shortcut("4")},
                  {"0 folder/z.url", Shortcut("5")}}
        << QStringList{} << QStringList{"H",           "FH T",  "_x = 4",      "a = 3", "Ärger = 2", "b = 1",
                                        "FH 0 folder", "z = 5", "FF 0 folder", "FF T",  "F"};
    // Only bookmarks: a file named *.url (any case), or one of another name that holds a URL. What
    // else a Favorites folder holds is not on the page; a shortcut without a URL is "???".
    QTest::newRow("only bookmarks") << TFiles{{"readme.txt", "hello"},
                                              {"desktop.ini",
                                               "[.ShellClassInfo]\r\nIconResource=C:\\x.dll,1\r\n"},
                                              {"Thumbs.db", QByteArray("\xD0\xCF\x11\xE0\0\0", 6)},
                                              {"Old.lnk", QByteArray("L\0\0\0\x01\x14\x02\0", 8)},
                                              {"no extension", Shortcut("S")},
                                              {"LOUD.URL", Shortcut("L")},
                                              {".hidden.url", Shortcut("H")},
                                              {"nourl.url", "[InternetShortcut]\n"},
                                              {"empty.url", "[InternetShortcut]\nURL=\n"}}
                                    << QStringList{}
                                    << QStringList{"H",           "FH T",     ".hidden = H",
                                                   "empty = ",    "LOUD = L", "no extension = S",
                                                   "nourl = ???", "FF T",     "F"};
    // Windows writes a URL with characters beyond its ANSI code page twice: with "?" in their place,
    // and in UTF-7 in section InternetShortcut.W, which is the URL.
    QTest::newRow("Unicode URL")
        << TFiles{{"m.url", "[DEFAULT]\r\nBASEURL=http://www.m?nchen.example/\r\n[InternetShortcut]\r\n"
                            "URL=http://www.m?nchen.example/\r\n[InternetShortcut.W]\r\n"
                            "URL=http://www.m+APw-nchen.example/\r\nIDList=\r\n"},
                  {"w-first.url", "[InternetShortcut.W]\r\nURL=http://+ZeVnLIqe-.example/?a+-b\r\n"
                                  "[InternetShortcut]\r\nURL=http://???.example/?a+b\r\n"},
                  {"w-broken.url", "[InternetShortcut]\r\nURL=http://plain/\r\n[InternetShortcut.W]\r\n"
                                   "URL=http://+AP.example/\r\n"},
                  {"w-empty.url",
                   "[InternetShortcut]\r\nURL=http://plain/\r\n[InternetShortcut.W]\r\nURL=\r\n"},
                  {"w-only.url", "[InternetShortcut.W]\r\nURL=http://w/\r\n"}}
        << QStringList{}
        << QStringList{"H",
                       "FH T",
                       "m = http://www.münchen.example/",
                       "w-broken = http://plain/",
                       "w-empty = http://plain/",
                       "w-first = http://日本語.example/?a+b",
                       "w-only = http://w/",
                       "FF T",
                       "F"};
    // Some Windows tools write shortcut files in UTF-16 LE with a byte-order mark.
    QTest::newRow("UTF-16 shortcut")
        << TFiles{{"wide.url", QByteArray("\xFF\xFE") + Utf16("[InternetShortcut]\r\nURL=http://ü/€\r\n")},
                  {"wide-empty.url", "\xFF\xFE"},
                  {"wide-second.url",
                   QByteArray("\xFF\xFE") + Utf16("[Other]\r\nURL=x\r\n[InternetShortcut]\r\n"
                                                  "URL=http://second/\r\n")}}
        << QStringList{}
        << QStringList{
               "H",    "FH T", "wide-empty = ???", "wide-second = http://second/", "wide = http://ü/€",
               "FF T", "F"};
    QTest::newRow("hidden and empty folders")
        << TFiles{{".cfg/a.url", Shortcut("A")}} << QStringList{"B", "c"}
        << QStringList{"H",    "FH T", "FH .cfg", "a = A", "FF .cfg", "FH B",
                       "FF B", "FH c", "FF c",    "FF T",  "F"};
}

void TestWalk::trees()
{
    QFETCH(TFiles, files);
    QFETCH(QStringList, dirs);
    QFETCH(QStringList, page);
    const QString base = MakeTree(QString("trees/%1/T").arg(QTest::currentDataTag()), files, dirs);
    TTestRun run;
    run.SetBaseDir(base);
    run.Start();
    QCOMPARE(run.Lines(), page);
}

void TestWalk::placeholders_data()
{
    QTest::addColumn<bool>("encode");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("url");
    QTest::addColumn<QString>("expected");

    QTest::newRow("paths plain") << false << "$path0|$path1|$path2" << QByteArray("u")
                                 << "<base>/Süß <x>/Sub|Süß <x>/Sub|Süß <x> Sub";
    QTest::newRow("paths encoded")
        << true << "$path0|$path1|$path2" << QByteArray("u")
        << "<base>/Süß <x>/Sub|S&uuml;&szlig; &lt;x&gt;/Sub|S&uuml;&szlig; &lt;x&gt; Sub";
    QTest::newRow("titles encoded") << true << "$title0|$title1" << QByteArray("u")
                                    << "Bö <b>|B&ouml; &lt;b&gt;";
    QTest::newRow("titles plain") << false << "$title0|$title1" << QByteArray("u") << "Bö <b>|Bö <b>";
    QTest::newRow("url never escaped")
        << true << "$url" << QByteArray("http://x/?a=<ä>&b") << "http://x/?a=<ä>&b";
    QTest::newRow("date") << false << "$day.$month.$year $yearly" << QByteArray("u") << "4.3.2026 2026ly";
    // A later pass acts on what an earlier pass inserted.
    QTest::newRow("url holding $day") << false << "$url" << QByteArray("d=$day") << "d=4";
    QTest::newRow("url holding $url") << false << "$url" << QByteArray("$url") << "$url";
    QTest::newRow("unknown placeholders")
        << false << "$title $URL $Title0" << QByteArray("u") << "$title $URL $Title0";
}

void TestWalk::placeholders()
{
    QFETCH(bool, encode);
    QFETCH(QString, line);
    QFETCH(QByteArray, url);
    QFETCH(QString, expected);
    const QString base = FDir.filePath(QString("placeholders/%1").arg(QTest::currentDataTag()));
    WriteBytes(base + "/Süß <x>/Sub/Bö <b>.url", Shortcut(url));
    TTestRun run;
    run.SetBaseDir(base);
    run.SetEncode(encode);
    run.SetTemplateLines(TTemplate::UrlData, {line});
    run.SetTemplateLines(TTemplate::FolderHeader, {});
    run.SetTemplateLines(TTemplate::FolderFooter, {});
    run.Start();
    QCOMPARE(run.Lines(), QStringList({"H", expected.replace("<base>", base), "F"}));
}

void TestWalk::neighbouringBlocks_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QByteArray>("first");
    QTest::addColumn<QByteArray>("second");
    QTest::addColumn<QStringList>("expected");

    // A value that holds a "$" makes its block go through the passes; the next block's value must
    // not be taken from what was left of it.
    QTest::newRow("URL with $, then an empty one")
        << "[$url1]" << QByteArray("http://a/$x") << QByteArray() << QStringList{"[http://a/$x]", "[]"};
    QTest::newRow("URL with $, then a shorter one")
        << "[$url1|$url]" << QByteArray("javascript:$('a')") << QByteArray("b")
        << QStringList{"[javascript:$(&#39;a&#39;)|javascript:$('a')]", "[b|b]"};
    QTest::newRow("empty URL, then one with $")
        << "[$url1]" << QByteArray() << QByteArray("u$") << QStringList{"[]", "[u$]"};
}

void TestWalk::neighbouringBlocks()
{
    QFETCH(QString, line);
    QFETCH(QByteArray, first);
    QFETCH(QByteArray, second);
    QFETCH(QStringList, expected);
    const QString base = MakeTree(QString("neighbours/%1").arg(QTest::currentDataTag()),
                                  {{"b.url", "[InternetShortcut]\r\nURL=" + first + "\r\n"},
                                   {"c.url", "[InternetShortcut]\r\nURL=" + second + "\r\n"}});
    TTestRun run;
    run.SetBaseDir(base);
    run.SetTemplateLines(TTemplate::UrlData, {line});
    run.SetTemplateLines(TTemplate::FolderHeader, {});
    run.SetTemplateLines(TTemplate::FolderFooter, {});
    run.Start();
    QCOMPARE(run.Lines(), QStringList{"H"} + expected + QStringList{"F"});
}

void TestWalk::levelsAndDates()
{
    // $level and $indent follow the depth (the base is 1, a bookmark one below its folder); the
    // date is in every template.
    const QString base = MakeTree("levels/T", {{"a.url", Shortcut("A")}, {"S & <s>/b.url", Shortcut("B")}});
    TTestRun run;
    run.SetTemplateLines(TTemplate::Header, {"H $day.$month.$year"});
    run.SetTemplateLines(TTemplate::Footer, {"F $year"});
    run.SetTemplateLines(TTemplate::FolderHeader, {"$indent$level $title2 $title0 $year"});
    run.SetTemplateLines(TTemplate::FolderFooter, {"$indent/$level"});
    run.SetTemplateLines(TTemplate::UrlData, {"$indent$level $title2"});
    run.SetBaseDir(base);
    run.Start();
    QCOMPARE(run.Lines(),
             QStringList({"H 4.3.2026", "1 T T 2026", "  2 a", "  2 S &amp; &lt;s&gt; S & <s> 2026",
                          "    3 b", "  /2", "/1", "F 2026"}));
}

void TestWalk::linksAndCycles()
{
    const QString base = MakeTree("links/T", {{"sub/a.url", Shortcut("A")}, {"other/o.url", Shortcut("O")}});
    QCOMPARE(::symlink("..", QFile::encodeName(base + "/sub/up").constData()), 0);
    QCOMPARE(::symlink("../other", QFile::encodeName(base + "/sub/side").constData()), 0);
    QCOMPARE(::symlink("nowhere", QFile::encodeName(base + "/sub/dangling.url").constData()), 0);
    QCOMPARE(::symlink("a.url", QFile::encodeName(base + "/sub/link.url").constData()), 0);
    TTestRun run;
    run.SetBaseDir(base);
    run.Start();
    // "side" leads to a folder walked already, "up" back up the tree: each is shown, not entered.
    // The link that leads nowhere is a file that cannot be read.
    QCOMPARE(run.Lines(),
             QStringList({"H", "FH T", "FH other", "o = O", "FF other", "FH sub", "a = A", "dangling = ???",
                          "link = A", "FH side", "FF side", "FH up", "FF up", "FF sub", "FF T", "F"}));
    QCOMPARE(run.FirstProblems(), QStringList({base + "/sub/dangling.url: No such file or directory"}));
}

void TestWalk::specialFilesNeverBlock()
{
    const QString base = MakeTree("special/T", {});
    QCOMPARE(::mkfifo(QFile::encodeName(base + "/pipe.url").constData(), 0600), 0);
    QCOMPARE(::symlink("/dev/zero", QFile::encodeName(base + "/zero.url").constData()), 0);
    TTestRun run;
    run.SetBaseDir(base);
    run.Start();
    QCOMPARE(run.Lines(), QStringList({"H", "FH T", "pipe = ???", "zero = ???", "FF T", "F"}));
}

void TestWalk::nameNotValidUtf8KeepsUrl()
{
    const QString base = MakeTree("latin1/T", {});
    const QByteArray name = QFile::encodeName(base) + "/Gr\xFC\xDF"
                                                      "e.url";
    const int fd = ::open(name.constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(fd >= 0);
    const QByteArray content = Shortcut("http://gruesse/");
    QCOMPARE(::write(fd, content.constData(), content.size()), content.size());
    ::close(fd);
    TTestRun run;
    run.SetBaseDir(base);
    run.Start();
    QCOMPARE(run.Lines(), QStringList({"H", "FH T", "Grüße = http://gruesse/", "FF T", "F"}));
}

void TestWalk::hugeFileReadInPieces()
{
    // A sparse file of 256 MiB without a line end, and one whose URL comes first.
    const QString base = MakeTree("huge/T", {{"first.url", Shortcut("F")}});
    {
        QFile huge(base + "/huge.url");
        QVERIFY(huge.open(QIODevice::WriteOnly));
        QVERIFY(huge.resize(qint64(256) << 20));
        QFile first(base + "/first.url");
        QVERIFY(first.open(QIODevice::Append));
        QVERIFY(first.resize(qint64(256) << 20));
    }
    TTestRun run;
    run.SetBaseDir(base);
    run.Start();
    QCOMPARE(run.Lines(), QStringList({"H", "FH T", "first = F", "huge = ???", "FF T", "F"}));
}

void TestWalk::stopEndsBalanced()
{
    const QString base = MakeTree("stop/T", {{"a/1.url", Shortcut("1")},
                                             {"a/b/2.url", Shortcut("2")},
                                             {"a/b/c/3.url", Shortcut("3")},
                                             {"a/b/c/4.url", Shortcut("4")},
                                             {"z/5.url", Shortcut("5")}});
    for (int stopAt = 1; stopAt <= 12; ++stopAt) {
        TTestRun run;
        run.SetBaseDir(base);
        run.OnEvents = [stopAt](TTestHost &r) {
            if (r.Events == stopAt)
                r.Stop();
        };
        run.Start();
        const QStringList page = run.Lines();
        QCOMPARE(page.first(), QString("H"));
        QCOMPARE(page.last(), QString("F"));
        QCOMPARE(page.filter(QRegularExpression("^FH ")).size(),
                 page.filter(QRegularExpression("^FF ")).size());
        QVERIFY(page.size() < 17);
        QVERIFY(run.Stopped());
        // After the stopped run has returned, the next one is complete.
        run.OnEvents = nullptr;
        run.Start();
        QCOMPARE(run.Lines().size(), 17);
    }
}

void TestWalk::startWhileStoppingIsIgnored()
{
    const QString base = MakeTree(
        "stopping/T", {{"a/1.url", Shortcut("1")}, {"a/2.url", Shortcut("2")}, {"b/3.url", Shortcut("3")}});
    TTestRun run;
    run.SetBaseDir(base);
    run.OnEvents = [](TTestHost &r) {
        if (r.Events == 2) {
            r.Stop();
            r.Stop(); // asked twice
        }
        if (r.Events == 3)
            r.Start(); // while the stopped run is still ending: nothing
    };
    run.Start();
    QCOMPARE(run.Lines().count("H"), 1);
    QCOMPARE(run.Lines().last(), QString("F"));
}

void TestWalk::changesMidRunApplyToNextBlock()
{
    const QString base = MakeTree("midrun/Fav", {{"a<b/1.url", Shortcut("U1")},
                                                 {"a<b/2.url", Shortcut("U2")},
                                                 {"a<b/3<x>.url", Shortcut("U3")},
                                                 {"a<b/4.url", Shortcut("U4")},
                                                 {"sub/5.url", Shortcut("U5")}});
    TTestRun run;
    run.SetBaseDir(base);
    run.SetTemplateLines(TTemplate::UrlData, {"$title1 $path1 $path2"});
    run.OnEvents = [base](TTestHost &r) {
        // Once the first, second and third bookmark are on the page: the folder's own values
        // (its path below the base, encoded or not) follow each change too.
        const qsizetype lines = r.Lines().size();
        if (lines == 4)
            r.SetTemplateLines(TTemplate::UrlData, {"new $title1 $path1"});
        if (lines == 5)
            r.SetEncode(true);
        if (lines == 6) {
            r.SetBaseDir(base.left(base.size() - 2)); // two characters shorter
            r.SetTemplateLines(TTemplate::FolderFooter, {"ff $title1"});
        }
    };
    run.Start();
    QCOMPARE(run.Lines(),
             QStringList({"H", "FH Fav", "FH a<b", "1 a<b a<b", "new 2 a<b", "new 3&lt;x&gt; a&lt;b",
                          "new 4 v/a&lt;b", "ff a&lt;b", "FH sub", "new 5 v/sub", "ff sub", "ff Fav", "F"}));
}

void TestWalk::secondRunStartsAfresh()
{
    const QString base = MakeTree("twice/T", {{"a.url", Shortcut("A")}});
    TTestRun run;
    run.SetBaseDir(base);
    run.Start();
    const QStringList first = run.Lines();
    run.Start();
    QCOMPARE(run.Lines(), first);
}

void TestWalk::baseFolderFailures_data()
{
    QTest::addColumn<QString>("base"); // below the test folder; "" is the empty base folder
    QTest::addColumn<QString>("message");
    QTest::newRow("empty") << ""
                           << "No folder chosen: select a Favorites (bookmarks) directory first";
    QTest::newRow("missing") << "no/such"
                             << "The folder <base> cannot be read: No such file or directory";
    QTest::newRow("a file of no kind known")
        << "filebase/f.url"
        << "The bookmarks file <base> cannot be read: it is no folder and no bookmarks file of a kind known "
           "(Netscape bookmark file, Chromium Bookmarks, Firefox places.sqlite, XBEL, Falkon bookmarks.json, "
           "Safari Bookmarks.plist, qutebrowser bookmarks, qutebrowser quickmarks)";
    QTest::newRow("a dangling link") << "dangling"
                                     << "The folder <base> cannot be read: No such file or directory";
}

void TestWalk::baseFolderFailures()
{
    // A source that cannot be read leaves the last page; no run goes then.
    QFETCH(QString, base);
    QFETCH(QString, message);
    MakeTree("filebase", {{"f.url", Shortcut("x")}});
    ::symlink("nowhere", QFile::encodeName(FDir.filePath("dangling")).constData());
    const QString good = MakeTree("failures/T", {{"a.url", Shortcut("A")}});
    TTestRun run;
    run.SetBaseDir(good);
    run.Start();
    const QStringList page = run.Lines();
    const QString path = base.isEmpty() ? QString() : FDir.filePath(base);
    run.SetBaseDir(path);
    try {
        run.Start();
        QFAIL("no error");
    } catch (const EPulmekError &error) {
        QCOMPARE(error.Message(), message.replace("<base>", path));
    }
    QCOMPARE(run.Lines(), page);
    QVERIFY(run.Stopped());
    QVERIFY(!run.Running());
}

void TestWalk::vanishedPartsNamed()
{
    // A folder and a file that vanish once listed are shown as they are (the folder with its
    // header and footer, the file with "???") and named as parts that could not be read.
    const QString base = MakeTree(
        "vanish/T", {{"a/1.url", Shortcut("1")}, {"b/2.url", Shortcut("2")}, {"c.url", Shortcut("3")}});
    TTestRun run;
    run.SetBaseDir(base);
    // c.url goes just before it is opened, b once a, listed before it, is being listed.
    ShortcutOpenHook = [base](const QByteArray &name) {
        if (name == "c.url")
            QFile::remove(base + "/c.url");
    };
    FolderListHook = [base](const QByteArray &native) {
        if (native.endsWith("/a"))
            QDir(base + "/b").removeRecursively();
    };
    // No readers that list b ahead of a, as files found slow to read would start.
    const qint64 slow = TFolderSource::SlowReadNs.exchange(std::numeric_limits<qint64>::max());
    const auto unhook = qScopeGuard([slow] {
        ShortcutOpenHook = nullptr;
        FolderListHook = nullptr;
        TFolderSource::SlowReadNs = slow;
    });
    run.Start();
    QCOMPARE(run.Lines(),
             QStringList({"H", "FH T", "c = ???", "FH a", "1 = 1", "FF a", "FH b", "FF b", "FF T", "F"}));
    QCOMPARE(run.ProblemCount(), 2);
    QCOMPARE(run.FirstProblems(), QStringList({base + "/c.url: No such file or directory",
                                               base + "/b: No such file or directory"}));
    QCOMPARE(run.PartsNotReadMessage(),
             "2 parts of the source could not be read; the page was made without them:\n" + base +
                 "/c.url: No such file or directory\n" + base + "/b: No such file or directory");
}

void TestWalk::everyFolderOnce()
{
    // 31 folders, each holding two links to the next: without a note of the folders walked, the
    // walk would visit the last one 2^30 times. Each is walked once; a second way in shows it as a
    // link back up does.
    const QString base = MakeTree("two-ways/T", {{"f30/x.url", Shortcut("X")}});
    for (int i = 29; i >= 0; --i) {
        QDir().mkpath(base + QString("/f%1").arg(i));
        for (const char *name : {"a", "b"})
            QCOMPARE(::symlink(QFile::encodeName(QString("../f%1").arg(i + 1)).constData(),
                               QFile::encodeName(base + QString("/f%1/%2").arg(i).arg(name)).constData()),
                     0);
    }
    TTestRun run;
    run.SetTemplateLines(TTemplate::FolderHeader, {});
    run.SetTemplateLines(TTemplate::FolderFooter, {});
    run.SetBaseDir(base);
    run.Start();
    // T, f0..f30 directly, and each of them once more through links.
    QCOMPARE(run.BookmarkCount(), 1);
    QCOMPARE(run.ProblemCount(), 0);
    QVERIFY(run.FolderCount() < 200);
}

void TestWalk::linksAboveTheBase()
{
    // A link to a folder above the base leads back up: it is a cycle, not a walk of the whole disk.
    const QString base = MakeTree("above/P/T", {{"a.url", Shortcut("A")}});
    QCOMPARE(::symlink("/", QFile::encodeName(base + "/root").constData()), 0);
    QCOMPARE(::symlink("../..", QFile::encodeName(base + "/grandparent").constData()), 0);
    TTestRun run;
    run.SetBaseDir(base);
    run.Start();
    QCOMPARE(run.Lines(), QStringList({"H", "FH T", "a = A", "FH grandparent", "FF grandparent", "FH root",
                                       "FF root", "FF T", "F"}));
    // Reached through a link, the base's own ancestors count too.
    const QString linked = FDir.filePath("linked-base");
    QCOMPARE(::symlink(QFile::encodeName(base).constData(), QFile::encodeName(linked).constData()), 0);
    run.SetBaseDir(linked);
    run.Start();
    QCOMPARE(run.Lines().size(), 9);
}

void TestWalk::boundedReading()
{
    // At most the first 16 MiB of a file are read: a pseudo-file that never ends, a sparse file of
    // 8 GiB, and a shortcut whose section begins only behind that bound all end with "???".
    QCOMPARE(ReadProfileString("/proc/self/pagemap", u"InternetShortcut", u"URL", "???"), QString("???"));
    const QString base = MakeTree("bounded/T", {});
    {
        QFile sparse(base + "/sparse.url");
        QVERIFY(sparse.open(QIODevice::WriteOnly));
        QVERIFY(sparse.resize(qint64(8) << 30));
        QFile late(base + "/late.url");
        QVERIFY(late.open(QIODevice::WriteOnly));
        QVERIFY(late.write(QByteArray(16 << 20, '\n')) == 16 << 20);
        QVERIFY(late.write(Shortcut("late")) > 0);
        QFile early(base + "/early.url");
        QVERIFY(early.open(QIODevice::WriteOnly));
        QVERIFY(early.write(QByteArray((16 << 20) - 64, '\n')) > 0);
        QVERIFY(early.write(Shortcut("early")) > 0);
    }
    TTestRun run;
    run.SetBaseDir(base);
    run.Start();
    QCOMPARE(run.Lines(),
             QStringList({"H", "FH T", "early = early", "late = ???", "sparse = ???", "FF T", "F"}));
}

void TestWalk::procSelfEnds()
{
    // /proc/self holds pseudo-files that never end and a link to "/": the walk must simply finish.
    const QString work = MakeTree("procwork", {{"w.url", Shortcut("W")}});
    const QString old = QDir::currentPath();
    QDir::setCurrent(work); // its link "cwd" leads here, a small folder
    TTestRun run;
    run.SetBaseDir("/proc/self");
    run.Start();
    QDir::setCurrent(old);
    QVERIFY(run.Lines().contains("FH root"));
    QVERIFY(run.Lines().contains("w = W"));
    QVERIFY(run.FolderCount() > 10);
}

void TestWalk::baseNotValidUtf8()
{
    // The base folder shown decoded as Windows-1252 is walked by its own bytes.
    const QByteArray native = QFile::encodeName(FDir.filePath("latin1base")) + "/Fav\xFC";
    QVERIFY(QDir().mkpath(QFile::decodeName(QFile::encodeName(FDir.filePath("latin1base")))));
    QCOMPARE(::mkdir(native.constData(), 0700), 0);
    const int fd = ::open((native + "/x.url").constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(fd >= 0);
    const QByteArray content = Shortcut("http://x/");
    QCOMPARE(::write(fd, content.constData(), content.size()), content.size());
    ::close(fd);
    QCOMPARE(DecodePath(native), FDir.filePath("latin1base") + "/Favü");
    TTestRun run;
    run.SetBaseDir(DecodePath(native));
    run.Start();
    QCOMPARE(run.Lines(), QStringList({"H", "FH Favü", "x = http://x/", "FF Favü", "F"}));
}

void TestWalk::collationLocale_data()
{
    QTest::addColumn<QByteArray>("all");
    QTest::addColumn<QByteArray>("collate");
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QStringList>("order");
    // In English "é" sorts with "e", before "f"; by code points it comes after "z".
    const QStringList english{"e", "é", "f", "z"};
    const QStringList plain{"e", "f", "z", "é"};
    QTest::newRow("LC_ALL") << QByteArray("en_US.UTF-8") << QByteArray("C") << QByteArray("C") << english;
    QTest::newRow("LC_ALL C wins") << QByteArray("C") << QByteArray("en_US.UTF-8")
                                   << QByteArray("en_US.UTF-8") << plain;
    QTest::newRow("LC_COLLATE") << QByteArray() << QByteArray("en_US.UTF-8") << QByteArray("C") << english;
    QTest::newRow("LC_COLLATE before LANG")
        << QByteArray() << QByteArray("POSIX") << QByteArray("en_US.UTF-8") << plain;
    QTest::newRow("LANG") << QByteArray() << QByteArray() << QByteArray("en_US.UTF-8") << english;
}

void TestWalk::collationLocale()
{
    QFETCH(QByteArray, all);
    QFETCH(QByteArray, collate);
    QFETCH(QByteArray, lang);
    QFETCH(QStringList, order);
    const QString base =
        MakeTree("collation/T", {{"f.url", ""}, {"é.url", ""}, {"z.url", ""}, {"e.url", ""}});
    const auto set = [](const char *name, const QByteArray &value) {
        if (value.isEmpty())
            qunsetenv(name);
        else
            qputenv(name, value);
    };
    set("LC_ALL", all);
    set("LC_COLLATE", collate);
    set("LANG", lang);
    TTestRun run;
    run.SetTemplateLines(TTemplate::UrlData, {"$title0"});
    run.SetBaseDir(base);
    run.Start();
    qputenv("LC_ALL", "en_US.UTF-8");
    QCOMPARE(run.Lines().mid(2, 4), order);
}

void TestWalk::collatorSortsAnyLength_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("texts compared") << 300;
    QTest::newRow("by sort keys") << int(TLocaleCollator::SortKeysFrom) + 300;
}

void TestWalk::collatorSortsAnyLength()
{
    // Names that differ in case only, in accents only, in punctuation and digits: however long the
    // list, each name stands after every name the locale puts before it.
    QFETCH(int, count);
    const QStringList stems{u"Ärger"_qs, u"ärger"_qs, u"arger"_qs, u"_x"_qs,
                            u"B"_qs,     u"b"_qs,     u"é"_qs,     u"e"_qs};
    std::vector<QString> names;
    for (int i = 0; i < count; ++i)
        names.push_back(stems[i % stems.size()] + QString::number(i * 7919 % count));
    const TLocaleCollator collator;
    const auto same = [](const QString &text) -> const QString & { return text; };
    const auto bytes = [](const QString &text) { return text.toUtf8(); };
    collator.Sort(names, same, bytes);
    for (size_t i = 1; i < names.size(); ++i)
        QVERIFY2(!collator.Less(names[i], bytes(names[i]), names[i - 1], bytes(names[i - 1])),
                 qPrintable(names[i - 1] + u" before "_qs + names[i]));
}

void TestWalk::largeTreeAheadAsPlain()
{
    // Enough files that the walk ahead fills its queue while the taker is held up, so that both
    // threads read files: the page is the plain walk's, byte for byte.
    TFiles files;
    for (int i = 0; i < 4000; ++i)
        files.insert(QString("f%1/%2 Ü%3.url").arg(i % 7).arg(i % 3 ? "b" : "A").arg(i),
                     i % 11 ? Shortcut("http://x/" + QByteArray::number(i)) : QByteArray("no shortcut"));
    const QString base = MakeTree("large/T", files, {"empty"});
    const auto page = [&base](bool ahead) {
        TTestRun run;
        run.Generator.SetWalkAhead(ahead);
        run.SetTemplateLines(TTemplate::UrlData, {"$title0 $url $path1"});
        run.SetBaseDir(base);
        run.OnEvents = [](TTestHost &r) {
            if (r.Events == 1)
                QThread::msleep(200); // the walk ahead runs on meanwhile
        };
        run.Start();
        return std::make_pair(run.Lines(), run.MissingUrlCount());
    };
    const bool ahead = TTestRun::Ahead;
    const qint64 slow = TFolderSource::SlowReadNs;
    const auto plain = page(false);
    const auto walked = page(true);
    // Files found slow after the first few: the readers take over from the next folder on,
    // after bookmarks the taker reads itself.
    TFolderSource::SlowReadNs = 0;
    const auto switched = page(true);
    TFolderSource::SlowReadNs = slow;
    TTestRun::Ahead = ahead;
    QCOMPARE(walked.first.size(), 4000 + 2 * 9 + 2);
    QCOMPARE(walked.first, plain.first);
    QCOMPARE(walked.second, plain.second);
    QCOMPARE(walked.second, qint64(364));
    QCOMPARE(switched.first, plain.first);
    QCOMPARE(switched.second, plain.second);
}

void TestWalk::fewDescriptors_data()
{
    QTest::addColumn<int>("more"); // descriptors the program may open beyond those it holds
    QTest::newRow("too few for a reader") << 3;
    QTest::newRow("enough for a few readers") << 14;
    QTest::newRow("fewer than all readers need") << 24;
}

void TestWalk::fewDescriptors()
{
    QFETCH(int, more);
    // Where the program may open only a few more files than it holds, its own threads must not
    // take the descriptors from each other: a folder or file that could not be opened for that is
    // waited for, never reported as a part not read.
    QMap<QString, QByteArray> files;
    for (int i = 0; i < 600; ++i)
        files.insert(QString("f%1/%2.url").arg(i % 30).arg(i), Shortcut("http://x/" + QByteArray::number(i)));
    const QString base = MakeTree("descriptors/T", files);
    const int held =
        int(QDir("/proc/self/fd").entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot).size());
    rlimit old{};
    QCOMPARE(::getrlimit(RLIMIT_NOFILE, &old), 0);
    TTestRun run;
    run.SetTemplateLines(TTemplate::UrlData, {"$url"});
    run.SetBaseDir(base);
    rlimit few = old;
    few.rlim_cur = rlim_t(held + more);
    QCOMPARE(::setrlimit(RLIMIT_NOFILE, &few), 0);
    try {
        run.Start();
    } catch (...) {
        ::setrlimit(RLIMIT_NOFILE, &old);
        throw;
    }
    QVERIFY(TReadAhead::WaitForSources(std::chrono::seconds(30)));
    ::setrlimit(RLIMIT_NOFILE, &old);
    QCOMPARE(run.Problems, QStringList());
    QCOMPARE(run.Lines().filter("http://x/").size(), 600);
}

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    int status = 0;
    // The plain walk, the walk ahead, and the walk ahead whose files are read by its readers.
    const qint64 slow = TFolderSource::SlowReadNs;
    for (const auto &[ahead, slowNs] : {std::pair{false, slow}, {true, slow}, {true, qint64(-1)}}) {
        TTestRun::Ahead = ahead;
        TFolderSource::SlowReadNs = slowNs;
        TestWalk test; // a fresh test folder for each pass
        status |= QTest::qExec(&test, argc, argv);
    }
    return status;
}
#include "TestWalk.moc"
