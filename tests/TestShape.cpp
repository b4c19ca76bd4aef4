/*
 * Checks how a source's tree of bookmarks is reshaped before it becomes a page: comparing
 * addresses, merging twins, sorting and filtering. Small bookmark files are written to a temporary
 * folder and a TTestHost is pointed at them. Its Scheme fields and templates are set before Start,
 * and the finished page is compared line by line through Lines. Templates that print little more
 * than titles, tags and folder ends make the page a plain picture of the tree. NormalisedUrl and
 * ReadFilter are also called directly, apart from any run.
 */
#include <QTest>

#include "generation/filter.h"
#include "generation/shape.h"
#include "platform/error.h"
#include "testhost.h"
#include "testutil.h"

using testutil::WriteBytes;

// What a scheme's Merge, Order, FoldersFirst and Filter make of its sources' tree, on small files
// of each text format.
class TestShape : public QObject
{
    Q_OBJECT

private slots:
    void normalisedUrl_data();
    void normalisedUrl();
    void shaped_data();
    void shaped();
    void filterErrors_data();
    void filterErrors();
    void stopWhileCollecting();
    void textsKeptWhole();

private:
    // Returns the full path, ready to be used as a base. The name may include a subfolder, as
    // "Default/Bookmarks" does. Rows that use the same name overwrite the same file, which does no
    // harm as a name stands for the same content in all of them.
    QString Write(const QString &name, const QByteArray &content)
    {
        const QString path = FDir.filePath(name);
        WriteBytes(path, content);
        return path;
    }
    testutil::TTempDir FDir;
};

// The normalised form decides whether two addresses count as twins in a merge, so these rows set
// out which differences are ignored and which keep bookmarks apart.
void TestShape::normalisedUrl_data()
{
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("normalised");
    // Three changes at once: scheme and host go to lower case, 443 goes as the default port of
    // https, and the slash goes because nothing else is in the path.
    QTest::newRow("scheme and host in lower case, default port and empty path's slash dropped")
        << "HTTPS://Example.ORG:443/"
        << "https://example.org";
    // Only a path that is a lone slash is dropped; a longer one keeps its capitals and its closing
    // slash.
    QTest::newRow("a path stays as written") << "http://example.org:80/Path/"
                                             << "http://example.org/Path/";
    QTest::newRow("another port stays") << "http://example.org:8080"
                                        << "http://example.org:8080";
    // Lower case applies to the host alone, so the user name in front of the @ keeps its capital,
    // as do query and fragment.
    QTest::newRow("user, query and fragment stay") << "http://User@Example.org/a?B=1#C"
                                                   << "http://User@example.org/a?B=1#C";
    QTest::newRow("the slash before a query") << "http://a.org/?q"
                                              << "http://a.org?q";
    // The address has colons of its own, so the port must be looked for behind the closing
    // bracket.
    QTest::newRow("an IPv6 host") << "http://[::1]:80/"
                                  << "http://[::1]";
    QTest::newRow("ftp's port") << "ftp://a.org:21/x"
                                << "ftp://a.org/x";
    // A colon with no number after it means the default port and is dropped like a written one.
    QTest::newRow("an empty port") << "http://a.org:/"
                                   << "http://a.org";
    // There is no host without "//", so only the scheme is lowered and the capitals in the mail
    // address stay.
    QTest::newRow("no authority") << "MAILTO:Someone@Example.org"
                                  << "mailto:Someone@Example.org";
    // Text without a scheme comes back unchanged, even its capital and its closing slash.
    QTest::newRow("no scheme") << "Example.org/"
                               << "Example.org/";
}

void TestShape::normalisedUrl()
{
    QFETCH(QString, url);
    QFETCH(QString, normalised);
    QCOMPARE(NormalisedUrl(url), normalised);
}

namespace {

// A Netscape export: a toolbar, a folder of two with tags and times, an empty folder, one at the top.
const QByteArray Netscape =
    "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Export</TITLE>\n<H1>Export</H1>\n<DL><p>\n"
    "<DT><H3 PERSONAL_TOOLBAR_FOLDER=\"true\">Bookmarks Toolbar</H3>\n<DL><p>\n"
    "<DT><A HREF=\"https://news.example/\" ADD_DATE=\"1704067200\" TAGS=\"daily\">News</A>\n"
    "</DL><p>\n"
    "<DT><H3>Recipes</H3>\n<DL><p>\n"
    "<DT><A HREF=\"https://b.example/soup\" ADD_DATE=\"1700000000\" TAGS=\"soup,winter\">"
    "Soup</A>\n"
    "<DT><A HREF=\"https://a.example/cake\" ADD_DATE=\"1710000000\" TAGS=\"cake\">"
    "Apple cake</A>\n"
    "</DL><p>\n"
    "<DT><H3>Empty</H3>\n<DL><p>\n</DL><p>\n"
    "<DT><A HREF=\"https://top.example/\" ADD_DATE=\"1600000000\">Top</A>\n"
    "</DL><p>\n";

// A Chromium profile's file with twins of the export's: its bar, and a folder of the same title in
// other capitals.
const QByteArray Chromium =
    "{\"roots\": {\"bookmark_bar\": {\"name\": \"Bookmarks bar\", \"type\": \"folder\", \"children\": [\n"
    "  {\"name\": \"News again\", \"type\": \"url\", \"url\": \"HTTPS://NEWS.example:443\","
    "   \"date_added\": \"13000000000000000\"},\n"
    "  {\"name\": \"Mail\", \"type\": \"url\", \"url\": \"https://mail.example/\"}]},\n"
    " \"other\": {\"name\": \"Other bookmarks\", \"type\": \"folder\", \"children\": [\n"
    "  {\"name\": \"recipes\", \"type\": \"folder\", \"children\": [\n"
    "   {\"name\": \"Cake\", \"type\": \"url\", \"url\": \"https://a.example/cake\"},\n"
    "   {\"name\": \"Bread\", \"type\": \"url\", \"url\": \"https://c.example/bread\"}]}]}},\n"
    " \"version\": 1}\n";

// An XBEL file whose one folder holds twins only.
const QByteArray Xbel = "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\"><title>Kept</title>\n"
                        "<folder><title>Twins</title>"
                        "<bookmark href=\"https://top.example\"><title>Top too</title></bookmark></folder>\n"
                        "<bookmark href=\"https://x.example/\"><title>X</title></bookmark>\n</xbel>\n";

} // namespace

void TestShape::shaped_data()
{
    // One to three names in the order in which they are read. That order matters for a merge,
    // where the first source gives the page its title and the first twin met is the one kept.
    QTest::addColumn<QStringList>("files"); // of "export.html", "Default/Bookmarks", "kept.xbel"
    QTest::addColumn<bool>("merge");
    QTest::addColumn<QString>("order");
    QTest::addColumn<bool>("foldersFirst");
    QTest::addColumn<QString>("filter");
    // The expected page: FH with a title opens a folder, FF closes it, and other lines are
    // bookmarks. The outermost pair is the source itself.
    QTest::addColumn<QStringList>("page");

    const QStringList one{"export.html"};
    // The baseline for the rows below. The folders-first flag is on but moves nothing, as the
    // file's own order already has its folders ahead of Top.
    QTest::newRow("kept: as the file has it") << one << false << "kept" << true << ""
                                              << QStringList{"FH Export",
                                                             "FH Bookmarks Toolbar",
                                                             "News|daily",
                                                             "FF",
                                                             "FH Recipes",
                                                             "Soup|soup,winter",
                                                             "Apple cake|cake",
                                                             "FF",
                                                             "FH Empty",
                                                             "FF",
                                                             "Top|",
                                                             "FF"};
    // Sorting works within each folder: Empty comes before Recipes, and Apple cake before Soup
    // inside Recipes.
    QTest::newRow("by name, folders first")
        << one << false << "name" << true << ""
        << QStringList{"FH Export",  "FH Bookmarks Toolbar", "News|daily",       "FF", "FH Empty", "FF",
                       "FH Recipes", "Apple cake|cake",      "Soup|soup,winter", "FF", "Top|",     "FF"};
    // With the flag off Top goes ahead of its sibling folders; bookmarks and folders are still two
    // groups and are not mixed by name.
    QTest::newRow("by name, folders last")
        << one << false << "name" << false << ""
        << QStringList{"FH Export", "Top|", "FH Bookmarks Toolbar", "News|daily",      "FF",
                       "FH Empty",  "FF",   "FH Recipes",           "Apple cake|cake", "Soup|soup,winter",
                       "FF",        "FF"};
    // Apple cake, at 1710000000, comes before Soup, at 1700000000. The folders carry no times and
    // stay in the file's order, with Recipes before Empty.
    QTest::newRow("newest first") << one << false << "added" << false << ""
                                  << QStringList{"FH Export",
                                                 "Top|",
                                                 "FH Bookmarks Toolbar",
                                                 "News|daily",
                                                 "FF",
                                                 "FH Recipes",
                                                 "Apple cake|cake",
                                                 "Soup|soup,winter",
                                                 "FF",
                                                 "FH Empty",
                                                 "FF",
                                                 "FF"};
    // Soup stands first in the file, but a.example sorts before b.example, so Apple cake leads.
    // The folders, having no address, go by title.
    QTest::newRow("by host")
        << one << false << "url" << true << ""
        << QStringList{"FH Export",  "FH Bookmarks Toolbar", "News|daily",       "FF", "FH Empty", "FF",
                       "FH Recipes", "Apple cake|cake",      "Soup|soup,winter", "FF", "Top|",     "FF"};
    // Tags match whatever their case. The toolbar folder loses its only bookmark and is left out,
    // whereas Empty had nothing to lose and stays.
    QTest::newRow("a tag; folders it empties go, an empty one stays")
        << one << false << "kept" << true << "tag:WINTER"
        << QStringList{"FH Export", "FH Recipes", "Soup|soup,winter", "FF", "FH Empty", "FF", "FF"};
    // The minus reverses the term, so everything outside a folder whose title begins with "rec" is
    // kept, again whatever the case. Recipes itself goes along with its contents.
    QTest::newRow("a folder and below, turned round")
        << one << false << "kept" << true << "-folder:rec*"
        << QStringList{"FH Export", "FH Bookmarks Toolbar", "News|daily", "FF", "FH Empty", "FF", "Top|",
                       "FF"};
    // Terms side by side must all hold. News fails on its host; Soup, of November 2023, and Top,
    // of 2020, pass by date; Apple cake is too new but passes by its word.
    QTest::newRow("hosts, OR, times")
        << one << false << "kept" << true << "host:*.example -host:news.* (added<2024-01-01 OR cake)"
        << QStringList{
               "FH Export", "FH Recipes", "Soup|soup,winter", "Apple cake|cake", "FF", "FH Empty", "FF",
               "Top|",      "FF"};
    // News has the time 1704067200, which is midnight UTC at the start of 2024-01-01, so the first
    // second of the day must count as part of it.
    QTest::newRow("a day") << one << false << "kept" << true << "added=2024-01-01"
                           << QStringList{
                                  "FH Export", "FH Bookmarks Toolbar", "News|daily", "FF", "FH Empty", "FF",
                                  "FF"};

    const QStringList three{"export.html", "Default/Bookmarks", "kept.xbel"};
    // Toolbars are one whatever their titles; "recipes" is "Recipes"; the first met is kept, with
    // its twins' tags and earliest time; XBEL's folder of twins goes.
    // Toolbars are one whatever their titles; the first met is kept, with its twins' tags and
    // earliest time; XBEL's folder of twins goes. Chromium's "recipes" is below its "Other
    // bookmarks", another path than the export's "Recipes".
    QTest::newRow("merged") << three << true << "kept" << true << ""
                            << QStringList{"FH Export",
                                           "FH Bookmarks Toolbar",
                                           "News|daily|2012-12-14T23:06:40Z|Export, Default",
                                           "Mail|||Default",
                                           "FF",
                                           "FH Recipes",
                                           "Soup|soup,winter|2023-11-14T22:13:20Z|Export",
                                           "Apple cake|cake|2024-03-09T16:00:00Z|Export, Default",
                                           "FF",
                                           "FH Empty",
                                           "FF",
                                           "Top||2020-09-13T12:26:40Z|Export, Kept",
                                           "FH Other bookmarks",
                                           "FH recipes",
                                           "Bread|||Default",
                                           "FF",
                                           "FF",
                                           "X|||Kept",
                                           "FF"};
    // Top and Top too have the same normalised address, but without a merge both stay, each under
    // its own source's title and naming only that source. X fails the filter.
    QTest::newRow("not merged: each source whole")
        << QStringList{"export.html", "kept.xbel"} << false << "kept" << true << "host:top.example"
        << QStringList{"FH Export", "FH Empty", "FF",       "Top||2020-09-13T12:26:40Z|Export",
                       "FF",        "FH Kept",  "FH Twins", "Top too|||Kept",
                       "FF",        "FF"};
    // Chromium's Cake has no tag of its own. It passes only because the merge has already given it
    // the export's tag, so filtering has to come after merging.
    QTest::newRow("merged, filtered by a twin's tag: the first met is kept")
        << QStringList{"Default/Bookmarks", "export.html"} << true << "kept" << true << "tag:cake"
        << QStringList{"FH Default", "FH Other bookmarks",
                       "FH recipes", "Cake|cake|2024-03-09T16:00:00Z|Default, Export",
                       "FF",         "FF",
                       "FH Empty",   "FF",
                       "FF"};
    // The toolbar bears the title of the source read first and is sorted by it, so Bookmarks bar
    // leads here. Recipes holds only Soup, since its cake was taken in by the Cake met earlier.
    QTest::newRow("merged and by name")
        << QStringList{"Default/Bookmarks", "export.html"} << true << "name" << true << ""
        << QStringList{"FH Default",
                       "FH Bookmarks bar",
                       "Mail|||Default",
                       "News again|daily|2012-12-14T23:06:40Z|Default, Export",
                       "FF",
                       "FH Empty",
                       "FF",
                       "FH Other bookmarks",
                       "FH recipes",
                       "Bread|||Default",
                       "Cake|cake|2024-03-09T16:00:00Z|Default, Export",
                       "FF",
                       "FF",
                       "FH Recipes",
                       "Soup|soup,winter|2023-11-14T22:13:20Z|Export",
                       "FF",
                       "Top||2020-09-13T12:26:40Z|Export",
                       "FF"};
}

void TestShape::shaped()
{
    QFETCH(QStringList, files);
    QFETCH(bool, merge);
    QFETCH(QString, order);
    QFETCH(bool, foldersFirst);
    QFETCH(QString, filter);
    QFETCH(QStringList, page);
    const QMap<QString, QByteArray> contents{
        {"export.html", Netscape}, {"Default/Bookmarks", Chromium}, {"kept.xbel", Xbel}};
    // Filled in the order of the row; the first entry becomes the base and the others follow as
    // further bases.
    QStringList bases;
    for (const QString &file : files)
        bases.append(Write(file, contents.value(file)));
    // With a merge, ${sources} and ${added} show what the twins gave.
    TTestHost run(merge || files.size() > 1 ? "${title}|${tags}|${added}|${sources}" : "${title}|${tags}");
    // The page's header and footer are emptied so that the lines compared come from the tree
    // alone.
    run.SetTemplateLines(TTemplate::Header, {});
    run.SetTemplateLines(TTemplate::Footer, {});
    // Gives the end of a folder a line of its own; without it the page could not show whether a
    // bookmark is inside a folder or after it.
    run.SetTemplateLines(TTemplate::FolderFooter, {"FF"});
    run.SetBaseDir(bases.first());
    run.SetMoreBases(bases.mid(1));
    // The host's scheme fields have to be set before Start, which produces the whole page.
    run.Scheme.Merge = merge;
    run.Scheme.Order = PageOrderNamed(order).value();
    run.Scheme.FoldersFirst = foldersFirst;
    run.Scheme.Filter = filter;
    run.Start();
    QCOMPARE(run.Lines(), page);
}

// The messages give a position counted from 1 and quote the filter from there on. In "a tag:" the
// key begins at character 3.
void TestShape::filterErrors_data()
{
    QTest::addColumn<QString>("filter");
    QTest::addColumn<QString>("message");
    QTest::newRow("a key without a value") << "a tag:"
                                           << "at character 3 (\"tag:\"): tag: needs a value";
    // There is no character left to point at, so the message speaks of the end of the filter.
    QTest::newRow("OR without a term after it") << "a OR"
                                                << "at its end: a term is missing";
    QTest::newRow("OR first") << "OR a"
                              << "at character 1 (\"OR a\"): a term is missing";
    // The position is that of the parenthesis left open, not the end of the text where its absence
    // is noticed.
    QTest::newRow("an open parenthesis") << "(a b"
                                         << "at character 1 (\"(a b\"): a '(' without its ')'";
    QTest::newRow("a close parenthesis") << "a)"
                                         << "at character 2 (\")\"): a ')' without its '('";
    QTest::newRow("an open quote") << "title \"x y"
                                   << "at character 7 (\"\"x y\"): a quote without its end";
    // A minus must stand directly before its term; followed by a blank it has nothing to turn
    // round.
    QTest::newRow("a minus alone") << "a - b"
                                   << "at character 3 (\"- b\"): a term is missing after '-'";
    // The key and its operator take up 7 characters, so the date begins at 8. It has the right
    // form, but February has no 30th day, so the calendar is checked too.
    QTest::newRow("a date that is none") << "added>=2024-02-30"
                                         << "at character 8 (\"2024-02-30\"): a date YYYY-MM-DD is expected";
    // Twice the permitted depth. With a limit, a long run of parentheses ends in this message and
    // not in ever deeper nesting.
    QTest::newRow("too deep") << QString(200, u'(') + "a" + QString(200, u')') << "nested more than 100 deep";
    // Each minus counts as a level like a parenthesis does, so 200 of them meet the same limit.
    QTest::newRow("many minus signs") << QString(200, u'-') + "a"
                                      << "nested more than 100 deep";
}

void TestShape::filterErrors()
{
    QFETCH(QString, filter);
    QFETCH(QString, message);
    try {
        // Has to throw; reaching the next line fails the row.
        ReadFilter(filter);
        QFAIL("no error");
    } catch (const EPulmekError &error) {
        // The row's text is only a part of the message, so the common opening is checked
        // separately. The whole message is printed if either check fails.
        QVERIFY2(error.Message().startsWith("The filter cannot be read ") &&
                     error.Message().contains(message),
                 qPrintable(error.Message()));
    }
    // Given to a run, nothing is read and the last page stays.
    TTestHost run;
    run.SetBaseDir(Write("export.html", Netscape));
    // A good run comes first, so that there is a page which the failing run could spoil.
    run.Start();
    const QStringList page = run.Lines();
    run.SetBaseDir(FDir.filePath("nowhere"));
    run.Scheme.Filter = filter;
    // The error must leave Start as an exception, and the comparison after it shows that the
    // earlier page was not cleared on the way.
    QVERIFY_THROWS_EXCEPTION(EPulmekError, run.Start());
    QCOMPARE(run.Lines(), page);
}

void TestShape::stopWhileCollecting()
{
    // A stop while the tree is still being read ends the run before its page has a block.
    QByteArray many = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n";
    // The addresses are numbered so that no two bookmarks are alike, and there are enough of them
    // for the stop to come well before the end.
    for (int i = 0; i < 5000; ++i)
        many += "<DT><A HREF=\"https://e.example/" + QByteArray::number(i) + "\">E</A>\n";
    many += "</DL><p>\n";
    TTestHost run;
    run.SetBaseDir(Write("many.html", many));
    // Sorting needs the whole tree before the first line can be written, which puts the stop into
    // the collecting phase.
    run.Scheme.Order = TPageOrder::Name;
    run.Generator.SetWalkAhead(false);
    // Asks for the stop as soon as the run first lets events through.
    run.OnEvents = [](TTestHost &host) { host.Stop(); };
    run.Start();
    QVERIFY(run.Stopped());
    // A count below 5000 shows that reading itself was broken off and not merely the writing that
    // follows it.
    QVERIFY(run.BookmarkCount() < 5000);
}

void TestShape::textsKeptWhole()
{
    // What the shaped tree keeps comes back as it was read: texts beyond Latin-1, one long enough
    // to be kept by its string, times, a folder's note.
    const QString wide = QString::fromUtf8("\u65e5\u672c\u8a9e \u00fc \U0001F600");
    const QString latin = QString::fromUtf8("Gr\u00fc\u00dfe");
    // At 70000 characters the length does not fit in 16 bits, whose limit is 65535.
    const QString longTitle = QString("x").repeated(70000);
    QByteArray file =
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<META HTTP-EQUIV=\"Content-Type\" "
        "CONTENT=\"text/html; charset=UTF-8\">\n<DL><p>\n<DT><H3>F</H3>\n<DD>folder note\n<DL><p>\n";
    // The length of the title serves as both address and time, so the three differ and the
    // expected values can be worked out from the titles. The wide title has 8 UTF-16 units,
    // because the last character takes two, and the Latin one has 5.
    for (const QString &title : {wide, latin, longTitle})
        file += "<DT><A HREF=\"http://h/" + QByteArray::number(title.size()) + "\" ADD_DATE=\"" +
                QByteArray::number(title.size()) + "\">" + title.toUtf8() + "</A>\n";
    file += "</DL><p>\n</DL><p>\n";
    TTestHost run("${title}|${added|unix}");
    run.SetTemplateLines(TTemplate::Header, {});
    run.SetTemplateLines(TTemplate::Footer, {});
    run.SetTemplateLines(TTemplate::FolderHeader, {"FH ${title}|${note}"});
    run.SetTemplateLines(TTemplate::FolderFooter, {});
    run.SetBaseDir(Write("texts.html", file));
    // Newest first puts the times in the order 70000, 8, 5, so the long title, last in the file,
    // comes first on the page.
    run.Scheme.Order = TPageOrder::Added;
    run.Start();
    // The file has no title of its own, so the outermost folder is called Bookmarks and its note
    // is empty. The times come back as the same seconds that were written.
    QCOMPARE(run.Lines(), QStringList({"FH Bookmarks|", "FH F|folder note", longTitle + "|70000",
                                       wide + "|" + QString::number(wide.size()),
                                       latin + "|" + QString::number(latin.size())}));
}

// No widgets are used, so a core application is enough and the tests run without a display.
QTEST_GUILESS_MAIN(TestShape)
#include "TestShape.moc"
