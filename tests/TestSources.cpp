#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include "platform/error.h"
#include "settings/plainwindow.h"
#include "sources/bookmarkfile.h"
#include "testutil.h"

using testutil::WriteBytes;

// A run over a bookmarks file with small templates, and a hook where the window would handle
// its events.
class TSourceRun : public TPlainWindow
{
public:
    TSourceRun()
    {
        SetTemplateLines(TTemplate::Header, {"H"});
        SetTemplateLines(TTemplate::Footer, {"F"});
        SetTemplateLines(TTemplate::FolderHeader, {"FH $title0"});
        SetTemplateLines(TTemplate::FolderFooter, {"FF $title0"});
        SetTemplateLines(TTemplate::UrlData, {"$path0|$path1|$path2|$title0|$title1|$url"});
    }
    QStringList Lines() const { return FOutput.ToStringList(); }
    void SetEncode(bool encode) { FEncode = encode; }
    void ProcessPendingEvents() override
    {
        ++Events;
        if (OnEvents)
            OnEvents(*this);
    }
    int Events = 0;
    std::function<void(TSourceRun &)> OnEvents;
};

class TestSources : public QObject
{
    Q_OBJECT

private slots:
    void kinds_data();
    void kinds();
    void badFiles_data();
    void badFiles();
    void deepNesting();
    void hugeTitles_data();
    void hugeTitles();
    void stopInAFile();

private:
    QString Write(const QString &name, const QByteArray &content);
    QString MakePlaces(const QString &name, bool withTables);
    QTemporaryDir FDir;
};

QString TestSources::Write(const QString &name, const QByteArray &content)
{
    const QString path = FDir.filePath(name);
    WriteBytes(path, content);
    return path;
}

// A places.sqlite as Firefox lays it out: the roots, a folder with a bookmark, a separator, a
// query, a tag, and a bookmark on the toolbar.
QString TestSources::MakePlaces(const QString &name, bool withTables)
{
    const QString path = FDir.filePath(name);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        if (!db.open())
            return QString();
        QSqlQuery q(db);
        if (!withTables) {
            q.exec("CREATE TABLE other (x INTEGER)");
        } else {
            q.exec("CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR)");
            q.exec("CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER, parent "
                   "INTEGER,"
                   " position INTEGER, title LONGVARCHAR, guid TEXT)");
            const char *rows[] = {
                "1, 2, NULL, 0, 0, '', 'root________'",
                "2, 2, NULL, 1, 0, 'menu', 'menu________'",
                "3, 2, NULL, 1, 1, 'toolbar', 'toolbar_____'",
                "4, 2, NULL, 1, 2, 'tags', 'tags________'",
                "5, 2, NULL, 1, 3, 'unfiled', 'unfiled_____'",
                "6, 2, NULL, 1, 4, 'mobile', 'mobile______'",
                "10, 2, NULL, 2, 1, 'Bar', 'folder000001'",
                "11, 1, 100, 10, 0, 'A & B', 'bookmark0001'",
                "12, 3, NULL, 2, 2, NULL, 'separator001'",
                "13, 1, 101, 2, 3, 'Most visited', 'query0000001'",
                "14, 1, 102, 3, 0, 'Top', 'bookmark0002'",
                "15, 2, NULL, 4, 0, 'tagged', 'tag000000001'",
                "16, 1, 102, 15, 0, 'Top', 'bookmark0003'",
                "17, 1, 103, 2, 0, 'First', 'bookmark0004'",
            };
            for (const char *row : rows)
                q.exec(QString("INSERT INTO moz_bookmarks VALUES (%1)").arg(row));
            q.exec("INSERT INTO moz_places VALUES (100, 'http://a/?x=1&y=2'), (101, 'place:sort=8'),"
                   " (102, 'http://top/'), (103, 'http://first/')");
        }
    }
    QSqlDatabase::removeDatabase(name);
    return path;
}

void TestSources::kinds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // empty: a Firefox database
    QTest::addColumn<QStringList>("page");   // <b> stands for the base

    // The same little tree in the three text formats.
    const QStringList tree{"H",
                           "FH <name>",
                           "FH Bar",
                           "<b>/Bar|Bar|Bar|A & B|A & B|http://a/?x=1&y=2",
                           "FH Deep",
                           "<b>/Bar/Deep|Bar/Deep|Bar Deep|Z|Z|http://z/",
                           "FF Deep",
                           "FF Bar",
                           "<b>|||Top|Top|http://top/",
                           "FH Empty",
                           "FF Empty",
                           "<b>|||No link|No link|???",
                           "FF <name>",
                           "F"};
    QTest::newRow("Netscape")
        << "bookmarks.html"
        << QByteArray("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
                      "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n"
                      "    <DT><H3 ADD_DATE=\"1\">Bar</H3>\n    <DL><p>\n"
                      "        <DT><A HREF=\"http://a/?x=1&amp;y=2\" ADD_DATE=\"2\">A &#38; B</A>\n"
                      "        <DD>a description, passed over\n"
                      "        <DT><H3>Deep</H3>\n        <DL><p>\n"
                      "            <DT><A HREF='http://z/'>Z</A>\n        </DL><p>\n"
                      "    </DL><p>\n    <HR>\n    <DT><A HREF=\"http://top/\">Top</A>\n"
                      "    <DT><H3>Empty</H3>\n    <DL><p>\n    </DL><p>\n"
                      "    <DT><A>No link</A>\n</DL><p>\n")
        << tree;
    QTest::newRow("XBEL")
        << "bookmarks.xbel"
        << QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE xbel>\n<xbel version=\"1.0\">\n  <title>passed over</title>\n"
                      "  <folder folded=\"no\"><title>Bar</title>\n"
                      "    <bookmark href=\"http://a/?x=1&amp;y=2\"><title>A &amp; B</title>"
                      "<desc>d</desc></bookmark>\n"
                      "    <folder><title>Deep</title><bookmark href=\"http://z/\"><title>Z</title>"
                      "</bookmark></folder>\n  </folder>\n  <separator/>\n"
                      "  <bookmark href=\"http://top/\"><title>Top</title></bookmark>\n"
                      "  <folder><title>Empty</title></folder>\n"
                      "  <bookmark><title>No link</title></bookmark>\n</xbel>\n")
        << tree;
    QTest::newRow("Chromium")
        << "Bookmarks"
        << QByteArray(
               "{\n \"checksum\": \"0\",\n \"roots\": {\n"
               "  \"bookmark_bar\": {\"children\": [\n"
               "    {\"name\": \"Bar\", \"type\": \"folder\", \"children\": [\n"
               "      {\"name\": \"A & B\", \"type\": \"url\", \"url\": \"http://a/?x=1&y=2\"},\n"
               "      {\"name\": \"Deep\", \"type\": \"folder\", \"children\": [\n"
               "        {\"name\": \"Z\", \"type\": \"url\", \"url\": \"http://z/\"}]}]},\n"
               "    {\"name\": \"Top\", \"type\": \"url\", \"url\": \"http://top/\"}],\n"
               "   \"name\": \"Bookmarks bar\", \"type\": \"folder\"},\n"
               "  \"other\": {\"children\": [], \"name\": \"Other bookmarks\", \"type\": \"folder\"},\n"
               "  \"synced\": {\"children\": [], \"name\": \"Mobile bookmarks\", \"type\": \"folder\"}\n"
               " },\n \"version\": 1\n}\n")
        << QStringList{
               "H",
               "FH Bookmarks",
               "FH Bookmarks bar",
               "FH Bar",
               "<b>/Bookmarks bar/Bar|Bookmarks bar/Bar|Bookmarks bar Bar|A & B|A & B|http://a/?x=1&y=2",
               "FH Deep",
               "<b>/Bookmarks bar/Bar/Deep|Bookmarks bar/Bar/Deep|Bookmarks bar Bar Deep|Z|Z|http://z/",
               "FF Deep",
               "FF Bar",
               "<b>/Bookmarks bar|Bookmarks bar|Bookmarks bar|Top|Top|http://top/",
               "FF Bookmarks bar",
               "FH Other bookmarks",
               "FF Other bookmarks",
               "FH Mobile bookmarks",
               "FF Mobile bookmarks",
               "FF Bookmarks",
               "F"};
    QTest::newRow("Firefox")
        << "places.sqlite" << QByteArray()
        << QStringList{"H",
                       "FH places.sqlite",
                       "FH Bookmarks Menu",
                       "<b>/Bookmarks Menu|Bookmarks Menu|Bookmarks Menu|First|First|http://first/",
                       "FH Bar",
                       "<b>/Bookmarks Menu/Bar|Bookmarks Menu/Bar|Bookmarks Menu Bar|A & B|"
                       "A & B|http://a/?x=1&y=2",
                       "FF Bar",
                       "FF Bookmarks Menu",
                       "FH Bookmarks Toolbar",
                       "<b>/Bookmarks Toolbar|Bookmarks Toolbar|Bookmarks Toolbar|Top|Top|"
                       "http://top/",
                       "FF Bookmarks Toolbar",
                       "FH Other Bookmarks",
                       "FF Other Bookmarks",
                       "FH Mobile Bookmarks",
                       "FF Mobile Bookmarks",
                       "FF places.sqlite",
                       "F"};
}

void TestSources::kinds()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, page);
    const QString path = content.isEmpty() ? MakePlaces(name, true) : Write(name, content);
    QVERIFY(!path.isEmpty());
    TSourceRun run;
    run.SetEncode(true);
    run.SetBaseDir(path);
    run.ButtonStartClick();
    page.replaceInStrings("<b>", path);
    page.replaceInStrings("<name>", name);
    QCOMPARE(run.Lines(), page);
}

void TestSources::badFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // empty: a database without Firefox's tables
    QTest::addColumn<QString>("what");

    QTest::newRow("JSON cut short") << "cut.json"
                                    << QByteArray("{\"roots\": {\"bookmark_bar\": {\"children\": [")
                                    << "at byte";
    QTest::newRow("JSON without roots") << "noroots.json" << QByteArray("{\"version\": 1, \"roots\"}")
                                        << "at byte";
    QTest::newRow("JSON roots not there")
        << "noroots2.json" << QByteArray("{\"version\": 1, \"x\": {\"roots\": {}}}") << "no \"roots\"";
    QTest::newRow("Netscape cut short")
        << "cut.html" << QByteArray("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3>A</H3>\n<DL><p>\n")
        << "cut short";
    QTest::newRow("Netscape ends in a tag")
        << "tag.html" << QByteArray("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL") << "ends inside a tag";
    QTest::newRow("XBEL not well-formed")
        << "bad.xbel" << QByteArray("<?xml version=\"1.0\"?>\n<xbel><folder><title>A</title></xbel>")
        << "line 2";
    QTest::newRow("JSON not UTF-8") << "latin1.json"
                                    << QByteArray("{\"roots\": {\"bookmark_bar\": {\"name\": \"b\xe4r\"}}}")
                                    << "Invalid encoding in string at byte";
    QTest::newRow("XBEL not UTF-8")
        << "latin1.xbel"
        << QByteArray("<?xml version=\"1.0\"?>\n<xbel><folder><title>b\xe4r</title></folder></xbel>")
        << "incorrectly encoded content in line";
    QTest::newRow("database without Firefox's tables")
        << "other.sqlite" << QByteArray() << "it is no Firefox bookmarks database";
    QTest::newRow("no kind known") << "notes.txt" << QByteArray("just text\n")
                                   << "no bookmarks file of a kind";
}

void TestSources::badFiles()
{
    // The error names the file and what is wrong; the last page stays.
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, what);
    const QString path = content.isEmpty() ? MakePlaces(name, false) : Write(name, content);
    TSourceRun run;
    run.SetBaseDir(Write("good.html", "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n</DL><p>\n"));
    run.ButtonStartClick();
    const QStringList page = run.Lines();
    run.SetBaseDir(path);
    try {
        run.ButtonStartClick();
        QFAIL("no error");
    } catch (const EPulmekError &error) {
        QVERIFY2(error.Message().startsWith(QString("The bookmarks file %1 cannot be read: ").arg(path)) &&
                     error.Message().contains(what),
                 qPrintable(error.Message()));
    }
    QCOMPARE(run.Lines(), page);
}

void TestSources::deepNesting()
{
    // 10,000 levels: read without recursion where the format allows it, a clear error otherwise.
    constexpr int Levels = 10000;
    QByteArray netscape = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
    QByteArray xbel = "<?xml version=\"1.0\"?>\n<xbel>";
    QByteArray json =
        "{\"roots\": {\"bookmark_bar\": {\"type\": \"folder\", \"name\": \"b\", \"children\": [";
    for (int i = 0; i < Levels; ++i) {
        netscape += "<DT><H3>f</H3>\n<DL><p>\n";
        xbel += "<folder><title>f</title>";
        json += "{\"type\": \"folder\", \"name\": \"f\", \"children\": [";
    }
    netscape += "<DT><A HREF=\"http://deep/\">deep</A>\n";
    xbel += "<bookmark href=\"http://deep/\"><title>deep</title></bookmark>";
    for (int i = 0; i < Levels; ++i) {
        netscape += "</DL><p>\n";
        xbel += "</folder>";
        json += "]}";
    }
    netscape += "</DL><p>\n";
    xbel += "</xbel>\n";
    json += "]}}}";
    for (const auto &[name, content] : {std::pair{"deep.html", netscape}, std::pair{"deep.xbel", xbel}}) {
        TSourceRun run;
        run.SetTemplateLines(TTemplate::FolderHeader, {});
        run.SetTemplateLines(TTemplate::FolderFooter, {});
        run.SetTemplateLines(TTemplate::UrlData, {"$title0 $url"});
        run.SetBaseDir(Write(name, content));
        run.ButtonStartClick();
        QCOMPARE(run.Lines(), QStringList({"H", "deep http://deep/", "F"}));
        QCOMPARE(run.FolderCount(), Levels + 1);
    }
    TSourceRun run;
    run.SetBaseDir(Write("deep.json", json));
    try {
        run.ButtonStartClick();
        QFAIL("no error");
    } catch (const EPulmekError &error) {
        QVERIFY2(error.Message().contains("cannot be read"), qPrintable(error.Message()));
    }
}

void TestSources::hugeTitles_data()
{
    // A folder title of 1 MiB and a bookmark title and URL of 8 MiB each, with umlauts, which
    // the readers must take whole, however they buffer.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    const QByteArray folder = QByteArray("Grüße ").repeated(1 << 17);
    const QByteArray title = QByteArray("Ärger ").repeated(1 << 20) + "end";
    const QByteArray url = "http://huge/?" + QByteArray("q=1;").repeated(1 << 21);
    QTest::newRow("Netscape") << "huge.html"
                              << "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3>" + folder +
                                     "</H3>\n<DL><p>\n<DT><A HREF=\"" + url + "\">" + title +
                                     "</A>\n</DL><p>\n</DL><p>\n";
    QTest::newRow("Chromium") << "huge.json"
                              << R"({"roots": {"bookmark_bar": {"type": "folder", "name": ")" + folder +
                                     R"(", "children": [{"type": "url", "name": ")" + title +
                                     R"(", "url": ")" + url + R"("}]}}})";
    QTest::newRow("XBEL") << "huge.xbel"
                          << "<?xml version=\"1.0\"?>\n<xbel><folder><title>" + folder +
                                 "</title><bookmark href=\"" + url + "\"><title>" + title +
                                 "</title></bookmark></folder></xbel>\n";
}

void TestSources::hugeTitles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    TSourceRun run;
    run.SetTemplateLines(TTemplate::UrlData, {"$title0|$url"});
    run.SetBaseDir(Write(name, content));
    run.ButtonStartClick();
    const QString folder = QString("Grüße ").repeated(1 << 17);
    const QString title = QString("Ärger ").repeated(1 << 20) + "end";
    const QString url = "http://huge/?" + QString("q=1;").repeated(1 << 21);
    QCOMPARE(run.Lines().size(), 7);
    QVERIFY(run.Lines().at(2) == "FH " + folder);
    QVERIFY(run.Lines().at(3) == title + '|' + url);
    QVERIFY(run.Lines().at(4) == "FF " + folder);
}

void TestSources::stopInAFile()
{
    // A run over a bookmarks file stops as a folder walk does: every folder it opened is closed.
    QByteArray content = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3>A</H3>\n<DL><p>\n";
    for (int i = 0; i < 10; ++i)
        content += "<DT><A HREF=\"u\">b</A>\n";
    content += "</DL><p>\n</DL><p>\n";
    TSourceRun run;
    run.SetTemplateLines(TTemplate::UrlData, {"$title0"});
    run.SetBaseDir(Write("stop.html", content));
    run.OnEvents = [](TSourceRun &r) {
        if (r.Events == 4)
            r.ButtonStartClick();
    };
    run.ButtonStartClick();
    QCOMPARE(run.Lines(), QStringList({"H", "FH stop.html", "FH A", "b", "b", "FF A", "FF stop.html", "F"}));
}

QTEST_GUILESS_MAIN(TestSources)
#include "TestSources.moc"
