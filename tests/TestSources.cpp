/*
 * The tests write bookmark files and browser databases of many kinds into a temporary folder, run
 * the page generator over them and compare the lines of the page, or the error, with what is
 * expected. The functions at the top build one small tree in several formats, TPlaces plays a
 * browser that keeps its database open, and TSourceRun supplies templates that show paths and
 * titles. A test sets templates and base before Start and reads Lines and the counts after it.
 * DatabaseSnapshotHook is shared by the whole program, so a test that sets it must clear it again
 * before its locals go.
 */
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringEncoder>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "generation/readahead.h"

#include "platform/error.h"
#include "platform/text.h"
#include "sources/bookmarkfile.h"
#include "sources/snapshot.h"
#include "sources/source.h"
#include "testhost.h"
#include "testutil.h"

using testutil::WriteBytes;

using TFiles = QMap<QString, QByteArray>;

// The same little tree in the three text formats.
QByteArray NetscapeTree()
{
    // The tree holds one case of several things a reader must cope with: an address in double and
    // one in single quotes, a named and a numeric character reference, a description, a rule, a
    // folder with nothing in it and an anchor without HREF. kinds() compares it with the same list
    // of lines as the XBEL tree, so a change here needs the same change there and in the script of
    // SafariTree.
    return QByteArray("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n"
                      "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n"
                      "<TITLE>Bookmarks</TITLE>\n<H1>Bookmarks</H1>\n<DL><p>\n"
                      "    <DT><H3 ADD_DATE=\"1\">Bar</H3>\n    <DL><p>\n"
                      "        <DT><A HREF=\"http://a/?x=1&amp;y=2\" ADD_DATE=\"2\">A &#38; B</A>\n"
                      "        <DD>a description, passed over\n"
                      "        <DT><H3>Deep</H3>\n        <DL><p>\n"
                      "            <DT><A HREF='http://z/'>Z</A>\n        </DL><p>\n"
                      "    </DL><p>\n    <HR>\n    <DT><A HREF=\"http://top/\">Top</A>\n"
                      "    <DT><H3>Empty</H3>\n    <DL><p>\n    </DL><p>\n"
                      "    <DT><A>No link</A>\n</DL><p>\n");
}
QByteArray XbelTree()
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<!DOCTYPE xbel>\n<xbel version=\"1.0\">\n  <title>My bookmarks</title>\n"
                      "  <folder folded=\"no\"><title>Bar</title>\n"
                      "    <bookmark href=\"http://a/?x=1&amp;y=2\"><title>A &amp; B</title>"
                      "<desc>d</desc></bookmark>\n"
                      "    <folder><title>Deep</title><bookmark href=\"http://z/\"><title>Z</title>"
                      "</bookmark></folder>\n  </folder>\n  <separator/>\n"
                      "  <bookmark href=\"http://top/\"><title>Top</title></bookmark>\n"
                      "  <folder><title>Empty</title></folder>\n"
                      "  <bookmark><title>No link</title></bookmark>\n</xbel>\n");
}
// A binary property list of lists nested levels deep below its root, the deepest holding a
// bookmark "deep" of http://deep/, as Safari would write it.
QByteArray BinaryPlistNest(int levels)
{
    // An object's position in this list is the number by which others refer to it, so the order of
    // the appends below must agree with the numbers passed to ref().
    QList<QByteArray> objects;
    // A string under 15 characters carries its length in the low half of the marker byte, so
    // "deep" starts with 0x54. From 15 on the marker is 0x5F and the length follows as a two-byte
    // integer, announced by 0x11: "WebBookmarkType" has exactly 15 characters and so gets 5F 11 00
    // 0F.
    const auto ascii = [](const QByteArray &text) {
        return text.size() < 15 ? char(0x50 | text.size()) + text
                                : "\x5F\x11" + QByteArray(1, char(text.size() >> 8)) +
                                      QByteArray(1, char(text.size() & 0xFF)) + text;
    };
    // The keys and values every list shares: 0 WebBookmarkType, 1 WebBookmarkTypeList, 2 Title,
    // 3 "f", 4 Children, 5 WebBookmarkTypeLeaf, 6 URLString, 7 "http://deep/", 8 URIDictionary,
    // 9 title, 10 "deep", 11 the leaf's title dictionary, 12 the leaf.
    for (const char *text :
         {"WebBookmarkType", "WebBookmarkTypeList", "Title", "f", "Children", "WebBookmarkTypeLeaf",
          "URLString", "http://deep/", "URIDictionary", "title", "deep"})
        objects.append(ascii(text));
    // References are four bytes, highest first, so 12 becomes 00 00 00 0C. Two bytes would not do:
    // at 40000 levels there are 13 shared objects and 2 * 40001 for the lists, 80015 in all, which
    // is more than 65535.
    const auto ref = [](quint32 n) {
        return QByteArray(1, char(n >> 24)) + char((n >> 16) & 0xFF) + char((n >> 8) & 0xFF) + char(n & 0xFF);
    };
    // Object 11, a dictionary of one pair: the reference to the key comes first, then the one to
    // its value.
    objects.append("\xD1" + ref(9) + ref(10));
    // Object 12, a dictionary of three pairs. The three keys stand together and the three values
    // follow in the same order, so 0 goes with 5, 6 with 7 and 8 with 11.
    objects.append("\xD3" + ref(0) + ref(6) + ref(8) + ref(5) + ref(7) + ref(11));
    // Then for each level from the deepest up a list's array and its dictionary; the root last.
    quint32 inner = 12;
    // The condition is <=, so there is one list more than levels: the last one made is the root.
    // For levels = 1 the first turn appends array 13 and dictionary 14 around the leaf, the second
    // array 15 and dictionary 16 around 14, and inner ends as 16, the number the trailer names as
    // the root.
    for (int level = 0; level <= levels; ++level) {
        objects.append("\xA1" + ref(inner));
        // Taken straight after the append, since the dictionary appended next must refer to this
        // array and not to itself.
        const quint32 array = quint32(objects.size() - 1);
        objects.append("\xD3" + ref(0) + ref(2) + ref(4) + ref(1) + ref(3) + ref(array));
        inner = quint32(objects.size() - 1);
    }
    // Offsets count from the start of the file, this signature included, so the first object is at
    // 8.
    QByteArray file = "bplist00";
    QByteArray table;
    // The offset is noted before the object is added, so each table entry points at its object's
    // marker byte. Table and objects grow side by side, and the table is joined on only when all
    // offsets are known.
    for (const QByteArray &object : objects) {
        const quint64 offset = quint64(file.size());
        // Eight bytes for every offset, highest first. The width must agree with the size given in
        // the trailer.
        for (int shift = 56; shift >= 0; shift -= 8)
            table += char((offset >> shift) & 0xFF);
        file += object;
    }
    const quint64 tableAt = quint64(file.size());
    file += table;
    // The trailer is 32 bytes long and read from the end of the file: six zero bytes, the size of
    // an offset (8), the size of a reference (4), then three numbers of eight bytes each.
    QByteArray trailer(6, '\0');
    trailer += '\x08';
    trailer += '\x04';
    // The order is fixed by the format: how many objects there are, which of them is the root, and
    // where the offset table starts.
    for (const quint64 value : {quint64(objects.size()), quint64(inner), tableAt})
        for (int shift = 56; shift >= 0; shift -= 8)
            trailer += char((value >> shift) & 0xFF);
    return file + trailer;
}

// The little tree as Safari keeps it, made by Python's plistlib: binary, as Safari writes it, or XML.
QByteArray SafariTree(bool binary)
{
    // The folder "Empty" is made without any Children key, while the menu and the reading list
    // have an empty array. The expected page shows "Empty", a folder of the user's own, and leaves
    // the other two out, so the difference in who owns a folder matters here and not only its
    // emptiness.
    const QString script =
        "import plistlib, sys\n"
        "def leaf(title, url=None):\n"
        "    d = {'WebBookmarkType': 'WebBookmarkTypeLeaf', 'URIDictionary': {'title': title}}\n"
        "    if url is not None: d['URLString'] = url\n"
        "    return d\n"
        "def lst(title, children=None):\n"
        "    d = {'WebBookmarkType': 'WebBookmarkTypeList', 'Title': title}\n"
        "    if children is not None: d['Children'] = children\n"
        "    return d\n"
        "bar = lst('BookmarksBar', [lst('Bar', [leaf('A & B', 'http://a/?x=1&y=2'), lst('Deep', [leaf('Z', "
        "'http://z/')])]), leaf('Top', 'http://top/'), lst('Empty'), leaf('No link')])\n"
        "proxy = {'WebBookmarkType': 'WebBookmarkTypeProxy', 'Title': 'History'}\n"
        "root = lst('', [proxy, bar, lst('BookmarksMenu', []), lst('com.apple.ReadingList', [])])\n"
        "sys.stdout.buffer.write(plistlib.dumps(root, fmt=plistlib.FMT_BINARY if sys.argv[1] == 'b' else "
        "plistlib.FMT_XML))\n";
    // Started by posix_spawn, not fork: ThreadSanitizer cannot follow a fork of a program with
    // threads, and this runs under it in CI.
    int pipe[2];
    // Both ends close by themselves when a program is started, so Python does not inherit them.
    // The copy on its standard output, made by the file action below, does not carry the flag and
    // stays open.
    if (::pipe2(pipe, O_CLOEXEC) != 0)
        return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipe[1], STDOUT_FILENO);
    // Kept in a variable of its own because argv points into its bytes: they must live until
    // posix_spawnp has returned.
    const QByteArray code = script.toUtf8();
    // argv wants pointers to characters that are not const, which string literals are not, hence
    // the small arrays. The last holds a single letter that the script reads as sys.argv[1]: b for
    // the binary form, x for XML.
    char python[] = "python3", dashC[] = "-c", which[] = {binary ? 'b' : 'x', '\0'};
    char *argv[] = {python, dashC, const_cast<char *>(code.constData()), which, nullptr};
    pid_t pid = 0;
    // The result is zero when the child was started and an error number otherwise. The read loop
    // and waitpid below both depend on it, because without a child there is nothing to read and no
    // pid to wait for.
    const int spawned = posix_spawnp(&pid, "python3", &actions, nullptr, argv, environ);
    // The file actions are needed only for the start itself. The parent's write end is closed
    // next, before the loop: while it stayed open, read would not report the end of the output and
    // the loop would wait without end.
    posix_spawn_file_actions_destroy(&actions);
    ::close(pipe[1]);
    QByteArray out;
    char buffer[4096];
    // read gives zero once the child has closed its end, which ends the loop. A positive count is
    // appended, a call interrupted by a signal is repeated, and any other error ends the reading
    // with what has come so far.
    for (ssize_t n; spawned == 0 && (n = ::read(pipe[0], buffer, sizeof buffer)) != 0;)
        if (n > 0)
            out.append(buffer, n);
        else if (errno != EINTR)
            break;
    ::close(pipe[0]);
    int status = 0;
    // Collected after the output has been read to its end, so that a child blocked on a full pipe
    // cannot keep this waiting, and so that no finished process is left behind.
    if (spawned == 0)
        ::waitpid(pid, &status, 0);
    return out;
}

// A smaller tree than the others, without the empty folder and the bookmark lacking an address. In
// JSON the "&" stands as it is. The text of the "synced" root is searched for by kinds_data() to
// make Falkon's file, and a replace that finds nothing changes nothing, so its wording must stay
// the same in both places.
QByteArray ChromiumTree()
{
    return QByteArray(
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
        " },\n \"version\": 1\n}\n");
}

// A run over a bookmarks file with small templates that show a bookmark's paths and titles.
class TSourceRun : public TTestHost
{
public:
    TSourceRun() : TTestHost(QStringLiteral("$path0|$path1|$path2|$title0|$title1|$url")) {}
    // Read on the run's own thread instead of ahead, where a test's hook must run on this one.
    void SetInline() { Generator.SetWalkAhead(false); }
};

// A Firefox database as the browser keeps it while it runs: in write-ahead-log mode, the writer's
// connection open (its last close would fold the log into the database), automatic checkpoints
// off, so that what is committed may stand in the log only.
class TPlaces
{
public:
    // The path is also the name of the Qt connection. Two of these objects on one path at the same
    // time would therefore share a name, and the second addDatabase would replace the first
    // connection.
    explicit TPlaces(const QString &path) : FName(path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", FName);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        // The page size has to come before the switch to write-ahead logging, since SQLite does
        // not change it once a database is in that mode. firefoxDamaged() counts on pages of 4096
        // bytes when it looks for one by its number.
        Exec("PRAGMA page_size = 4096");
        Exec("PRAGMA journal_mode = WAL");
        Exec("PRAGMA wal_autocheckpoint = 0");
        // The INSERT statements of the schema are run here too, unlike in MakePlaces().
        // AddBookmarks() puts its rows below folder 2, which it does not make itself.
        for (const QString &statement : testutil::FirefoxPlacesSchema())
            Exec(statement);
    }
    // Removing the connection closes the database. Tests put the object in a block of its own
    // where the file must be complete and at rest before a run reads it, and keep it alive where
    // bookmarks are to stand in the log only.
    ~TPlaces() { QSqlDatabase::removeDatabase(FName); }
    // With false the connection is handed back as it is and not opened anew. Callers should let go
    // of the copy soon: one still alive when the destructor runs would keep the connection in use.
    QSqlDatabase Db() const { return QSqlDatabase::database(FName, false); }
    // A statement that fails marks the test as failed and leaves only this function. The caller
    // goes on, so later failures in the same test may just follow from the first one reported.
    void Exec(const QString &statement)
    {
        QSqlQuery q(Db());
        QVERIFY2(q.exec(statement), qPrintable(statement + ": " + q.lastError().text()));
    }
    // count bookmarks more in the menu, in one transaction.
    void AddBookmarks(int count, const QString &title = "b")
    {
        QSqlDatabase db = Db();
        // With one transaction for all rows the whole batch becomes visible to a reader at once.
        // Committed one by one, thousands of rows would be slow to add, and a copy could see part
        // of a batch.
        QVERIFY(db.transaction());
        QSqlQuery q(db);
        for (int i = 0; i < count; ++i) {
            const int id = FNext++;
            QVERIFY(q.exec(QString("INSERT INTO moz_places (id, url) VALUES (%1, 'http://e/%1')").arg(id)));
            // Type 1 is a bookmark and parent 2 the menu. The title is put into the statement as
            // it stands, so it must not hold a single quote.
            QVERIFY(q.exec(QString("INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) "
                                   "VALUES (%1, 1, %1, 2, %1, '%2', 'g%1')")
                               .arg(id)
                               .arg(title)));
        }
        QVERIFY(db.commit());
    }
    // RESTART copies the whole log into the database and makes the next write begin the log from
    // its start again. firefoxSnapshot() needs just that: a log whose old content is overwritten
    // while the database is being copied.
    void Checkpoint() { Exec("PRAGMA wal_checkpoint(RESTART)"); }

private:
    QString FName;
    int FNext = 100;
};

// Qt Test runs initTestCase() first and then the private slots in the order they are declared. A
// slot named with _data fills the table for the one of the same name, which is then run once for
// each row. All tests share FDir, so each takes file or folder names of its own there.
class TestSources : public QObject
{
    Q_OBJECT

private slots:
    // Set before the first run, so that temporary files made by way of TMPDIR land in FTemp. The
    // input files are in FDir instead, which is why Leftovers() can be compared with an empty
    // list.
    void initTestCase() { qputenv("TMPDIR", QFile::encodeName(FTemp.path())); }
    void kinds_data();
    void kinds();
    void oneFolder_data();
    void oneFolder();
    void badFiles_data();
    void badFiles();
    void cutExport();
    void deepNesting_data();
    void deepNesting();
    void hugeTitles_data();
    void hugeTitles();
    void stopInAFile();
    void baseTitlesAndRoots_data();
    void baseTitlesAndRoots();
    void profileTitles_data();
    void profileTitles();
    void netscapeAsExported_data();
    void netscapeAsExported();
    void xbelAsWritten_data();
    void xbelAsWritten();
    void nulReplaced_data();
    void nulReplaced();
    void linearTime_data();
    void linearTime();
    void sizeCheckedBeforeReading();
    void firefoxSnapshot_data();
    void firefoxSnapshot();
    void firefoxEmptyLog();
    void firefoxDamaged_data();
    void firefoxDamaged();
    void firefoxValuesOfAnyType();
    void firefoxSchemas_data();
    void firefoxSchemas();
    void firefoxRollbackJournal_data();
    void firefoxRollbackJournal();
    void firefoxFailures_data();
    void firefoxFailures();
    void firefoxInAFolderNotUtf8();
    void firefoxStoppedLeavesNoCopy();
    void severalSources_data();
    void severalSources();
    void details_data();
    void details();

private:
    QString Write(const QString &name, const QByteArray &content);
    // The lines of a page made from a bookmarks file, within the base's header and footer.
    QStringList BookmarkLines(const QString &name, const QByteArray &content);
    // Reading path fails with an error that names it and holds what; the last page stays.
    void FailsKeepingPage(const QString &path, const QString &what);
    // The copies of browser databases left in the temporary folder.
    QStringList Leftovers() const
    {
        return QDir(FTemp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries);
    }

    // Without the tables the database holds one unrelated table, for the case that it is no
    // Firefox database. The result is empty when the database cannot be opened.
    QString MakePlaces(const QString &name, bool withTables);
    testutil::TTempDir FDir;
    QTemporaryDir FTemp; // the temporary folder the program is given
};

// Names may hold folders, such as cut/whole.html. None are made here, so WriteBytes is relied on
// to make those that are missing.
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
    QDir().mkpath(QFileInfo(path).absolutePath());
    {
        // The inner block ends the life of the connection object and the query before
        // removeDatabase() is called below, since Qt complains about a connection that is still in
        // use when it is removed. The name is free again after that, and firefoxValuesOfAnyType()
        // opens a new connection under it.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        if (!db.open())
            return QString();
        QSqlQuery q(db);
        if (!withTables) {
            q.exec("CREATE TABLE other (x INTEGER)");
        } else {
            // The schema's own rows are skipped, so that the rows below, roots included, are the
            // only ones.
            for (const QString &statement : testutil::FirefoxPlacesSchema())
                if (!statement.startsWith("INSERT"))
                    q.exec(statement);
            // The columns are id, type, fk, parent, position, title and guid, with type 1 for a
            // bookmark, 2 for a folder and 3 for a separator. Row 17 comes last but has position 0
            // in the menu, and the page shows it first, so a reader that went by id would fail.
            // The roots' titles such as 'menu' do not reach the page, which says "Bookmarks Menu".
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
                q.exec(
                    QString(
                        "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) VALUES (%1)")
                        .arg(row));
            // The ids match the fk column above. Place 101 is a query, which the page leaves out,
            // and 102 belongs both to the toolbar's bookmark and to the entry below a tag, so
            // "Top" must appear once only.
            q.exec(
                "INSERT INTO moz_places (id, url) VALUES (100, 'http://a/?x=1&y=2'), (101, 'place:sort=8'),"
                " (102, 'http://top/'), (103, 'http://first/')");
        }
    }
    QSqlDatabase::removeDatabase(name);
    return path;
}

void TestSources::FailsKeepingPage(const QString &path, const QString &what)
{
    // The error names the file and what is wrong; the last page stays.
    TSourceRun run;
    // A good file with an empty list comes first, to give a page that the failed run could spoil.
    // The path is the same at every call and its content is written anew.
    run.SetBaseDir(Write("good.html", "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n</DL><p>\n"));
    run.Start();
    const QStringList page = run.Lines();
    // The same run is used again on purpose: only then can the comparison at the end tell whether
    // the failure left the earlier page alone.
    run.SetBaseDir(path);
    try {
        run.Start();
        QFAIL("no error");
    } catch (const EPulmekError &error) {
        // The start of the message is compared with the full path, the reason only by a part of
        // it, so a row need not repeat the whole wording. The complete message is printed when the
        // check fails.
        QVERIFY2(error.Message().startsWith(QString("The bookmarks file %1 cannot be read: ").arg(path)) &&
                     error.Message().contains(what),
                 qPrintable(error.Message()));
    }
    QCOMPARE(run.Lines(), page);
}

void TestSources::kinds_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // empty: a Firefox database
    // The placeholders are needed because the path of the temporary folder is not known when the
    // table is filled. kinds() puts in the real values.
    QTest::addColumn<QStringList>("page");   // <b> stands for the base, <top> for its title

    // The same little tree in the three text formats.
    const QStringList tree{"H",
                           "FH <top>",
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
                           "FF <top>",
                           "F"};
    QTest::newRow("Netscape") << "bookmarks.html" << NetscapeTree() << tree;
    QTest::newRow("XBEL") << "bookmarks.xbel" << XbelTree() << tree;
    const QByteArray chromium = ChromiumTree();
    // The two roots without children, "Other bookmarks" and "Mobile bookmarks", are missing here
    // on purpose. The bookmarks bar is a folder like any other, so the paths are one level longer
    // than in the list above.
    const QStringList chromiumPage =
        QStringList{"H",
                    "FH <top>",
                    "FH Bookmarks bar",
                    "FH Bar",
                    "<b>/Bookmarks bar/Bar|Bookmarks bar/Bar|Bookmarks bar Bar|A & B|A & B|http://a/?x=1&y=2",
                    "FH Deep",
                    "<b>/Bookmarks bar/Bar/Deep|Bookmarks bar/Bar/Deep|Bookmarks bar Bar Deep|Z|Z|http://z/",
                    "FF Deep",
                    "FF Bar",
                    "<b>/Bookmarks bar|Bookmarks bar|Bookmarks bar|Top|Top|http://top/",
                    "FF Bookmarks bar",
                    "FF <top>",
                    "F"};
    QTest::newRow("Chromium") << "Default/Bookmarks" << chromium << chromiumPage;
    // Falkon's file: Chromium's shape, its own roots (the toolbar, the menu, the unsorted), its
    // separators passed over.
    QByteArray falkon = chromium;
    // The replacement works only as long as the first text is found in ChromiumTree() letter for
    // letter. The new root holds nothing but a separator, so it counts as empty and the page stays
    // the one for Chromium.
    falkon.replace(
        "\"synced\": {\"children\": [], \"name\": \"Mobile bookmarks\", \"type\": \"folder\"}",
        "\"bookmark_menu\": {\"children\": [{\"type\": \"separator\"}], \"name\": \"Bookmarks Menu\", "
        "\"expanded_sidebar\": true, \"type\": \"folder\"}");
    QTest::newRow("Falkon") << "default/bookmarks.json" << falkon << chromiumPage;
    // Safari: the favourites bar shown as Safari names it, its own lists that hold nothing left
    // out, a proxy (History) passed over.
    QStringList safariPage = tree;
    // The lines of the common tree are moved below the favourites bar step by step.
    // "<b>/Bar|Bar|Bar|" first becomes "<b>/Favorites/Bar|Bar|Bar|", and the third replacement
    // makes "<b>/Favorites/Bar|Favorites/Bar|Favorites Bar|" of it. The second does the same for
    // Deep, and the last gives the bookmarks that had empty paths the path of the bar.
    safariPage.replaceInStrings("<b>/Bar", "<b>/Favorites/Bar")
        .replaceInStrings("|Bar/Deep|Bar Deep|", "|Favorites/Bar/Deep|Favorites Bar Deep|")
        .replaceInStrings("|Bar|Bar|", "|Favorites/Bar|Favorites Bar|")
        .replaceInStrings("<b>|||", "<b>/Favorites|Favorites|Favorites|");
    safariPage.insert(2, "FH Favorites");
    // The footer goes before the last two lines, "FF <top>" and "F". The size is taken after the
    // header was inserted, so both inserts are counted.
    safariPage.insert(safariPage.size() - 2, "FF Favorites");
    QTest::newRow("Safari, binary") << "Safari/Bookmarks.plist" << SafariTree(true) << safariPage;
    QTest::newRow("Safari, XML") << "Safari/Bookmarks.plist" << SafariTree(false) << safariPage;
    // qutebrowser's two files: one folder each.
    const QStringList lines{"H",
                            "FH Bookmarks",
                            "<b>|||A & B|A & B|http://a/?x=1&y=2",
                            "<b>|||http://top/|http://top/|http://top/",
                            "FF Bookmarks",
                            "F"};
    // In this file the address comes first and the title is the rest of the line. Blank lines,
    // blanks before the address and a carriage return at the end are ignored, and a line without a
    // title shows its address as the title.
    QTest::newRow("qutebrowser bookmarks")
        << "urls" << QByteArray("http://a/?x=1&y=2 A & B\n\n  http://top/\r\n") << lines;
    // Here the name comes first and the address is the last word of the line. "t p" holds a blank
    // itself, so splitting at the first one would give a wrong name. The last line has no newline
    // at its end and still counts.
    QStringList quickmarks = lines;
    quickmarks.replaceInStrings("Bookmarks", "Quickmarks")
        .replaceInStrings("http://top/|http://top/|", "t p|t p|");
    QTest::newRow("qutebrowser quickmarks")
        << "quickmarks" << QByteArray("A & B http://a/?x=1&y=2\nt p\thttp://top/") << quickmarks;
    {
        // Indented with far more blanks than a block holds, so that runs of blanks, and tokens,
        // cross from one block of the file into the next (past the beginning, by which the file
        // is known).
        QByteArray spaced;
        // Only newlines of the tree itself are followed by blanks, since the loop runs over
        // chromium and not over spaced. Each run is at least 5001 * 4 = 20004 bytes long, and the
        // remainder of the size by 7 varies it, so that the blocks do not all end at the same
        // place within the text.
        for (const char c : chromium) {
            spaced += c;
            if (spaced.size() > 100 && c == '\n')
                spaced += QByteArray(" \t\r\n").repeated(5001 + spaced.size() % 7);
        }
        // Makes sure the content spans more than three blocks of 65536 bytes. If the tree had too
        // few newlines, the row would pass without testing anything.
        QVERIFY(spaced.size() > 3 * 65536);
        QTest::newRow("Chromium, blanks across blocks") << "Default/Bookmarks" << spaced << chromiumPage;
    }
    // The page follows from the rows of MakePlaces(). Folders come in order of position, and the
    // separator, the query, the entries below the tags and the empty roots are left out.
    QTest::newRow("Firefox")
        << "ab12.default/places.sqlite" << QByteArray()
        << QStringList{"H",
                       "FH <top>",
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
                       "FF <top>",
                       "F"};
}

void TestSources::kinds()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, page);
    // An empty content stands for a database, which cannot be written as a few bytes in a table
    // and is therefore built when the row is run.
    const QString path = content.isEmpty() ? MakePlaces(name, true) : Write(name, content);
    QVERIFY(!path.isEmpty());
    TSourceRun run;
    run.SetEncode(true);
    run.SetBaseDir(path);
    run.Start();
    // The base is filled in first, then the title of the whole file: "My bookmarks" for XBEL, for
    // a name with a folder that folder, so "ab12.default/places.sqlite" gives "ab12.default", and
    // otherwise "Bookmarks", the heading in NetscapeTree().
    page.replaceInStrings("<b>", path);
    // A browser's store is titled by its profile, here by the profile's folder.
    page.replaceInStrings("<top>", name.endsWith(".xbel") ? "My bookmarks"
                                   : name.contains(u'/')  ? name.section(u'/', 0, 0)
                                                          : "Bookmarks");
    QCOMPARE(run.Lines(), page);
}

void TestSources::oneFolder_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // empty: a Firefox database
    QTest::addColumn<QString>("folder");     // the path through the file, "\\/" a slash in a title
    QTest::addColumn<QStringList>("page");   // <b> stands for the base; empty: the error's nearest
    QTest::addColumn<QString>("nearest");

    // Once a folder is the base its own bookmarks have empty paths and what is below it starts
    // from there: the path of Deep is "Deep", not "Bar/Deep". The title of the file itself shows
    // nowhere.
    const QStringList bar{"H",
                          "FH Bar",
                          "<b>|||A & B|A & B|http://a/?x=1&y=2",
                          "FH Deep",
                          "<b>/Deep|Deep|Deep|Z|Z|http://z/",
                          "FF Deep",
                          "FF Bar",
                          "F"};
    const QStringList deep{"H", "FH Deep", "<b>|||Z|Z|http://z/", "FF Deep", "F"};
    QTest::newRow("Netscape") << "bookmarks.html" << NetscapeTree() << "Bar" << bar << "";
    QTest::newRow("Netscape, deeper") << "bookmarks.html" << NetscapeTree() << "Bar/Deep" << deep << "";
    QTest::newRow("XBEL") << "bookmarks.xbel" << XbelTree() << "Bar" << bar << "";
    QTest::newRow("Chromium") << "Default/Bookmarks" << ChromiumTree() << "Bookmarks bar/Bar" << bar << "";
    // The roots are named in the path as the page names them, "Bookmarks Menu", although the
    // database of MakePlaces() holds "menu" as the title.
    QTest::newRow("Firefox") << "ab12.default/places.sqlite" << QByteArray() << "Bookmarks Menu/Bar"
                             << QStringList{"H", "FH Bar", "<b>|||A & B|A & B|http://a/?x=1&y=2", "FF Bar",
                                            "F"}
                             << "";
    QTest::newRow("an empty folder") << "bookmarks.html" << NetscapeTree() << "Empty"
                                     << QStringList{"H", "FH Empty", "FF Empty", "F"} << "";
    // The file holds a folder titled "a/b" with the bookmark X and a folder "a" holding a folder
    // "b" with Y. The bookmark on the page thus tells which of the two was taken. The C++ text
    // "a\\/b" is a\/b to the program.
    QTest::newRow("a slash in a title")
        << "slash.html"
        << QByteArray("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3>a/b</H3>\n<DL><p>\n"
                      "<DT><A HREF=\"http://x/\">X</A>\n</DL><p>\n<DT><H3>a</H3>\n<DL><p>\n<DT><H3>b</H3>\n"
                      "<DL><p>\n<DT><A HREF=\"http://y/\">Y</A>\n</DL><p>\n</DL><p>\n</DL><p>\n")
        << "a\\/b" << QStringList{"H", "FH a/b", "<b>|||X|X|http://x/", "FF a/b", "F"} << "";
    // The same file as in the row before, with the slash not escaped: it parts two titles now, and
    // the bookmark must be Y.
    QTest::newRow("folders of a title, not the title with a slash")
        << "slash.html"
        << QByteArray("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3>a/b</H3>\n<DL><p>\n"
                      "<DT><A HREF=\"http://x/\">X</A>\n</DL><p>\n<DT><H3>a</H3>\n<DL><p>\n<DT><H3>b</H3>\n"
                      "<DL><p>\n<DT><A HREF=\"http://y/\">Y</A>\n</DL><p>\n</DL><p>\n</DL><p>\n")
        << "a/b" << QStringList{"H", "FH b", "<b>|||Y|Y|http://y/", "FF b", "F"} << "";
    // The nearest folder is the deepest of the path that is there, in any branch.
    QTest::newRow("no such folder") << "bookmarks.html" << NetscapeTree() << "Bar/Deep/Nope" << QStringList()
                                    << "/Bar/Deep";
    // An empty nearest folder means that not even the first title was found. The message then
    // names the bookmarks file itself.
    QTest::newRow("no such folder at the top")
        << "bookmarks.html" << NetscapeTree() << "Nope/Bar" << QStringList() << "";
    // "Top" exists below the bar but is a bookmark, so the search stops at its parent, which is
    // named as the nearest folder.
    QTest::newRow("a bookmark's title is no folder")
        << "Default/Bookmarks" << ChromiumTree() << "Bookmarks bar/Top" << QStringList() << "/Bookmarks bar";
}

void TestSources::oneFolder()
{
    // A base may name a folder inside a bookmarks file: that folder is the base.
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, folder);
    QFETCH(QStringList, page);
    QFETCH(QString, nearest);
    const QString path = content.isEmpty() ? MakePlaces(name, true) : Write(name, content);
    // The folder is simply joined to the file's path. The program has to find out for itself where
    // the file ends and the path inside it begins.
    const QString base = path + u'/' + folder;
    TSourceRun run;
    run.SetBaseDir(base);
    // A row without a page expects an error. The message is compared whole here, with the base as
    // it was given and the nearest folder that exists, as a full path.
    if (page.isEmpty()) {
        try {
            run.Start();
            QFAIL("no error");
        } catch (const EPulmekError &error) {
            QCOMPARE(error.Message(),
                     QString("The folder \"%1\" is not in the bookmarks file; the nearest folder "
                             "that is there is \"%2\"")
                         .arg(base, path + nearest));
        }
        return;
    }
    run.Start();
    // The placeholder stands for the base together with the folder, so the lines of a folder below
    // it go on from there: "<b>/Deep" becomes the file, /Bar and /Deep.
    QCOMPARE(run.Lines(), page.replaceInStrings("<b>", base));
}

void TestSources::badFiles_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // empty: a database without Firefox's tables
    QTest::addColumn<QString>("what");

    // The file ends inside two open arrays and objects. The reason given is a position, so the row
    // asks only for "at byte" and not for the number.
    QTest::newRow("JSON cut short") << "cut.json"
                                    << QByteArray("{\"roots\": {\"bookmark_bar\": {\"children\": [")
                                    << "at byte";
    QTest::newRow("JSON without roots")
        << "noroots.json" << QByteArray("{\"version\": 1, \"roots\"}") << "at byte";
    // The member "roots" is there, but inside another object. Only one at the top level counts, so
    // a search for the word alone would take this file wrongly.
    QTest::newRow("JSON roots not there")
        << "noroots2.json" << QByteArray("{\"version\": 1, \"x\": {\"roots\": {}}}") << "no \"roots\"";
    QTest::newRow("Netscape cut short")
        << "cut.html" << QByteArray("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3>A</H3>\n<DL><p>\n")
        << "cut short";
    QTest::newRow("Netscape ends in a tag")
        << "tag.html" << QByteArray("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL") << "ends inside a tag";
    // The word xbel occurs in a comment and as an inner element, but the root element is rss, and
    // the root decides what kind of file it is.
    QTest::newRow("XML of another kind")
        << "feed.xbel" << QByteArray("<?xml version=\"1.0\"?>\n<!-- <xbel> -->\n<rss><xbel/></rss>")
        << "no bookmarks file of a kind known";
    QTest::newRow("XBEL not well-formed")
        << "bad.xbel" << QByteArray("<?xml version=\"1.0\"?>\n<xbel><folder><title>A</title></xbel>")
        << "line 2";
    // The single byte E4 is an "ä" in Latin-1 but starts a longer sequence in UTF-8, which the "r"
    // after it does not continue.
    QTest::newRow("JSON not UTF-8") << "latin1.json"
                                    << QByteArray("{\"roots\": {\"bookmark_bar\": {\"name\": \"b\xe4r\"}}}")
                                    << "Invalid encoding in string at byte";
    QTest::newRow("binary property list cut short")
        << "cut.plist" << QByteArray("bplist00\xD1\x01\x02") << "no property list, or a damaged one";
    // A file of 42 bytes: signature and one empty string make 9, the offset table is the single
    // byte 7F at 9, and 32 bytes of trailer follow. The table says that the object is at 127, far
    // behind the end. The zero bytes are added with explicit lengths, as a plain C string would
    // end at the first one.
    QTest::newRow("binary property list whose table points outside")
        << "outside.plist"
        << QByteArray("bplist00\x50", 9) + QByteArray("\x7F", 1) + QByteArray(6, '\0') +
               QByteArray("\x01\x01", 2) + QByteArray(7, '\0') + "\x01" + QByteArray(8, '\0') +
               QByteArray(7, '\0') + "\x09"
        << "no property list, or a damaged one";
    // Well-formed and a property list, but with an array at its root where Safari has a
    // dictionary. The message must tell this case from a damaged file.
    QTest::newRow("property list of another kind")
        << "other.plist"
        << QByteArray(
               "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><array><string>x</string></array></plist>\n")
        << "no Safari list of bookmarks";
    QTest::newRow("XML property list not well-formed")
        << "bad.plist" << QByteArray("<?xml version=\"1.0\"?>\n<plist><dict><key>a</dict></plist>\n")
        << "at byte";
    // No encoding is declared, so XML takes the file to be UTF-8, which the byte E4 followed by
    // "r" is not.
    QTest::newRow("XBEL not UTF-8")
        << "latin1.xbel"
        << QByteArray("<?xml version=\"1.0\"?>\n<xbel><folder><title>b\xe4r</title></folder></xbel>")
        << "not in the encoding it declares) in line 2";
    QTest::newRow("XBEL in an encoding unknown")
        << "x-foo.xbel" << QByteArray("<?xml version=\"1.0\" encoding=\"x-foo\"?>\n<xbel/>")
        << "its encoding x-foo is not known";
    // Each entity holds the one before it ten times. "a" has 10 characters, "b" 100, and so on up
    // to "i" with 1,000,000,000, from a file of well under two thousand bytes. The parser's own
    // limit on such growth has to stop it, and its word for that is looked for in the message.
    QTest::newRow("XBEL, entities that expand a thousand million times")
        << "laughs.xbel"
        << QByteArray(
               "<?xml version=\"1.0\"?>\n<!DOCTYPE xbel [<!ENTITY a \"aaaaaaaaaa\">"
               "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
               "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">"
               "<!ENTITY f \"&e;&e;&e;&e;&e;&e;&e;&e;&e;&e;\"><!ENTITY g \"&f;&f;&f;&f;&f;&f;&f;&f;&f;&f;\">"
               "<!ENTITY h \"&g;&g;&g;&g;&g;&g;&g;&g;&g;&g;\"><!ENTITY i "
               "\"&h;&h;&h;&h;&h;&h;&h;&h;&h;&h;\">]>\n"
               "<xbel><folder><title>&i;</title></folder></xbel>")
        << "amplification";
    // A Chromium file whose structure is wrong fails as a cut one does, not as empty folders.
    QTest::newRow("JSON children not an array")
        << "children.json"
        << QByteArray(R"({"roots": {"bookmark_bar": {"type": "folder", "name": "b", "children": {"a": 1}}}})")
        << "a folder's children are not an array";
    QTest::newRow("JSON child not an object")
        << "child.json"
        << QByteArray(R"({"roots": {"bookmark_bar": {"type": "folder", "children": [1, {}]}}})")
        << "a folder holds a child that is not an object";
    // The member has the right name and stands in the right place, and only its type is wrong. It
    // must not be taken for a file that has no roots.
    QTest::newRow("JSON roots not an object")
        << "roots.json" << QByteArray(R"({"roots": 5})") << "its \"roots\" is not an object";
    QTest::newRow("database without Firefox's tables")
        << "other.sqlite" << QByteArray() << "it is no Firefox bookmarks database";
    QTest::newRow("no kind known") << "notes.txt" << QByteArray("just text\n")
                                   << "no bookmarks file of a kind";
    // Lists and links alone do not make a bookmarks file: the link here is outside the list, and
    // the items of the list hold none.
    QTest::newRow("HTML with a list that holds no bookmark")
        << "page.html" << QByteArray("<html><body><dl><dt>term<dd>what it means</dl><a href=\"x\">x</a>")
        << "no bookmarks file of a kind";
    QTest::newRow("a charset unknown")
        << "x-foo.html"
        << QByteArray(
               "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
               "charset=x-foo\">\n<DL><p>\n</DL><p>\n")
        << "its charset \"x-foo\" is none this system can read";
    // Labels browsers do not know, or encodings that read the bytes of ASCII as other
    // characters: tags could not be found by their bytes.
    const auto charset = [](const char *label) {
        // Apart from the label the file is complete and good, so the charset is the only thing
        // that can make it fail.
        return "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; "
               "charset=" +
               QByteArray(label) + "\">\n<DL><p>\n<DT><A HREF=\"http://a/\">A</A>\n</DL><p>\n";
    };
    // The message repeats the label as it was written in the file.
    for (const char *label : {"utf7", "utf-7", "windows-65000", "jis", "jis7", "cp037", "ebcdic-cp-us",
                              "bocu-1", "utf_32", "scsu"})
        QTest::addRow("charset %s", label)
            << "charset.html" << charset(label)
            << QString("its charset \"%1\" is none this system can read").arg(label);
    // These labels are told apart from the ones above by the message, "none a bookmark file can be
    // read in", which gives the label in small letters: "ISO-2022-KR" is reported as
    // "iso-2022-kr".
    for (const char *label : {"iso-2022-jp", "ISO-2022-KR", "hz-gb-2312", "replacement"})
        QTest::addRow("charset %s", label)
            << "charset.html" << charset(label)
            << QString("its charset \"%1\" is none a bookmark file can be read in")
                   .arg(QByteArray(label).toLower());
}

void TestSources::badFiles()
{
    // The error names the file and what is wrong; the last page stays.
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QString, what);
    // All rows end in the same check. An empty content asks for the database with the unrelated
    // table.
    FailsKeepingPage(content.isEmpty() ? MakePlaces(name, false) : Write(name, content), what);
}

void TestSources::cutExport()
{
    // A file cut anywhere before the end of its list is refused, never read as less than it holds:
    // also where the cut leaves no list at all.
    const QByteArray whole =
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<!-- This is an automatically generated file. -->\n"
        "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\">\n<TITLE>Bookmarks</TITLE>\n"
        "<H1>Bookmarks</H1>\n<DL><p>\n<DT><H3 ADD_DATE=\"1\">F</H3>\n<DL><p>\n"
        "<DT><A HREF=\"http://a/\" ADD_DATE=\"1\">A</A>\n</DL><p>\n</DL><p>\n";
    // The position just behind the last closing tag, whose five characters are added. Up to here a
    // cut takes something from the list.
    const qsizetype listEnd = whole.lastIndexOf("</DL>") + 5;
    TSourceRun run;
    run.SetTemplateLines(TTemplate::UrlData, {"$title0|$url"});
    run.SetBaseDir(Write("cut/whole.html", whole));
    run.Start();
    const QStringList page = run.Lines();
    // Every length from one byte to one less than the whole is tried, each in a file of its own.
    // The empty file and the complete one are not part of the loop, as the complete one was read
    // before it to give the page to compare with.
    for (qsizetype cut = 1; cut < whole.size(); ++cut) {
        run.SetBaseDir(Write(QString("cut/%1.html").arg(cut), whole.first(cut)));
        bool failed = false;
        try {
            run.Start();
        } catch (const EPulmekError &) {
            failed = true;
        }
        // Behind listEnd only the last "<p>" and the newline can be missing, four characters in
        // all. These cuts lose no bookmark and must give the same page, while every shorter file
        // has to be refused.
        if (cut < listEnd)
            QVERIFY2(failed, qPrintable(QString("read when cut at %1").arg(cut)));
        else
            QCOMPARE(run.Lines(), page);
    }
}

void TestSources::deepNesting_data()
{
    // Folders 10,000 levels deep are read, without recursion, in every text format; one level
    // more fails with a message naming the limit, before memory or time can grow with the nesting.
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("levels");
    QTest::addColumn<bool>("read");
    // The ending of the name chooses how deepNesting() builds the content, and .xml.plist and
    // .bin.plist exist just for that. Each format is tried at the limit, where it must be read,
    // one level beyond and at 40000 levels.
    for (const char *name : {"deep.html", "deep.xbel", "deep.json", "deep.xml.plist", "deep.bin.plist"}) {
        QTest::addRow("%s at the limit", name) << name << MaxFolderDepth << true;
        QTest::addRow("%s beyond it", name) << name << MaxFolderDepth + 1 << false;
        QTest::addRow("%s far beyond it", name) << name << 40000 << false;
    }
}

void TestSources::deepNesting()
{
    QFETCH(QString, name);
    QFETCH(int, levels);
    QFETCH(bool, read);
    QByteArray content;
    if (name.endsWith(".html")) {
        // One closing tag more than there are folders, for the list around them all.
        content = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n" +
                  QByteArray("<DT><H3>f</H3>\n<DL><p>\n").repeated(levels) +
                  "<DT><A HREF=\"http://deep/\">deep</A>\n" + QByteArray("</DL><p>\n").repeated(levels + 1);
    } else if (name.endsWith(".xbel")) {
        content = "<?xml version=\"1.0\"?>\n<xbel>" +
                  QByteArray("<folder><title>f</title>").repeated(levels) +
                  "<bookmark href=\"http://deep/\"><title>deep</title></bookmark>" +
                  QByteArray("</folder>").repeated(levels) + "</xbel>\n";
    } else if (name.endsWith(".xml.plist")) {
        // Children is the last key, so the text ends inside the open array, and repeating it nests
        // one list in the next.
        const QByteArray list = "<dict><key>WebBookmarkType</key><string>WebBookmarkTypeList</string>"
                                "<key>Title</key><string>f</string><key>Children</key><array>";
        // The root list is itself a dictionary of this kind, which makes levels + 1 of them for
        // levels folders below it. The closing tags are repeated as often.
        content =
            "<?xml version=\"1.0\"?>\n<plist version=\"1.0\">" + list.repeated(levels + 1) +
            "<dict><key>WebBookmarkType</key><string>WebBookmarkTypeLeaf</string><key>URIDictionary</key>"
            "<dict><key>title</key><string>deep</string></dict><key>URLString</key>"
            "<string>http://deep/</string></dict>" +
            QByteArray("</array></dict>").repeated(levels + 1) + "</plist>\n";
    } else if (name.endsWith(".bin.plist")) {
        content = BinaryPlistNest(levels);
    } else {
        // The roots count as the first level.
        content = "{\"roots\": {\"bookmark_bar\": {\"type\": \"folder\", \"name\": \"f\", \"children\": [" +
                  QByteArray("{\"type\": \"folder\", \"name\": \"f\", \"children\": [").repeated(levels - 1) +
                  "{\"type\": \"url\", \"name\": \"deep\", \"url\": \"http://deep/\"}" +
                  QByteArray("]}").repeated(levels - 1) + "]}}}";
    }
    TSourceRun run;
    // Header and footer of the folders are emptied, so that the page is three lines long at any
    // depth. The number of folders is checked by FolderCount() instead.
    run.SetTemplateLines(TTemplate::FolderHeader, {});
    run.SetTemplateLines(TTemplate::FolderFooter, {});
    run.SetTemplateLines(TTemplate::UrlData, {"$title0 $url"});
    run.SetBaseDir(Write(name, content));
    if (read) {
        run.Start();
        QCOMPARE(run.Lines(), QStringList({"H", "deep http://deep/", "F"}));
        // The base counts as a folder too, so there is one more than the levels.
        QCOMPARE(run.FolderCount(), levels + 1);
        return;
    }
    try {
        run.Start();
        QFAIL("no error");
    } catch (const EPulmekError &error) {
        // The message names the limit as 10000 in words of its own, so a change of MaxFolderDepth
        // needs a change here as well.
        QVERIFY2(error.Message().endsWith("cannot be read: its folders are nested deeper than 10000 levels"),
                 qPrintable(error.Message()));
    }
}

void TestSources::hugeTitles_data()
{
    // A folder title of 1 MiB and a bookmark title and URL of 8 MiB each, with umlauts, which
    // the readers must take whole, however they buffer.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // "Grüße " takes 8 bytes in UTF-8, as "ü" and "ß" take two each, and 8 * 131072 is 1 MiB.
    const QByteArray folder = QByteArray("Grüße ").repeated(1 << 17);
    const QByteArray title = QByteArray("Ärger ").repeated(1 << 20) + "end";
    // Four bytes repeated 2097152 times make 8 MiB, besides the few bytes before them.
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
    // The Children array comes before Title and WebBookmarkType here. The reader meets the
    // bookmark before it can know the title or even the kind of the folder around it, and yet the
    // folder's header must come first on the page.
    QTest::newRow("Safari, XML")
        << "huge.plist"
        << "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>Children</key><array><dict>"
           "<key>Children</key><array><dict><key>URIDictionary</key><dict><key>title</key><string>" +
               title + "</string></dict><key>URLString</key><string>" + url +
               "</string><key>WebBookmarkType</key><string>WebBookmarkTypeLeaf</string></dict></array>"
               "<key>Title</key><string>" +
               folder +
               "</string><key>WebBookmarkType</key><string>WebBookmarkTypeList</string></dict></array>"
               "<key>WebBookmarkType</key><string>WebBookmarkTypeList</string></dict></plist>\n";
}

void TestSources::hugeTitles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    TSourceRun run;
    run.SetTemplateLines(TTemplate::UrlData, {"$title0|$url"});
    run.SetBaseDir(Write(name, content));
    run.Start();
    // The expected texts are built as QString, so the comparison also shows that no character of
    // two bytes was torn where one buffer ended and the next began.
    const QString folder = QString("Grüße ").repeated(1 << 17);
    const QString title = QString("Ärger ").repeated(1 << 20) + "end";
    const QString url = "http://huge/?" + QString("q=1;").repeated(1 << 21);
    // The seven lines are the header, the base's header, the folder's header, the bookmark, the
    // two folder footers and the footer of the page.
    QCOMPARE(run.Lines().size(), 7);
    QVERIFY(run.Lines().at(2) == "FH " + folder);
    QVERIFY(run.Lines().at(3) == title + '|' + url);
    QVERIFY(run.Lines().at(4) == "FF " + folder);
}

void TestSources::stopInAFile()
{
    // A run over a bookmarks file stops as a folder walk does: every folder it opened is closed.
    QByteArray content = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3>A</H3>\n<DL><p>\n";
    // Ten bookmarks are more than the run may get to before it is stopped, so the stop falls
    // inside folder A and not behind it.
    for (int i = 0; i < 10; ++i)
        content += "<DT><A HREF=\"u\">b</A>\n";
    content += "</DL><p>\n</DL><p>\n";
    TSourceRun run;
    run.SetTemplateLines(TTemplate::UrlData, {"$title0"});
    run.SetBaseDir(Write("stop.html", content));
    // The stop is asked for at the fourth event. The page then holds two folders and two of the
    // ten bookmarks, and after them the footers of both folders and of the page.
    run.OnEvents = [](TTestHost &r) {
        if (r.Events == 4)
            r.Stop();
    };
    run.Start();
    QCOMPARE(run.Lines(), QStringList({"H", "FH Bookmarks", "FH A", "b", "b", "FF A", "FF Bookmarks", "F"}));
}

void TestSources::baseTitlesAndRoots_data()
{
    // The base takes the file's own title, else "Bookmarks"; a browser's root that holds nothing
    // is left out, a folder of the user's own that holds nothing stays; a bookmark without a title
    // takes its URL.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    // The last line of each page, the footer of the base, is not listed: baseTitlesAndRoots() adds
    // it. The Chromium row also shows that an empty "Bar" stays on the page while the empty
    // "Mobile" does not.
    QTest::addColumn<QStringList>("page");
    const QByteArray netscape = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>The title</TITLE>\n";
    // One empty folder and one bookmark with an empty title, so each Netscape row shows both rules
    // besides the title it is about.
    const QByteArray list = "<DL><p>\n<DT><H3>Empty</H3>\n<DL><p>\n</DL><p>\n<DT><A HREF=\"http://u/\"></A>\n"
                            "</DL><p>\n";
    // The file has a <TITLE> as well, and the heading wins over it. The next row leaves the
    // heading out and gets the title.
    QTest::newRow("Netscape <H1>") << "h1.html" << netscape + "<H1>The heading</H1>\n" + list
                                   << QStringList{"FH The heading", "FH Empty", "FF Empty", "http://u/"};
    QTest::newRow("Netscape <TITLE>") << "title.html" << netscape + list
                                      << QStringList{"FH The title", "FH Empty", "FF Empty", "http://u/"};
    QTest::newRow("Netscape, no title") << "none.html"
                                        << "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n" + list
                                        << QStringList{"FH Bookmarks", "FH Empty", "FF Empty", "http://u/"};
    QTest::newRow("XBEL, no title")
        << "none.xbel" << QByteArray("<?xml version=\"1.0\"?>\n<xbel><bookmark href=\"http://u/\"/></xbel>\n")
        << QStringList{"FH Bookmarks", "http://u/"};
    // A browser's file is titled by its profile, here by the profile's folder.
    QTest::newRow("Chromium")
        << "Profile 1/Bookmarks"
        << QByteArray(R"({"roots": {"bookmark_bar": {"children": [], "name": "Bar", "type": "folder"},)"
                      R"( "other": {"children": [{"children": [], "name": "Mine", "type": "folder"}],)"
                      R"( "name": "Other", "type": "folder"},)"
                      R"( "synced": {"children": [], "name": "Mobile", "type": "folder"}}})")
        << QStringList{"FH Profile 1", "FH Bar", "FF Bar", "FH Other", "FH Mine", "FF Mine", "FF Other"};
    // The three bytes before the brace are no JSON. They have to be skipped both when the kind of
    // the file is found out and when it is read.
    QTest::newRow("Chromium with a byte-order mark")
        << "Marked/Bookmarks"
        << QByteArray(
               "\xEF\xBB\xBF"
               R"({"roots": {"bookmark_bar": {"children": [{"name": "a", "type": "url", "url": "http://a/"}],)"
               R"( "name": "Bar", "type": "folder"}}})")
        << QStringList{"FH Marked", "FH Bar", "a", "FF Bar"};
    // Opera keeps further roots in "custom_root": they follow the standard three in the file's
    // order, with their own names; its trash is left out, and so is a root that is no folder.
    QTest::newRow("Opera's Speed Dial")
        << "Opera/Bookmarks"
        << QByteArray(R"({"roots": {"bookmark_bar": {"children": [{"name": "b", "type": "url", "url": "u"}],)"
                      R"( "name": "Bookmarks bar", "type": "folder"}, "custom_root": {)"
                      R"( "speedDial": {"children": [{"name": "sd", "type": "url", "url": "u"}],)"
                      R"( "name": "Speed Dial", "type": "folder"},)"
                      R"( "trash": {"children": [{"name": "gone", "type": "url", "url": "u"}],)"
                      R"( "name": "Trash", "type": "folder"},)"
                      R"( "unsorted": {"children": [], "name": "Unsorted Bookmarks", "type": "folder"},)"
                      R"( "userRoot": {"children": [{"children": [], "name": "Mine", "type": "folder"}],)"
                      R"( "name": "My Folders", "type": "folder"}},)"
                      R"( "other": {"children": [{"name": "o", "type": "url", "url": "u"}],)"
                      R"( "name": "Other bookmarks", "type": "folder"},)"
                      R"( "sync_meta": {"version": 2, "x": {"name": "not a folder"}},)"
                      R"( "synced": {"children": [], "name": "Mobile bookmarks", "type": "folder"}}})")
        << QStringList{"FH Opera",
                       "FH Bookmarks bar",
                       "b",
                       "FF Bookmarks bar",
                       "FH Other bookmarks",
                       "o",
                       "FF Other bookmarks",
                       "FH Speed Dial",
                       "sd",
                       "FF Speed Dial",
                       "FH Unsorted Bookmarks",
                       "FF Unsorted Bookmarks",
                       "FH My Folders",
                       "FH Mine",
                       "FF Mine",
                       "FF My Folders"};
    // "a_first" stands before the bar in the file but follows it on the page, because the standard
    // roots come first. "trash" is left out here too, though it stands directly among the roots
    // and not in "custom_root".
    QTest::newRow("a root of its own that is a folder")
        << "Own/Bookmarks"
        << QByteArray(
               R"({"roots": {"a_first": {"children": [{"name": "f", "type": "url", "url": "u"}],)"
               R"( "name": "First", "type": "folder"}, "bookmark_bar": {"children": [],)"
               R"( "name": "Bar", "type": "folder"}, "trash": {"children": [{"name": "t", "type": "url",)"
               R"( "url": "u"}], "name": "Trash", "type": "folder"}}})")
        << QStringList{"FH Own", "FH Bar", "FF Bar", "FH First", "f", "FF First"};
    // What Chromium keeps among the roots of a synced profile is no root, whatever its type.
    QTest::newRow("members of roots that are no objects")
        << "Synced/Bookmarks"
        << QByteArray(
               R"({"roots": {"bookmark_bar": {"children": [{"name": "A", "type": "url", "url": )"
               R"("https://a/"}], "name": "Bookmarks bar", "type": "folder"}, "sync_transaction_version":)"
               R"( "685", "n": 1, "l": [{"name": "x", "type": "folder", "children": []}], "z": null},)"
               R"( "version": 1})")
        << QStringList{"FH Synced", "FH Bookmarks bar", "A", "FF Bookmarks bar"};
}

void TestSources::baseTitlesAndRoots()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(QStringList, page);
    TSourceRun run;
    run.SetTemplateLines(TTemplate::Header, {});
    run.SetTemplateLines(TTemplate::Footer, {});
    run.SetTemplateLines(TTemplate::UrlData, {"$title0"});
    run.SetBaseDir(Write(name, content));
    run.Start();
    // Adds the footer the rows leave out. It repeats the title in the first line: "FH Opera"
    // without its first three characters, behind "FF ", gives "FF Opera".
    page.append("FF " + page.first().mid(3));
    QCOMPARE(run.Lines(), page);
}

void TestSources::profileTitles_data()
{
    // A browser's store is titled by its profile's name as the browser shows it, so that two
    // profiles on one page can be told apart; else by the profile's folder. Files below the row's
    // folder; the store is the base.
    QTest::addColumn<TFiles>("files");
    QTest::addColumn<QString>("title");
    // One empty root is enough, as only the title of the base is looked at.
    const QByteArray chromium =
        R"({"roots": {"bookmark_bar": {"children": [], "name": "Bar", "type": "folder"}}})";
    // The key below info_cache is the name of the profile's folder, and its "name" is what the
    // browser shows. The file is one folder above the profile.
    QTest::newRow("Chromium, named in Local State")
        << TFiles{{"Local State", R"({"profile": {"info_cache": {"Profile 3": {"name": "Work"}}}})"},
                  {"Profile 3/Bookmarks", chromium}}
        << "Work";
    // A Local State that cannot be parsed must not fail the run. The title falls back to the name
    // of the folder.
    QTest::newRow("Chromium, Local State not JSON")
        << TFiles{{"Local State", "{"}, {"Profile 3/Bookmarks", chromium}} << "Profile 3";
    QTest::newRow("Firefox, named in profiles.ini")
        << TFiles{{"profiles.ini", "[Profile0]\nName=Ann\nIsRelative=1\nPath=x.default\n"},
                  {"x.default/places.sqlite", {}}}
        << "Ann";
    // The section has no IsRelative, and the path holds a folder of its own, so profiles.ini lies
    // two levels above the database and not one.
    QTest::newRow("Firefox, in a Profiles folder")
        << TFiles{{"profiles.ini", "[Profile0]\nName=Bob\nPath=Profiles/y.default\n"},
                  {"Profiles/y.default/places.sqlite", {}}}
        << "Bob";
    // profiles.ini is there but names another profile. Its name must not be taken for this one.
    QTest::newRow("Firefox, named nowhere")
        << TFiles{{"profiles.ini", "[Profile0]\nName=Ann\nIsRelative=1\nPath=x.default\n"},
                  {"z.default/places.sqlite", {}}}
        << "z.default";
}

void TestSources::profileTitles()
{
    QFETCH(TFiles, files);
    QFETCH(QString, title);
    const QString folder = FDir.filePath(QString("profiles/%1").arg(QTest::currentDataTag()));
    QString base;
    // The map hands out its files sorted by name, not in the order of the row, so the base is told
    // by the end of its name.
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = folder + "/" + it.key();
        if (it.key().endsWith("places.sqlite")) {
            QVERIFY(QDir().mkpath(QFileInfo(path).absolutePath()));
            // The object lives only to the end of this branch. Its connection is closed by then,
            // and the run finds a database that no one holds open.
            TPlaces places(path);
            places.AddBookmarks(1);
        } else {
            WriteBytes(path, it.value());
        }
        if (it.key().endsWith("places.sqlite") || it.key().endsWith("Bookmarks"))
            base = path;
    }
    TSourceRun run;
    run.SetBaseDir(base);
    run.Start();
    // The second line is the header of the base, after that of the page. value() gives an empty
    // text when there are fewer lines, which shows up as a plain mismatch.
    QCOMPARE(run.Lines().value(1), "FH " + title);
}

void TestSources::netscapeAsExported_data()
{
    // Netscape bookmark files as browsers and services write them: known by what they hold, in
    // the charset they declare, every HTML character reference decoded.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("page"); // from "FH $title0" and "$title0|$url"
    const QByteArray list =
        "<DL><p>\n<DT><H3>F</H3>\n<DL><p>\n<DT><A HREF=\"http://a/\">A</A>\n</DL><p>\n</DL><p>\n";
    // The page for the list above. The rows that differ only in what comes before the list share
    // it.
    const QStringList listed{"FH F", "A|http://a/", "FF F"};
    QTest::newRow("<HTML> before the DOCTYPE")
        << "<HTML>\n<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n" + list << listed;
    QTest::newRow("a comment and a byte-order mark before it, in small letters")
        << "\xEF\xBB\xBF<!-- exported -->\n<!doctype netscape-bookmark-file-1>\n" + list << listed;
    QTest::newRow("no DOCTYPE, <META> first, all on one line")
        << QByteArray(
               "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=UTF-8\"><TITLE>Bookmarks"
               "</TITLE><H1>Bookmarks</H1><DL><p><DT><H3 ADD_DATE=\"1\">F</H3><DL><p><DT><A "
               "HREF=\"http://a/\" ADD_DATE=\"1\">A</A></DL><p></DL><p>")
        << listed;
    // Neither a DOCTYPE nor a title nor a heading: the file is known only by its list, whose first
    // item is a bookmark.
    QTest::newRow("no DOCTYPE, a bookmark first")
        << QByteArray("<html><body>\n<dl>\n<dt><a href=\"http://a/\">A</a>\n</dl>\n")
        << QStringList{"A|http://a/"};
    // Three descriptions hold something that a careless reader would trip over: a link in the
    // middle of one, a description at the end of a folder's items, and one that belongs to a
    // folder and stands between its title and its list. The links to x and y must not show up as
    // bookmarks.
    QTest::newRow("a link in a description is part of it")
        << QByteArray(
               "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"http://s/\">S</A>\n"
               "<DD>see <a href=\"http://x/\"><img src=\"i.png\"></a> here\n<DT><A HREF=\"http://t/\">T</A>\n"
               "<DD>last\n<DT><H3>F</H3>\n<DD>of a folder <A HREF=\"http://y/\">y</A>\n<DL><p>\n"
               "<DT><A HREF=\"http://a/\">A</A>\n</DL><p>\n</DL><p>\n")
        << QStringList{"S|http://s/", "T|http://t/", "FH F", "A|http://a/", "FF F"};
    // Tags read as HTML's tokenizer reads them: a ">" in a quoted value ends nothing, a name inside
    // a value is no attribute, a comment ends at "-->", a "<" no tag follows is text.
    const auto bookmarks = [](const QByteArray &items) {
        // Puts items into the smallest file that is known by its DOCTYPE, so that a row holds only
        // what it is about.
        return "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n" + items + "</DL><p>\n";
    };
    QTest::newRow("a bookmarklet with > in its address")
        << bookmarks("<DT><A HREF=\"javascript:if(1>0)alert(1)\">Test</A>\n"
                     "<DT><A HREF='javascript:a=\"<b>\"' ADD_DATE=\"1\">Single</A>\n")
        << QStringList{"Test|javascript:if(1>0)alert(1)", "Single|javascript:a=\"<b>\""};
    // An unquoted value goes on to the next blank or ">", so quotes inside it belong to the
    // address. The second HREF is ignored. In the second bookmark a tab comes before the name and
    // newlines stand around the "=".
    QTest::newRow("unquoted values, and a first attribute of a name twice")
        << bookmarks(
               "<DT><A HREF=http://a/?x=\"y\" HREF=\"http://b/\">A</A>\n<DT><A\tHREF\n=\nhttp://c/>C</A>\n")
        << QStringList{"A|http://a/?x=\"y\"", "C|http://c/"};
    QTest::newRow("a name inside a quoted value is no attribute")
        << bookmarks("<DT><A TITLE=\" HREF=http://wrong/\" HREF=\"http://right/\">R</A>\n")
        << QStringList{"R|http://right/"};
    // "<!-->" is a complete, empty comment: if it were taken for the start of a longer one,
    // everything after it would vanish. In "a <3 b" and "x < y" no letter follows the "<", so it
    // starts no tag.
    QTest::newRow("comments and text that holds <")
        << bookmarks("<!-- a > b <DT><A HREF=\"http://c/\">no</A> -->\n<!-->\n<DT><A HREF=\"http://a/\">a <3 "
                     "b</A>\n"
                     "<DT><H3>x < y</H3>\n<DL><p>\n</DL><p>\n")
        << QStringList{"a <3 b|http://a/", "FH x < y", "FF x < y"};
    // The title is given as raw bytes, so the expected text is right only if the declared charset
    // was used for them.
    const auto declared = [](const QByteArray &meta, const QByteArray &title) {
        return "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n" + meta + "\n<DL><p>\n<DT><A HREF=\"http://a/\">" +
               title + "</A>\n</DL><p>\n";
    };
    // The "%1" is replaced in a copy for each row, because replace() changes the array it is
    // called on.
    const QByteArray contentType = "<META HTTP-EQUIV=\"Content-Type\" CONTENT=\"text/html; charset=%1\">";
    QTest::newRow("Windows-1251") << declared(QByteArray(contentType).replace("%1", "windows-1251"),
                                              "\xcf\xf0\xe8\xe2\xe5\xf2")
                                  << QStringList{"Привет|http://a/"};
    QTest::newRow("Shift_JIS") << declared(QByteArray(contentType).replace("%1", "Shift_JIS"),
                                           "\x93\xfa\x96\x7b")
                               << QStringList{"日本|http://a/"};
    QTest::newRow("x-mac-roman") << declared(QByteArray(contentType).replace("%1", "x-mac-roman"), "caf\x8e")
                                 << QStringList{"café|http://a/"};
    // Byte 80 is a control character in ISO-8859-1 proper but the euro sign in Windows-1252, which
    // browsers use for that label. The euro sign shows which of the two was taken.
    QTest::newRow("ISO-8859-1 read as browsers read it")
        << declared(QByteArray(contentType).replace("%1", "ISO-8859-1"), "\x80 5 caf\xe9")
        << QStringList{"€ 5 café|http://a/"};
    QTest::newRow("<meta charset>") << declared("<meta charset=\"iso-8859-2\">", "\xb1")
                                    << QStringList{"ą|http://a/"};
    // E9 followed by "<" is no valid UTF-8, so the declaration is not believed for that byte. The
    // next row has a valid and an invalid line in one file, and both give the same title.
    QTest::newRow("declared UTF-8 that is none: Windows-1252")
        << declared(QByteArray(contentType).replace("%1", "UTF-8"), "caf\xe9")
        << QStringList{"café|http://a/"};
    // Each byte that is no part of valid UTF-8 is Windows-1252: good lines stay as they are.
    QTest::newRow("UTF-8 with lines of Windows-1252")
        << "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n" + QByteArray(contentType).replace("%1", "UTF-8") +
               "\n<DL><p>\n<DT><A HREF=\"http://a/\">Reiners\xE2\x80\x99 Weblog</A>\n"
               "<DT><A HREF=\"http://b/\">Reiners\x92 Weblog</A>\n</DL><p>\n"
        << QStringList{"Reiners’ Weblog|http://a/", "Reiners’ Weblog|http://b/"};
    QTest::newRow("x-mac-system, as iCab writes it")
        << declared(QByteArray(contentType).replace("%1", "X-MAC-SYSTEM"), "caf\x8e")
        << QStringList{"café|http://a/"};
    QTest::newRow("x-mac-cyrillic") << declared(QByteArray(contentType).replace("%1", "x-mac-cyrillic"),
                                                "\x8f\xf0\xe8")
                                    << QStringList{"При|http://a/"};
    // A UTF-16 label in a <meta> is read as UTF-8, as browsers read it: the file declared it in
    // ASCII.
    for (const char *label : {"unicode", "utf-16", "UTF-16LE", "ucs-2"})
        QTest::addRow("%s declared: UTF-8", label)
            << declared(QByteArray(contentType).replace("%1", label), "caf\xc3\xa9")
            << QStringList{"café|http://a/"};
    QTest::newRow("undeclared, not UTF-8: Windows-1252")
        << declared("", "caf\xe9") << QStringList{"café|http://a/"};
    // The declared charset would make two Cyrillic letters of C3 A9. The mark at the start says
    // UTF-8, and that is what counts.
    QTest::newRow("a byte-order mark wins")
        << "\xEF\xBB\xBF" + declared(QByteArray(contentType).replace("%1", "windows-1251"), "caf\xc3\xa9")
        << QStringList{"café|http://a/"};
    // In the address "&copy=" stays as it is, since "=" follows a name without a semicolon, while
    // "&amp;" and "&lt;" are decoded. In the title "&notit;" becomes "¬it;", as "not" may do
    // without its semicolon. Zero, a number beyond 10FFFF and a lone surrogate each give U+FFFD,
    // and &#150; gives the dash that Windows-1252 has there.
    QTest::newRow("character references")
        << QByteArray(
               "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"http://a/?x=1&copy=2&amp;y&lt;\">"
               "&rsquo;&hellip;&eacute;&Eacute;&#x1F600;&#128512;&#X41;&#0000000000065;&#66 &amp &copy "
               "&notit; &bogus; &#0;&#x110000;&#xD800;&#150;&#; &#xFEFF;&#65279; & "
               "&NotEqualTilde;&CounterClockwiseContourIntegral;"
               "</A>\n</DL><p>\n")
        << QStringList{
               QString("’…éÉ😀😀AAB & © ¬it; &bogus; \uFFFD\uFFFD\uFFFD–&#; \uFEFF\uFEFF & \u2242\u0338\u2233|"
                       "http://a/?x=1&copy=2&y<")};
}

void TestSources::netscapeAsExported()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, page);
    // The row's name is also the name of the file, so each row has a file of its own to look at
    // when it fails.
    QCOMPARE(BookmarkLines(QString("exported/%1.html").arg(QTest::currentDataTag()), content), page);
}

void TestSources::xbelAsWritten_data()
{
    // XBEL files in the encodings and forms XML allows: what the file holds and nothing more.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("page"); // from "FH $title0" and "$title0|$url"
    // The href comes before the title and both are needed, but only the title holds bytes beyond
    // ASCII. The encoding is named in the XML declaration and nowhere else.
    const auto declared = [](const QByteArray &encoding, const QByteArray &title) {
        return "<?xml version=\"1.0\" encoding=\"" + encoding +
               "\"?>\n<xbel><bookmark href=\"http://a/\"><title>" + title + "</title></bookmark></xbel>\n";
    };
    QTest::newRow("Windows-1252") << declared("windows-1252", "caf\xe9 \x80")
                                  << QStringList{"café €|http://a/"};
    QTest::newRow("Shift_JIS") << declared("Shift_JIS", "\x93\xfa\x96\x7b") << QStringList{"日本|http://a/"};
    QTest::newRow("ISO-8859-1") << declared("ISO-8859-1", "caf\xe9") << QStringList{"café|http://a/"};
    // The title is all text inside the element, however deep: "a", "b" and "c" join to "abc". The
    // entity declared in the file itself is expanded, and the "&amp;" within it is decoded too.
    // The bookmark with an empty title takes its address.
    QTest::newRow("a title of elements, references and an entity of its own")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE xbel [<!ENTITY me \"Me &amp; co\">]>\n<xbel>"
                      "<folder><title>a<i>b<b>c</b></i> &#x1F600;&lt;&me;</title>"
                      "<bookmark href=\"http://a/?x=1&amp;y=&quot;\"><title/></bookmark></folder></xbel>")
        << QStringList{"FH abc 😀<Me & co", "http://a/?x=1&y=\"|http://a/?x=1&y=\"", "FF abc 😀<Me & co"};
    // The file must not reach into the file system. The reference gives nothing, and the text
    // around it stays, so the title is "[]".
    QTest::newRow("an external entity is not read")
        << QByteArray("<?xml version=\"1.0\"?>\n<!DOCTYPE xbel [<!ENTITY x SYSTEM \"/etc/passwd\">]>\n"
                      "<xbel><bookmark href=\"http://a/\"><title>[&x;]</title></bookmark></xbel>")
        << QStringList{"[]|http://a/"};
    // Reading ends with the root element. The second xbel does not count, and the lone "<" after
    // it, which is not well-formed, must not make the file fail.
    QTest::newRow("what follows the root element is not read")
        << QByteArray(
               "<?xml version=\"1.0\"?>\n<xbel><bookmark href=\"http://a/\"><title>A</title></bookmark>"
               "</xbel>\n<xbel><bookmark href=\"http://b/\"/></xbel> <")
        << QStringList{"A|http://a/"};
    // The prefix differs between bookmark and title, and elements are known by the name behind it.
    QTest::newRow("a namespace") << QByteArray("<?xml version=\"1.0\"?>\n<xbel xmlns=\"urn:x\" "
                                               "xmlns:y=\"urn:y\"><y:bookmark href=\"http://a/\">"
                                               "<title>A</title></y:bookmark></xbel>")
                                 << QStringList{"A|http://a/"};
    QTest::newRow("what one item had is not the next one's")
        << QByteArray("<xbel><folder><title>A long folder title</title>"
                      "<bookmark href=\"http://a/long/path\"><title>A long title</title></bookmark>"
                      "<bookmark href=\"\"/><bookmark><title>T</title></bookmark><bookmark/>"
                      "<folder><title>B</title></folder><folder/></folder></xbel>")
        << QStringList{"FH A long folder title",
                       "A long title|http://a/long/path",
                       "|",
                       "T|???",
                       "|???",
                       "FH B",
                       "FF B",
                       "FH ",
                       "FF ",
                       "FF A long folder title"};
    // Told from other files by what they hold, in any encoding XML allows, whatever their prefix.
    const QString plain = u"<?xml version=\"1.0\" encoding=\"UTF-16\"?>\n<xbel><bookmark href=\"http://a/\">"
                          u"<title>日本</title></bookmark></xbel>\n"_qs;
    QTest::newRow("UTF-16 with its mark")
        << QByteArray(QStringEncoder(QStringEncoder::Utf16LE, QStringEncoder::Flag::WriteBom).encode(plain))
        << QStringList{"日本|http://a/"};
    // Without a mark the byte order has to be told from the first bytes of the declaration, where
    // each letter comes after a zero byte.
    QTest::newRow("UTF-16BE without a mark")
        << QByteArray(QStringEncoder(QStringEncoder::Utf16BE).encode(plain)) << QStringList{"日本|http://a/"};
    // The xbel element is neither the first thing in the file nor without a prefix, and there is
    // no XML declaration to go by.
    QTest::newRow("a prefixed root after a comment")
        << QByteArray("<!-- mine -->\n<?xml-stylesheet href=\"x.css\"?>\n<x:xbel xmlns:x=\"urn:x\">"
                      "<x:bookmark href=\"http://a/\"><x:title>A</x:title></x:bookmark></x:xbel>")
        << QStringList{"A|http://a/"};
    // The comment alone is 5000 bytes long, so the root element is not within a small first block.
    // The file must still be recognized, by the name in the document type or by reading on.
    QTest::newRow("a document type whose internal subset outlasts the first bytes")
        << "<?xml version=\"1.0\"?>\n<!DOCTYPE xbel [<!-- " + QByteArray(5000, 'x') +
               " -->]>\n<xbel><bookmark href=\"http://a/\"><title>A</title></bookmark></xbel>"
        << QStringList{"A|http://a/"};
}

void TestSources::xbelAsWritten()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, page);
    QCOMPARE(BookmarkLines(QString("written/%1.xbel").arg(QTest::currentDataTag()), content), page);
}

// With the page's own header and footer emptied, the first and last lines are those of the base.
// They are cut off, so the rows need not know its title.
QStringList TestSources::BookmarkLines(const QString &name, const QByteArray &content)
{
    TSourceRun run;
    run.SetTemplateLines(TTemplate::Header, {});
    run.SetTemplateLines(TTemplate::Footer, {});
    run.SetTemplateLines(TTemplate::FolderHeader, {"FH $title0"});
    run.SetTemplateLines(TTemplate::FolderFooter, {"FF $title0"});
    run.SetTemplateLines(TTemplate::UrlData, {"$title0|$url"});
    run.SetBaseDir(Write(name, content));
    run.Start();
    const QStringList lines = run.Lines();
    // Fewer than two lines cannot hold header and footer. They are handed back as they are, so
    // that a failed comparison shows what was really there.
    if (lines.size() < 2)
        return lines;
    return lines.mid(1, lines.size() - 2); // within the base's header and footer
}

void TestSources::nulReplaced_data()
{
    // A NUL character in a title or URL never reaches the page, whatever the source: it shows as
    // U+FFFD, as HTML's character references give it.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content"); // empty: a Firefox database
    QTest::newRow("Chromium \\u0000")
        << "nul.json"
        << QByteArray(R"({"roots": {"bookmark_bar": {"type": "folder", "name": "b", "children": [)"
                      R"({"type": "url", "name": "A\u0000B", "url": "http://a/\u0000b"}]}}})");
    // The NUL is joined on as a single character, because a C string ends at one and the rest of
    // the text would be lost.
    QTest::newRow("Netscape raw NUL")
        << "nul.html"
        << QByteArray("<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><H3>b</H3>\n<DL><p>\n"
                      "<DT><A HREF=\"http://a/") +
               '\0' + "b\">A" + '\0' + "B</A>\n</DL><p>\n</DL><p>\n";
    QTest::newRow("Firefox text") << "nul.sqlite" << QByteArray();
    // Read by the taker, after the step was handed over.
    QTest::newRow("shortcut raw NUL")
        << "nul/AB.url" << QByteArray("[InternetShortcut]\r\nURL=http://a/") + '\0' + "b\r\n";
}

void TestSources::nulReplaced()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QString path;
    // Declared outside the branch so that it outlives the run. The connection is still open then,
    // and the rows stand in the log only.
    std::unique_ptr<TPlaces> places;
    if (content.isEmpty()) {
        path = FDir.filePath(name);
        places = std::make_unique<TPlaces>(path);
        // SQL's char(0) makes the NUL inside the database, as a NUL in the statement's own text
        // would end it.
        places->Exec("INSERT INTO moz_places (id, url) VALUES (100, 'http://a/' || char(0) || 'b')");
        places->Exec("INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) VALUES (100, "
                     "1, 100, 2, 0, 'A' || char(0) || 'B', 'g100')");
    } else {
        path = Write(name, content);
        // A shortcut is read as part of a folder tree, so the folder around it becomes the base
        // and not the file.
        if (name.endsWith(u".url"))
            path = QFileInfo(path).path(); // the folder walked
    }
    TSourceRun run;
    run.SetTemplateLines(TTemplate::FolderHeader, {});
    run.SetTemplateLines(TTemplate::FolderFooter, {});
    run.SetTemplateLines(TTemplate::UrlData, {"$title0 $url"});
    run.SetBaseDir(path);
    run.Start();
    // A file's name holds no NUL: the shortcut's title is its name.
    const QString title = name.endsWith(u".url") ? "AB" : "A\uFFFDB";
    // Apart from the shortcut, title and address each hold one U+FFFD where the NUL was. Nothing
    // is cut off behind it.
    QCOMPARE(run.Lines(), QStringList({"H", title + " http://a/\uFFFDb", "F"}));
}

void TestSources::linearTime_data()
{
    // Inputs that took time growing with the square of their size; read in linear time they
    // take a moment, otherwise far longer than the test's time limit.
    QTest::addColumn<QString>("name");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("lines");
    // Each of the four million signs could start a character reference. A reader that looked
    // through the rest of the title for a semicolon every time would need some 8,000,000,000,000
    // steps.
    QTest::newRow("a title of & without ;")
        << "amp.html"
        << "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"u\">" + QByteArray(4000000, '&') +
               "</A>\n</DL><p>\n"
        << 5;
    QByteArray roots = R"({"roots": {)";
    // None of these members is a folder, so they leave no line. Only "last" does, which makes six
    // lines: header and footer of the page, of the base and of that folder.
    for (int i = 0; i < 600000; ++i)
        roots += "\"r" + QByteArray::number(i) + "\": {},";
    roots += R"("last": {"type": "folder", "name": "last", "children": []}}})";
    QTest::newRow("600,000 roots") << "roots.json" << roots << 6;
    // A copy whose index of folders is gone (its name now on an index of other columns): each
    // folder's items would be looked for in the whole table.
    QTest::newRow("Firefox, 60,000 folders without an index of folders")
        << "noindex/places.sqlite" << QByteArray() << 2 + 2 + 2 * 60000 + 2;
}

void TestSources::linearTime()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, content);
    QFETCH(int, lines);
    TSourceRun run;
    run.SetTemplateLines(TTemplate::UrlData, {"$title0"});
    if (content.isEmpty()) {
        const QString path = FDir.filePath(name);
        QDir().mkpath(QFileInfo(path).path());
        TPlaces places(path);
        // Both indexes go, and then one comes back under its old name with other columns. A reader
        // that asked only whether an index of that name exists would be misled.
        places.Exec("DROP INDEX moz_bookmarks_parentindex");
        places.Exec("DROP INDEX moz_bookmarks_itemindex");
        places.Exec("CREATE INDEX moz_bookmarks_itemindex ON moz_bookmarks (fk, type)");
        // The recursion counts from 1000 to 60999, which makes 60,000 folders, all in the menu.
        // Together with header and footer of the page, of the base and of the menu they give
        // 120,006 lines.
        places.Exec("WITH RECURSIVE n(i) AS (SELECT 1000 UNION ALL SELECT i + 1 FROM n WHERE i < 60999) "
                    "INSERT INTO moz_bookmarks (id, type, parent, position, title, guid) "
                    "SELECT i, 2, 2, i, 'f' || i, 'g' || i FROM n");
        places.Checkpoint();
        // Places is gone at the end of this block, before Start, so the run reads a database that
        // no one else has open.
        run.SetBaseDir(path);
    } else {
        run.SetBaseDir(Write(name, content));
    }
    run.Start();
    QCOMPARE(run.Lines().size(), lines);
    if (name.endsWith(".html"))
        QVERIFY(run.Lines().at(2) == QString(4000000, u'&'));
}

void TestSources::sizeCheckedBeforeReading()
{
    // A file beyond the size limit is refused before a byte of it is read.
    const QString path = Write("large.html", "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n");
    // The file grows to 600 MiB without that much being written: the new part is a hole that reads
    // as zeros. The limit named in the message is 512 MiB.
    QVERIFY(::truncate(QFile::encodeName(path).constData(), 600LL << 20) == 0);
    TSourceRun run;
    // On the run's own thread: a wait for a reading thread (long on a loaded machine) would hand
    // the front end its events, which would say nothing of what was read.
    run.SetInline();
    run.SetBaseDir(path);
    try {
        run.Start();
        QFAIL("no error");
    } catch (const EPulmekError &error) {
        QCOMPARE(error.Message(),
                 QString("The bookmarks file %1 cannot be read: it is larger than 512 MiB").arg(path));
    }
    // No event was handed to the front end and no line was made, which shows that the size was
    // looked at first and the file was not read.
    QCOMPARE(run.Events, 0);
    QVERIFY(run.Lines().isEmpty());
}

void TestSources::firefoxSnapshot_data()
{
    // A browser that writes while the database is copied: the log restarted by a checkpoint and
    // written anew between the copy of the database and that of its log. The page shows one state
    // that was committed, never a mix of two.
    QTest::addColumn<int>("changes"); // copies during which the browser writes
    QTest::addColumn<int>("bookmarks");
    // The first copy is spoilt by the hook and thrown away. The second sees the 200 bookmarks from
    // before and the 200 that the hook added, 400 in all. Any other number would be a mix of
    // states.
    QTest::newRow("written while copied once") << 1 << 400;
    // The 100 bookmarks in the database and the 100 that stand in the log only. A copy that left
    // the log out would give 100.
    QTest::newRow("quiet") << 0 << 100 + 100;
}

void TestSources::firefoxSnapshot()
{
    QFETCH(int, changes);
    QFETCH(int, bookmarks);
    const QString path = FDir.filePath(QString("race%1/places.sqlite").arg(changes));
    QDir().mkpath(QFileInfo(path).path());
    TPlaces places(path);
    places.AddBookmarks(100);
    places.Checkpoint();
    places.AddBookmarks(100); // in the log only
    // Called during each attempt to copy, counted from 1. The checkpoint between the two batches
    // puts the first into the database and lets the second overwrite the log from its start, so
    // the database copied before and the log copied after no longer belong together.
    DatabaseSnapshotHook = [&](int attempt) {
        if (attempt <= changes) {
            places.AddBookmarks(100);
            places.Checkpoint();
            places.AddBookmarks(100);
        }
    };
    TSourceRun run;
    run.SetInline(); // the hook writes through this thread's connection
    run.SetTemplateLines(TTemplate::UrlData, {"$title0 $url"});
    run.SetBaseDir(path);
    run.Start();
    // The hook refers to locals of this function. Left in place, it would be called by the next
    // test that copies a database, when they are gone.
    DatabaseSnapshotHook = nullptr;
    QCOMPARE(run.BookmarkCount(), bookmarks);
    // Neither the copy that was used nor the one that was given up may stay in the temporary
    // folder.
    QCOMPARE(Leftovers(), QStringList());
}

void TestSources::firefoxRollbackJournal_data()
{
    QTest::addColumn<QString>("mode");
    QTest::addColumn<QString>("writer");
    // The three modes differ in what becomes of the journal after a commit: it is deleted, cut to
    // nothing, or kept with its header made invalid. A copier that only asked whether a journal
    // exists would be wrong for the last two.
    for (const char *mode : {"DELETE", "TRUNCATE", "PERSIST"}) {
        // Another process commits again and again, each commit renaming every bookmark.
        QTest::addRow("%s, commits going on", mode) << mode << "commits";
        // A writer that stopped in the middle of a commit: part of the database written, the
        // journal that undoes it beside it.
        QTest::addRow("%s, a writer stopped in a commit", mode) << mode << "stopped";
    }
    // A writer that holds the database in the middle of a commit, for longer than is waited.
    QTest::addRow("DELETE, a writer holding it") << "DELETE"
                                                 << "holding";
}

void TestSources::firefoxRollbackJournal()
{
    // A database in rollback-journal mode (older profiles, tools that set it) while another
    // process writes to it: every page shows one committed state, never the bookmarks of two;
    // where none can be had, the run fails and says why.
    QFETCH(QString, mode);
    QFETCH(QString, writer);
    // Enough rows for the table to span many pages, so that a change of all titles cannot be
    // written in one go.
    const int bookmarks = 3000;
    const QString path = FDir.filePath(QString("journal-%1-%2/places.sqlite").arg(mode, writer));
    QDir().mkpath(QFileInfo(path).path());
    {
        TPlaces places(path);
        places.AddBookmarks(bookmarks, QString(30, u'x'));
        places.Checkpoint();
        // The switch needs the log to be folded in and no other user of the database. It leaves a
        // plain database with the titles of 30 letters, the last state committed before the child
        // starts.
        places.Exec("PRAGMA journal_mode = " + mode);
    }
    const QByteArray file = QFile::encodeName(path);
    // The pipe lets the child say when it has got far enough for the test to begin.
    int ready[2];
    QCOMPARE(::pipe(ready), 0);
    const pid_t child = ::fork();
    // The child uses SQLite's own interface and no Qt, and it leaves by _exit or is killed. It
    // must not run on into the rest of the test or call destructors of objects that belong to the
    // parent.
    if (child == 0) {
        sqlite3 *db = nullptr;
        if (sqlite3_open(file.constData(), &db) != SQLITE_OK)
            ::_exit(2);
        // The runs in the parent take locks as well. The child waits up to ten seconds for them,
        // so that its commits go on and do not fail at once.
        sqlite3_busy_timeout(db, 10000);
        // Apart from write-ahead logging the journal mode belongs to the connection and is not
        // kept in the file, so the child has to set it for itself.
        sqlite3_exec(db, ("PRAGMA journal_mode = " + mode.toLatin1()).constData(), nullptr, nullptr, nullptr);
        if (writer == "commits") {
            (void)!::write(ready[1], "r", 1);
            // Every UPDATE is a transaction of its own that gives all bookmarks one and the same
            // new title. In any committed state the titles are therefore equal, which is what the
            // check for mixed pages rests on. The loop ends only when the child is killed.
            for (int generation = 1;; ++generation)
                sqlite3_exec(db,
                             ("UPDATE moz_bookmarks SET title = 'g" + QByteArray::number(generation) +
                              "' WHERE type = 1")
                                 .constData(),
                             nullptr, nullptr, nullptr);
        }
        // A cache too small for the change: SQLite writes part of it to the database before the
        // commit, the journal holding what it overwrote.
        sqlite3_exec(db, "PRAGMA cache_size = 4", nullptr, nullptr, nullptr);
        // The transaction is begun and not ended. After the byte is sent the child sleeps with its
        // locks held and the change half written.
        sqlite3_exec(db, "BEGIN; UPDATE moz_bookmarks SET title = 'g1' WHERE type = 1", nullptr, nullptr,
                     nullptr);
        (void)!::write(ready[1], "r", 1);
        ::pause();
        ::_exit(0);
    }
    QVERIFY(child > 0);
    char signal;
    // Waits until the child has begun. For "stopped" and "holding" the UPDATE has been carried out
    // by then, so the state the run meets does not depend on luck.
    QCOMPARE(::read(ready[0], &signal, 1), 1);
    ::close(ready[0]);
    ::close(ready[1]);
    // A killed process cannot roll back. Its locks go with it, but the half-written database and
    // the journal stay, as after a crash. For the other writers the child has to live on during
    // the runs.
    if (writer == "stopped") {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    int mixed = 0, failed = 0;
    // Whether a run meets a commit is a matter of timing, so it is tried 60 times. The two other
    // cases are the same at every run and need one round.
    for (int round = 0; round < (writer == "commits" ? 60 : 1); ++round) {
        TSourceRun run;
        run.SetTemplateLines(TTemplate::FolderHeader, {});
        run.SetTemplateLines(TTemplate::FolderFooter, {});
        run.SetTemplateLines(TTemplate::UrlData, {"$title0"});
        run.SetBaseDir(path);
        try {
            run.Start();
        } catch (const EPulmekError &error) {
            // Held too long: a failure that says so, never a page.
            QVERIFY2(
                error.Message().endsWith("the browser keeps it locked for writing; close the browser or try "
                                         "again"),
                qPrintable(error.Message()));
            ++failed;
            continue;
        }
        // Without the header and footer of the page. The folder templates are empty, so every line
        // between is a title.
        const QStringList titles = run.Lines().mid(1, run.Lines().size() - 2);
        QCOMPARE(titles.size(), bookmarks);
        // Titles that are not all equal come from two different commits. The pages are counted and
        // not failed at once, so that all rounds are run.
        if (titles.count(titles.first()) != titles.size())
            ++mixed;
        // The commit that never ended is not on the page.
        if (writer == "stopped")
            QCOMPARE(titles.first(), QString(30, u'x'));
    }
    if (writer != "stopped") {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    QCOMPARE(mixed, 0);
    // Only a writer that keeps its lock beyond the waiting time makes the run fail. Commits that
    // come and go, and a journal left behind, must both be coped with.
    QCOMPARE(failed, writer == "holding" ? 1 : 0);
    QCOMPARE(Leftovers(), QStringList());
}

void TestSources::firefoxEmptyLog()
{
    // An empty write-ahead log beside a database in rollback-journal mode is no log: SQLite reads
    // the database as if it were not there, and so does a copy.
    const QString path = FDir.filePath("emptylog/places.sqlite");
    QDir().mkpath(QFileInfo(path).path());
    {
        // The block closes the connection before the empty log is laid beside the file, so SQLite
        // has no chance to remove or use it.
        TPlaces places(path);
        places.AddBookmarks(3);
        places.Checkpoint();
        places.Exec("PRAGMA journal_mode = DELETE");
    }
    // The file exists but has no bytes, not even the header of a log. A copier that went by its
    // existence would treat the database as one in write-ahead mode.
    WriteBytes(path + "-wal", QByteArray());
    TSourceRun run;
    run.SetTemplateLines(TTemplate::FolderHeader, {});
    run.SetTemplateLines(TTemplate::FolderFooter, {});
    run.SetTemplateLines(TTemplate::UrlData, {"$url"});
    run.SetBaseDir(path);
    run.Start();
    QCOMPARE(run.Lines(), QStringList({"H", "http://e/100", "http://e/101", "http://e/102", "F"}));
}

// A places.sqlite of a schema version as Firefox laid it out, with a bookmark in each root, one in
// a tag (which is not shown), a separator, and from Firefox 4 on a mobile root. What matters here
// of the schema's history: moz_bookmarks has a guid from version 11, the roots have Firefox's
// constant guids from 25 (the mobile root from 36; Sync marked it with an annotation before),
// moz_bookmarks_roots names them until 30. naming: "schema" as Firefox had it, "nowhere" with
// neither guids nor moz_bookmarks_roots, "none" without any root.
static QStringList PlacesSchema(int version, const QString &naming)
{
    // Any naming other than "schema" goes without the guid column, whatever the version. That is
    // also how the database "without titles" is made.
    const bool guids = version >= 11 && naming == "schema";
    const bool constantGuids = guids && version >= 25;
    const bool rootsTable = version < 31 && naming == "schema";
    const bool mobile = version >= 11;
    // The mobile root is younger than the rest, so from 25 to 35 the other roots have their
    // constant guids while this one still has a made-up guid and is found by its annotation.
    const bool mobileGuid = constantGuids && version >= 36;
    // The statements are run in this order, so the tables come before the rows that go into them.
    QStringList sql{
        QString("PRAGMA user_version = %1").arg(version),
        QString(
            "CREATE TABLE moz_places (id INTEGER PRIMARY KEY, url LONGVARCHAR, title LONGVARCHAR, rev_host "
            "LONGVARCHAR, visit_count INTEGER DEFAULT 0, hidden INTEGER DEFAULT 0 NOT NULL, typed INTEGER "
            "DEFAULT "
            "0 NOT NULL, favicon_id INTEGER, frecency INTEGER DEFAULT -1 NOT NULL%1%2)")
            .arg(version >= 11 ? ", last_visit_date INTEGER, guid TEXT" : "",
                 version >= 30
                     ? ", foreign_count INTEGER DEFAULT 0 NOT NULL, url_hash INTEGER DEFAULT 0 NOT NULL"
                     : ""),
        QString(
            "CREATE TABLE moz_bookmarks (id INTEGER PRIMARY KEY, type INTEGER, fk INTEGER DEFAULT NULL, "
            "parent "
            "INTEGER, position INTEGER, title LONGVARCHAR, keyword_id INTEGER, folder_type TEXT, dateAdded "
            "INTEGER, lastModified INTEGER%1%2)")
            .arg(guids ? ", guid TEXT" : "",
                 version >= 43
                     ? ", syncStatus INTEGER NOT NULL DEFAULT 0, syncChangeCounter INTEGER NOT NULL DEFAULT 1"
                     : ""),
        "CREATE TABLE moz_anno_attributes (id INTEGER PRIMARY KEY, name VARCHAR(32) UNIQUE NOT NULL)",
        "CREATE TABLE moz_items_annos (id INTEGER PRIMARY KEY, item_id INTEGER NOT NULL, anno_attribute_id "
        "INTEGER, "
        "content LONGVARCHAR, flags INTEGER DEFAULT 0, expiration INTEGER DEFAULT 0, type INTEGER DEFAULT 0)",
        "INSERT INTO moz_places (id, url) VALUES (100, 'http://m/'), (101, 'http://t/'), (102, 'http://u/'), "
        "(103, 'http://mo/'), (104, 'place:folder=TOOLBAR')",
    };
    if (rootsTable)
        sql << "CREATE TABLE moz_bookmarks_roots (root_name VARCHAR(16) UNIQUE, folder_id INTEGER)"
            << "INSERT INTO moz_bookmarks_roots VALUES ('places', 1), ('menu', 2), ('toolbar', 3), ('tags', "
               "4), "
               "('unfiled', 5)";
    // id, type, fk, parent, position, title, guid as Firefox gave it then
    QList<QStringList> rows;
    // With "none" the roots are left out, but the bookmarks below are still added. They point to
    // parents that do not exist, and the run must fail and not show an empty page.
    if (naming != "none")
        rows = {{"1", "2", "NULL", "0", "0", "''", "root________"},
                {"2", "2", "NULL", "1", "0", "'Bookmarks Menu'", "menu________"},
                {"3", "2", "NULL", "1", "1", "'Bookmarks Toolbar'", "toolbar_____"},
                {"4", "2", "NULL", "1", "2", "'Tags'", "tags________"},
                {"5", "2", "NULL", "1", "3", "'Unsorted Bookmarks'", "unfiled_____"}};
    // One bookmark for each root shows whether that root was found. The separator, the query and
    // the bookmark below the tag must not appear.
    rows += QList<QStringList>{{"10", "1", "100", "2", "0", "'M'", "bookmark0010"},
                               {"11", "3", "NULL", "2", "1", "NULL", "separator011"},
                               {"12", "1", "104", "2", "2", "'Most visited'", "query0000012"},
                               {"13", "1", "101", "3", "0", "'T'", "bookmark0013"},
                               {"14", "1", "102", "5", "0", "'U'", "bookmark0014"},
                               {"15", "2", "NULL", "4", "0", "'a tag'", "tagfolder015"},
                               {"16", "1", "100", "15", "0", "NULL", "tagged000016"}};
    if (mobile && naming != "none") {
        rows += QStringList{"6", "2", "NULL", "1", "4", "'Mobile Bookmarks'", "mobile______"};
        rows += QStringList{"17", "1", "103", "6", "0", "'Mo'", "bookmark0017"};
        // Item 6 is the mobile root. The annotation is the only mark of it where the guid cannot
        // tell.
        if (!mobileGuid)
            sql << "INSERT INTO moz_anno_attributes VALUES (1, 'mobile/bookmarksRoot')"
                << "INSERT INTO moz_items_annos (id, item_id, anno_attribute_id, content) VALUES (1, 6, 1, "
                   "'1')";
    }
    // A root's guid ends in an underscore, and that is how its row is recognized here. Where the
    // guids were not constant yet, "menu________" becomes "rndmenu_____": again twelve characters,
    // but nothing a reader could look for.
    for (const QStringList &row : rows) {
        // Before the roots' guids were constant, each had a guid made up as any other.
        const QString guid = row[6].endsWith("_") && !(constantGuids && (row[0] != "6" || mobileGuid))
                                 ? "rnd" + row[6].left(9)
                                 : row[6];
        sql << QString("INSERT INTO moz_bookmarks (id, type, fk, parent, position, title%1) VALUES (%2%3)")
                   .arg(guids ? ", guid" : "", row.mid(0, 6).join(", "), guids ? ", '" + guid + "'" : "");
    }
    return sql;
}

void TestSources::firefoxSchemas_data()
{
    // Every schema version Firefox has written since Firefox 3 (6) up to today's: a profile
    // carried forward for years, or an old backup, reads.
    QTest::addColumn<int>("version");
    QTest::addColumn<QString>("naming");
    QTest::addColumn<QString>("what"); // the failure; empty: read
    // Version 6 to version 86, one row each, 81 in all. The thresholds in PlacesSchema() are 11,
    // 25, 30, 31, 36 and 43, so both sides of each are covered.
    for (int version = 6; version <= 86; ++version)
        QTest::addRow("schema %d", version) << version << "schema"
                                            << "";
    // Neither guids nor the table of roots is there, so only the structure of the tree is left to
    // find them by, once without and once with the mobile root.
    QTest::newRow("roots named nowhere, Firefox 3.6") << 10 << "nowhere"
                                                      << "";
    QTest::newRow("roots named nowhere, Firefox 20") << 22 << "nowhere"
                                                     << "";
    // Not what Firefox writes: a failure that says what is wrong, never an empty page.
    QTest::newRow("no root at all") << 50 << "none"
                                    << "none of Firefox's bookmark roots can be found in it";
    QTest::newRow("bookmarks without titles")
        << 50 << "untitled"
        << "it is no Firefox bookmarks database of a kind known (moz_bookmarks has no title)";
}

void TestSources::firefoxSchemas()
{
    QFETCH(int, version);
    QFETCH(QString, naming);
    QFETCH(QString, what);
    const QString path = FDir.filePath(QString("schemas/%1-%2/places.sqlite").arg(naming).arg(version));
    QDir().mkpath(QFileInfo(path).path());
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", path);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (QString statement : PlacesSchema(version, naming)) {
            // The column is renamed both where the table is made and where rows are added.
            // "keyword_id" in the searched text keeps the title of moz_places out of it. The
            // wording must follow that of PlacesSchema().
            if (naming == "untitled")
                statement.replace(", title LONGVARCHAR, keyword_id", ", name LONGVARCHAR, keyword_id")
                    .replace("position, title", "position, name");
            QVERIFY2(q.exec(statement), qPrintable(statement + ": " + q.lastError().text()));
        }
    }
    QSqlDatabase::removeDatabase(path);
    TSourceRun run;
    run.SetTemplateLines(TTemplate::Header, {});
    run.SetTemplateLines(TTemplate::Footer, {});
    run.SetTemplateLines(TTemplate::FolderHeader, {"FH $title0"});
    run.SetTemplateLines(TTemplate::FolderFooter, {"FF"});
    run.SetTemplateLines(TTemplate::UrlData, {"$title0|$url"});
    run.SetBaseDir(path);
    if (!what.isEmpty()) {
        // Uses a run of its own with its own first page, so the templates set above do not matter
        // here.
        FailsKeepingPage(path, what);
        return;
    }
    run.Start();
    // The roots are titled by the program and not by the database: the row says "Unsorted
    // Bookmarks", the page "Other Bookmarks".
    QStringList page{"FH Bookmarks Menu",  "M|http://m/", "FF", "FH Bookmarks Toolbar", "T|http://t/", "FF",
                     "FH Other Bookmarks", "U|http://u/", "FF"};
    // From this version on PlacesSchema() adds the mobile root and its bookmark, at the last
    // position.
    if (version >= 11)
        page << "FH Mobile Bookmarks"
             << "Mo|http://mo/"
             << "FF";
    QCOMPARE(run.Lines().mid(1, run.Lines().size() - 2), page);
}

void TestSources::firefoxValuesOfAnyType()
{
    // SQLite keeps what it is given whatever a column's type: a title as bytes, a number, nothing;
    // a bookmark whose place is gone has no URL.
    const QString name = "anytype/places.sqlite";
    // The new rows go into the menu at positions 4 to 10, behind those of MakePlaces(), so they
    // come out in a row on the page.
    const QString path = MakePlaces(name, true);
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", name);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("INSERT INTO moz_places (id, url) VALUES (200, 'http://b/'), (201, 'http://c/'), "
                       "(202, 'http://d/'), (203, 'http://e/'), (204, X'687474703A2F2F662F'), (205, '')"));
        QVERIFY(q.exec("INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) VALUES "
                       "(30, 1, 200, 2, 4, X'C3A974C3A9', 'g30'), (31, 1, 201, 2, 5, 42, 'g31'), "
                       "(32, 1, 202, 2, 6, 1.5, 'g32'), (33, 1, 203, 2, 7, '', 'g33'), "
                       "(34, 1, 204, 2, 8, 'Bytes', 'g34'), (35, 1, 999, 2, 9, 'Gone', 'g35'), "
                       "(36, 1, 205, 2, 10, 'Empty', 'g36')"));
    }
    QSqlDatabase::removeDatabase(name);
    TSourceRun run;
    run.SetTemplateLines(TTemplate::UrlData, {"$title0|$url"});
    run.SetBaseDir(path);
    run.Start();
    const QStringList lines = run.Lines();
    // The first of the seven lines is looked for, as its place depends on the other rows. If it is
    // missing the whole page is printed.
    const qsizetype from = lines.indexOf("été|http://b/");
    QVERIFY2(from > 0, qPrintable(lines.join(u'\n')));
    QCOMPARE(lines.mid(from, 7),
             QStringList({"été|http://b/", "42|http://c/", "1.5|http://d/", "http://e/|http://e/",
                          "Bytes|http://f/", "Gone|???", "Empty|"}));
}

void TestSources::firefoxDamaged_data()
{
    QTest::addColumn<bool>("parentIndex");
    QTest::newRow("read through Firefox's index of folders") << true;
    // The copy of another tool may lack it: the table is read whole to make one, which the damage
    // stops; what can still be read of the table is read.
    QTest::newRow("without an index of folders") << false;
}

void TestSources::firefoxDamaged()
{
    // One page of moz_bookmarks damaged in the middle of the table: what SQLite can still give is on
    // the page, and the damage is said as a part not read.
    QFETCH(bool, parentIndex);
    const QString path = FDir.filePath(QString("damaged-%1/places.sqlite").arg(parentIndex));
    QDir().mkpath(QFileInfo(path).path());
    int rootPage = 0;
    {
        TPlaces places(path);
        // Dropped before the bookmarks are added. The damaged table then has no other way in than
        // through its own pages.
        if (!parentIndex)
            places.Exec("DROP INDEX moz_bookmarks_parentindex");
        // 3000 titles of 40 letters take up many pages, so the root page of the table holds
        // references to others and no rows. The check of the page's type below relies on that.
        places.AddBookmarks(3000, QString(40, u'x'));
        places.Checkpoint();
        QSqlQuery q(places.Db());
        // SQLite names the first page of every table in sqlite_master. The number is valid for the
        // file as the checkpoint has left it.
        QVERIFY(q.exec("SELECT rootpage FROM sqlite_master WHERE name = 'moz_bookmarks'") && q.next());
        rootPage = q.value(0).toInt();
        // A query that is still open would keep the database in use, and the journal mode could
        // not be changed.
        q.finish();
        places.Exec("PRAGMA journal_mode = DELETE");
    }
    QFile file(path);
    QVERIFY(file.open(QIODevice::ReadWrite));
    constexpr qint64 PageSize = 4096;
    // Pages are counted from 1, so page 2 begins at byte 4096.
    QVERIFY(file.seek((rootPage - 1) * PageSize));
    const QByteArray root = file.read(PageSize);
    QCOMPARE(quint8(root[0]), quint8(0x05)); // an interior page of the table
    // The number of cells is in bytes 3 and 4 of the page's header, higher byte first.
    const int cells = (quint8(root[3]) << 8) | quint8(root[4]);
    const int cell = (quint8(root[12 + cells]) << 8) | quint8(root[12 + cells + 1]); // the middle one
    // A cell of such a page begins with the number of the page below it, in four bytes, highest
    // first. That page is the one to be damaged.
    const int child = (quint8(root[cell]) << 24) | (quint8(root[cell + 1]) << 16) |
                      (quint8(root[cell + 2]) << 8) | quint8(root[cell + 3]);
    QVERIFY(file.seek((child - 1) * PageSize));
    // The whole page is overwritten, its header too, so SQLite sees at once that it is damaged.
    // The pages before and after it stay as they were.
    QCOMPARE(file.write(QByteArray(PageSize, '\xFF')), PageSize);
    file.close();

    TSourceRun run;
    run.SetTemplateLines(TTemplate::FolderHeader, {});
    run.SetTemplateLines(TTemplate::FolderFooter, {});
    run.SetTemplateLines(TTemplate::UrlData, {"$url"});
    run.SetBaseDir(path);
    run.Start();
    // One damaged page is one problem, however many bookmarks were on it, and the run itself does
    // not fail.
    QCOMPARE(run.ProblemCount(), 1);
    QVERIFY2(run.Problems.first().startsWith(path) && run.Problems.first().contains("damaged"),
             qPrintable(run.Problems.first()));
    const QStringList lines = run.Lines();
    QCOMPARE(lines.at(1), "http://e/100"); // the table's first page, behind the header
    const qsizetype read = lines.filter("http://e/").size();
    // More than 100 shows that reading did not stop at the first pages, fewer than 3000 that
    // something was really lost. The exact number depends on how many rows SQLite put on a page.
    QVERIFY2(read > 100 && read < 3000, qPrintable(QString::number(read)));
    // The source may still be cleaning up on its own thread when Start has returned. Without
    // waiting, a copy about to be removed could be counted as left behind.
    QVERIFY(TReadAhead::WaitForSources(std::chrono::seconds(30)));
    QCOMPARE(Leftovers(), QStringList());

    // A database whose every page is damaged cannot be read at all: a failure naming it.
    QVERIFY(file.open(QIODevice::ReadWrite));
    const qint64 size = file.size();
    // The first 100 bytes are the header of the database. They stay, so the file is still taken
    // for a database, and everything behind them is overwritten.
    QVERIFY(file.seek(100));
    QCOMPARE(file.write(QByteArray(size - 100, '\xFF')), size - 100);
    file.close();
    FailsKeepingPage(path, "damaged");
}

void TestSources::firefoxFailures_data()
{
    QTest::addColumn<QString>("layout");
    QTest::addColumn<QString>("what"); // empty: read, with the bookmarks of the log
    QTest::newRow("through a link, the log beside the database itself") << "link"
                                                                        << "";
    // The log has to be a thing that exists but cannot be copied, for which a folder of that name
    // serves.
    QTest::newRow("a log that cannot be copied") << "log is a folder"
                                                 << "its write-ahead log";
    QTest::newRow("always written while copied") << "busy"
                                                 << "the browser changed it while it was copied, 5 times";
}

void TestSources::firefoxFailures()
{
    QFETCH(QString, layout);
    QFETCH(QString, what);
    const QString folder = FDir.filePath("failures-" + layout);
    QDir().mkpath(folder + "/profile");
    QDir().mkpath(folder + "/elsewhere");
    const QString database = folder + "/profile/places.sqlite";
    // Stays open throughout, so the ten bookmarks remain in the log and a run that finds all of
    // them must have read it.
    TPlaces places(database);
    places.AddBookmarks(10); // in the log only
    QString base = database;
    // The log lies beside the real database and none beside the link. Looking for it next to the
    // path as given would lose the bookmarks.
    if (layout == "link") {
        base = folder + "/elsewhere/places.sqlite";
        QVERIFY(QFile::link(database, base));
    } else if (layout == "log is a folder") {
        // Leaving write-ahead mode removes the log file, and only then is its name free for the
        // folder.
        places.Checkpoint();
        places.Exec("PRAGMA journal_mode = DELETE");
        QVERIFY(QDir().mkpath(database + "-wal"));
    }
    // For "busy" the browser commits one bookmark during every attempt, so no copy is ever of a
    // quiet database and the run has to give up after five. In the other cases the hook does
    // nothing.
    DatabaseSnapshotHook = [&](int) {
        if (layout == "busy")
            places.AddBookmarks(1);
    };
    TSourceRun run;
    run.SetInline();
    run.SetBaseDir(base);
    try {
        run.Start();
        // Cleared on both ways out, here and in the handler, before any check that could leave the
        // function.
        DatabaseSnapshotHook = nullptr;
        QVERIFY2(what.isEmpty(), "no error");
        QCOMPARE(run.BookmarkCount(), 10);
    } catch (const EPulmekError &error) {
        DatabaseSnapshotHook = nullptr;
        QVERIFY2(!what.isEmpty() && error.Message().contains(what), qPrintable(error.Message()));
    }
    QCOMPARE(Leftovers(), QStringList());
}

void TestSources::firefoxInAFolderNotUtf8()
{
    // A profile in a folder whose name is not valid UTF-8 is read as a folder of shortcuts is.
    const QByteArray folder = QFile::encodeName(FDir.path()) + "/caf\xe9";
    // The byte E9 alone is no valid UTF-8, so the folder is made by a system call that takes bytes
    // as they are.
    QVERIFY(::mkdir(folder.constData(), 0700) == 0);
    {
        // The database is made under a plain name and moved afterwards, since Qt takes the path of
        // a database as text. The change of journal mode leaves a single file with no log beside
        // it that would have to be moved too.
        TPlaces places(FDir.filePath("plain.sqlite"));
        places.AddBookmarks(3);
        places.Checkpoint();
        places.Exec("PRAGMA journal_mode = DELETE");
    }
    QVERIFY(::rename(QFile::encodeName(FDir.filePath("plain.sqlite")).constData(),
                     (folder + "/places.sqlite").constData()) == 0);
    TSourceRun run;
    // The base is text as well. QString::fromUtf8 would turn E9 into U+FFFD and the folder would
    // not be found, hence the program's own DecodePath.
    run.SetBaseDir(DecodePath(folder + "/places.sqlite"));
    run.Start();
    QCOMPARE(run.BookmarkCount(), 3);
}

void TestSources::firefoxStoppedLeavesNoCopy()
{
    // A run stopped while the database is copied or read leaves no copy behind.
    const QString path = FDir.filePath("stop/places.sqlite");
    QDir().mkpath(QFileInfo(path).path());
    TPlaces places(path);
    places.AddBookmarks(2000);
    // Three moments to stop at: the very first event, one shortly after it and one much later.
    // Which part of the work is going on then depends on timing, and none may leave a copy.
    for (const int at : {1, 3, 50}) {
        TSourceRun run;
        run.SetBaseDir(path);
        run.OnEvents = [at](TTestHost &r) {
            // Events may still come after the run has ended, so it is asked whether there is
            // anything to stop.
            if (r.Events == at && r.Running())
                r.Stop();
        };
        run.Start();
        // Stopping ends the page and not at once the reading thread, which still has its copy to
        // remove.
        QVERIFY(TReadAhead::WaitForSources(std::chrono::seconds(30)));
        QCOMPARE(Leftovers(), QStringList());
    }
}

void TestSources::severalSources_data()
{
    QTest::addColumn<bool>("runInline");
    QTest::newRow("read ahead") << false;
    QTest::newRow("inline") << true;
}

void TestSources::severalSources()
{
    QFETCH(bool, runInline);
    // A folder tree, a Netscape file and a Chromium file on one page: each source's block after
    // the last, each with its own base's levels and paths.
    const QString folder = FDir.filePath("several/Favs");
    WriteBytes(folder + "/Sub/s.url", "[InternetShortcut]\nURL=http://s/\n");
    WriteBytes(folder + "/Sub/Deeper/d.url", "[InternetShortcut]\nURL=http://d/\n");
    const QString netscape =
        Write("several/exported.html", "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<H1>Mine</H1>\n"
                                       "<DL><p>\n<DT><H3>N</H3>\n<DL><p>\n"
                                       "<DT><A HREF=\"http://n/\">n</A>\n</DL><p>\n</DL><p>\n");
    const QString chromium = Write("several/Bookmarks", R"({"roots": {"bookmark_bar": {"type": "folder",
        "name": "Bar", "children": [{"type": "url", "name": "c", "url": "http://c/"}]}}})");
    TSourceRun run;
    // The same page is expected whether the sources are read ahead on a thread or on the run's
    // own.
    run.Generator.SetWalkAhead(!runInline);
    run.SetTemplateLines(TTemplate::FolderHeader, {"FH $level $title0"});
    run.SetTemplateLines(TTemplate::FolderFooter, {"FF $level"});
    run.SetTemplateLines(TTemplate::UrlData, {"$level $path1 $title0 $url"});
    run.SetBaseDir(folder);
    run.SetMoreBases({netscape, chromium});
    run.Start();
    // Levels begin at 1 for every source, and a bookmark is one deeper than its folder: s lies in
    // Sub, which is at 2, so it is at 3. Paths too are counted from each source's own base. The
    // Chromium file, with no profile name to be found, is titled by its folder, "several".
    QCOMPARE(run.Lines(), QStringList({"H",
                                       "FH 1 Favs",
                                       "FH 2 Sub",
                                       "3 Sub s http://s/",
                                       "FH 3 Deeper",
                                       "4 Sub/Deeper d http://d/",
                                       "FF 3",
                                       "FF 2",
                                       "FF 1",
                                       "FH 1 Mine",
                                       "FH 2 N",
                                       "3 N n http://n/",
                                       "FF 2",
                                       "FF 1",
                                       "FH 1 several",
                                       "FH 2 Bar",
                                       "3 Bar c http://c/",
                                       "FF 2",
                                       "FF 1",
                                       "F"}));
    // Three folders come from the tree, Favs, Sub and Deeper, and two from each file, as every
    // base counts as one.
    QCOMPARE(run.FolderCount(), 7);
    QCOMPARE(run.BookmarkCount(), 4);

    // A source that cannot be read fails the run before its page begins, wherever it stands; the
    // last page stays.
    const QStringList page = run.Lines();
    // The bad source stands last, behind two good ones. The page must not be begun with them
    // before the failure is found.
    for (const QString &bad :
         {FDir.filePath("several/missing"), Write("several/plain.txt", "no bookmarks")}) {
        run.SetMoreBases({netscape, bad});
        QVERIFY_THROWS_EXCEPTION(EPulmekError, run.Start());
        QCOMPARE(run.Lines(), page);
        QCOMPARE(run.FolderCount(), 0); // not one step was taken
    }
}

void TestSources::details_data()
{
    // Files below the row's own folder; "places.sqlite" holds statements run on a new Firefox
    // database, one a line. The base is the first file's (or, for shortcuts, the folder "Favs").
    QTest::addColumn<TFiles>("files");
    // Netscape times may be in seconds, milliseconds or microseconds: 1700000300123 gives
    // 1700000300, and 1700000400000000 gives 1700000400, while "0" and "junk" give nothing.
    // Chromium counts microseconds from 1601, which is 11644473600 seconds before 1970:
    // 13345678900000000 is 13345678900 seconds and so 1701205300.
    QTest::addColumn<QStringList>("page");
    // Folders: title|added|modified|toolbar|note; bookmarks: title|added|modified|tags|keyword|note,
    // times in seconds.
    QTest::newRow("Netscape")
        << TFiles{{"bookmarks.html",
                   "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
                   "<DT><H3 ADD_DATE=\"1700000000\" LAST_MODIFIED=\"1700000100\" "
                   "PERSONAL_TOOLBAR_FOLDER=\"true\">Bar</H3>\n<DD>Folder &amp; note\n<DL><p>\n"
                   "<DT><A HREF=\"http://a/\" ADD_DATE=\"1700000200\" LAST_MODIFIED=\"1700000300123\" "
                   "TAGS=\"x,y z\" SHORTCUTURL=\"kw\">A</A>\n<DD>Two\nlines &amp; <i>markup</i>\n"
                   "<DT><A HREF=\"http://b/\" ADD_DATE=\"1700000400000000\">B</A>\n"
                   "<DT><A HREF=\"http://c/\" ADD_DATE=\"0\" LAST_MODIFIED=\"junk\">C</A><DD>\n"
                   "</DL><p>\n<HR><DD>after a rule: nobody's\n"
                   "<DT><H3 PERSONAL_TOOLBAR_FOLDER=\"false\">Other</H3>\n<DL><p></DL><p>\n</DL>\n"}}
        << QStringList{"FH Bookmarks||||",
                       "FH Bar|1700000000|1700000100|true|Folder & note",
                       "A|1700000200|1700000300|x,y z|kw|Two\nlines & <i>markup</i>",
                       "B|1700000400||||",
                       "C|||||",
                       "FF",
                       "FH Other||||",
                       "FF",
                       "FF"};
    // Times in microseconds since 1601; a folder's come behind its children.
    QTest::newRow("Chromium") << TFiles{{"Default/Bookmarks",
                                         R"({"roots": {"bookmark_bar": {"children": [
                        {"children": [{"date_added": "13345678901234567", "date_last_used": "13345678999000000",
                                       "name": "A", "type": "url", "url": "http://a/"}],
                         "date_added": "13345678900000000", "date_modified": "13345678950000000",
                         "name": "Bar", "type": "folder"},
                        {"date_added": "0", "date_last_used": "x", "name": "B", "type": "url", "url": "http://b/"},
                        {"date_added": "13345678700000000", "name": "Empty", "type": "folder"}],
                      "date_added": "13345678800000000", "date_modified": "0", "name": "Bookmarks bar",
                      "type": "folder"},
                      "other": {"children": [{"name": "O", "type": "url", "url": "http://o/"}],
                                "name": "Other bookmarks", "type": "folder"}}})"}}
                              << QStringList{"FH Default||||",
                                             "FH Bookmarks bar|1701205200||true|",
                                             "FH Bar|1701205300|1701205350||",
                                             "A|1701205301|1701205399|||",
                                             "FF",
                                             "B|||||",
                                             "FH Empty|1701205100|||",
                                             "FF",
                                             "FF",
                                             "FH Other bookmarks||||",
                                             "O|||||",
                                             "FF",
                                             "FF"};
    // Times come in three forms. 22:15:00+01:00 is 21:15:00 in UTC and so 1699996500, a time
    // without a zone is taken as UTC, and a plain number is a count of seconds. Blanks around a
    // description are dropped, and the markup within it leaves its text. The description of the
    // file itself is not shown.
    QTest::newRow("XBEL")
        << TFiles{{"bookmarks.xbel",
                   "<?xml version=\"1.0\"?>\n<xbel version=\"1.0\"><title>T</title><desc>the file's</desc>\n"
                   "<folder added=\"2023-11-14T22:13:20Z\" modified=\"2023-11-14T22:15:00+01:00\">"
                   "<title>Bar</title><desc>Folder note</desc>\n"
                   "<bookmark href=\"http://a/\" added=\"2023-11-14T22:16:40\" modified=\"1700000300\">"
                   "<title>A</title><desc> About <b>a</b> </desc></bookmark>\n"
                   "<bookmark href=\"http://b/\" added=\"garbage\"><title>B</title></bookmark>\n"
                   "</folder></xbel>\n"}}
        << QStringList{"FH T||||",
                       "FH Bar|1700000000|1699996500||Folder note",
                       "A|1700000200|1700000300|||About a",
                       "B|||||",
                       "FF",
                       "FF"};
    // Tags are folders below the tags' root holding a bookmark of the same place; a keyword and a
    // description belong to the place and the item.
    QTest::newRow("Firefox")
        << TFiles{{"ab.default/places.sqlite",
                   "INSERT INTO moz_places (id, url) VALUES (100, 'http://a/'), (101, 'http://t/')\n"
                   "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid, dateAdded, "
                   "lastModified) VALUES (10, 2, NULL, 2, 0, 'Bar', 'f1', 1700000000000000, "
                   "1700000100000000), "
                   "(11, 1, 100, 10, 0, 'A', 'b1', 1700000200000000, 1700000300000000), "
                   "(12, 1, 101, 3, 0, 'T', 'b2', NULL, 0), "
                   "(20, 2, NULL, 4, 0, 'zeta', 't1', 1, 1), (21, 1, 100, 20, 0, NULL, 't2', 1, 1), "
                   "(22, 2, NULL, 4, 1, 'alpha, beta', 't3', 1, 1), (23, 1, 100, 22, 0, NULL, 't4', 1, 1)\n"
                   "INSERT INTO moz_keywords (keyword, place_id) VALUES ('kw', 100)\n"
                   "INSERT INTO moz_anno_attributes (id, name) VALUES (1, 'bookmarkProperties/description')\n"
                   "INSERT INTO moz_items_annos (item_id, anno_attribute_id, content) VALUES "
                   "(10, 1, 'Folder note'), (11, 1, 'Note A')"}}
        << QStringList{"FH ab.default||||",
                       "FH Bookmarks Menu|1797383915|1797383915||",
                       "FH Bar|1700000000|1700000100||Folder note",
                       "A|1700000200|1700000300|alpha, beta,zeta|kw|Note A",
                       "FF",
                       "FF",
                       "FH Bookmarks Toolbar|1797383915|1797383915|true|",
                       "T|||||",
                       "FF",
                       "FF"};
    // Falkon keeps a bookmark's description and keyword, no times.
    QTest::newRow("Falkon")
        << TFiles{{"default/bookmarks.json",
                   R"({"roots": {"bookmark_bar": {"children": [{"description": "Note & more", "keyword": "kw",
                      "name": "A", "type": "url", "url": "http://a/", "visit_count": 2}, {"type": "separator"}],
                      "description": "Bookmarks located in Bookmarks Toolbar", "expanded": true,
                      "expanded_sidebar": true, "name": "Bookmarks Toolbar", "type": "folder"},
                      "other": {"children": [], "name": "Unsorted Bookmarks", "type": "folder"}}, "version": 1})"}}
        << QStringList{"FH default||||", "FH Bookmarks Toolbar|||true|", "A||||kw|Note & more", "FF", "FF"};
    // Safari keeps a Reading List item's preview and when it was added.
    QTest::newRow("Safari")
        << TFiles{{"Safari/Bookmarks.plist",
                   "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict>"
                   "<key>Children</key><array><dict><key>Children</key><array><dict><key>ReadingList</key>"
                   "<dict><key>DateAdded</key><date>2023-11-14T22:13:20Z</date><key>PreviewText</key>"
                   "<string>A preview &amp; "
                   "more</string></dict><key>URIDictionary</key><dict><key>title</key>"
                   "<string>R</string></dict><key>URLString</key><string>http://r/</string>"
                   "<key>WebBookmarkType</key><string>WebBookmarkTypeLeaf</string></dict></array>"
                   "<key>Title</key><string>com.apple.ReadingList</string><key>WebBookmarkType</key>"
                   "<string>WebBookmarkTypeList</string></dict></array><key>Title</key><string></string>"
                   "<key>WebBookmarkType</key><string>WebBookmarkTypeList</string></dict></plist>\n"}}
        << QStringList{"FH Safari||||", "FH Reading List||||", "R|1700000000||||A preview & more", "FF",
                       "FF"};
    // A quickmark's name is its keyword too.
    QTest::newRow("qutebrowser quickmarks") << TFiles{{"quickmarks", "my news http://n/\n"}}
                                            << QStringList{"FH Quickmarks||||", "my news||||my news|", "FF"};
    // "Modified=" as Windows writes it (a FILETIME's bytes and one more), else the file's time.
    QTest::newRow("shortcuts")
        << TFiles{{"Favs/a.url", "[InternetShortcut]\r\nURL=http://a/\r\nModified=87D67FC64717DA0104\r\n"},
                  {"Favs/b.url", "[InternetShortcut]\r\nURL=http://b/\r\n"},
                  {"Favs/c.url", "[InternetShortcut]\r\nURL=http://c/\r\nModified=zz\r\n"}}
        << QStringList{"FH Favs||||", "a||1700000000|||", "b||1600000000|||", "c||1600000000|||", "FF"};
}

void TestSources::details()
{
    // What each source keeps of a bookmark or folder beside its title and address, where the
    // templates ask for it; empty where a source has none.
    QFETCH(TFiles, files);
    QFETCH(QStringList, page);
    const QString dir = FDir.filePath(QString("details-%1").arg(QTest::currentDataTag()));
    QString base;
    for (auto file = files.cbegin(); file != files.cend(); ++file) {
        const QString path = dir + "/" + file.key();
        if (file.key().endsWith("places.sqlite")) {
            QDir().mkpath(QFileInfo(path).absolutePath());
            {
                QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", path);
                db.setDatabaseName(path);
                QVERIFY(db.open());
                QSqlQuery q(db);
                // The schema comes first, then the row's own statements. The text is split at
                // newlines, so each statement must be on a line by itself.
                const QStringList statements =
                    testutil::FirefoxPlacesSchema() + QString::fromUtf8(file.value()).split('\n');
                for (const QString &statement : statements)
                    QVERIFY2(q.exec(statement), qPrintable(statement + ": " + q.lastError().text()));
            }
            QSqlDatabase::removeDatabase(path);
        } else {
            WriteBytes(path, file.value());
            // Sets the times of access and change of every file to a fixed moment. Shortcuts
            // without a readable "Modified=" show it, which would otherwise be the time of the
            // test.
            const timespec times[2] = {{1600000000, 0}, {1600000000, 0}};
            QCOMPARE(::utimensat(AT_FDCWD, QFile::encodeName(path).constData(), times, 0), 0);
        }
        // The first file in the order of the names decides. For a shortcut it is the folder around
        // it, so that all three of them are read.
        if (base.isEmpty())
            base = file.key().endsWith(".url") ? QFileInfo(path).absolutePath() : path;
    }
    TSourceRun run;
    run.SetTemplateLines(TTemplate::Header, {});
    run.SetTemplateLines(TTemplate::Footer, {});
    // The titles and order of the fields follow the form described in details_data(), with times
    // turned into seconds.
    run.SetTemplateLines(TTemplate::FolderHeader,
                         {"FH ${title}|${added|unix}|${modified|unix}|${toolbar}|${note}"});
    run.SetTemplateLines(TTemplate::FolderFooter, {"FF"});
    run.SetTemplateLines(TTemplate::UrlData,
                         {"${title}|${added|unix}|${modified|unix}|${tags}|${keyword}|${note}"});
    run.SetBaseDir(base);
    // Has to be set before Start, as the steps are kept while the run goes on. RemakePage() below
    // works from them.
    run.Generator.SetKeepSteps(true);
    run.Start();
    QCOMPARE(run.Lines(), page);
    // The steps kept of the run make the same page again, every detail included.
    run.SetTemplateLines(TTemplate::Header, {"again"});
    // The new header line tells a page made again from the old one left as it was.
    QVERIFY(run.Generator.RemakePage());
    QCOMPARE(run.Lines(), QStringList{"again"} + page);

    // Unasked, a source gives none of them; asked, what the page shows.
    for (const bool wanted : {false, true}) {
        // Reads the source without a generator, so what it hands over can be looked at step by
        // step.
        TReadAhead ahead(OpenSource(base, {.Details = wanted}));
        TWalkStep step;
        int withDetails = 0;
        // Any result other than a step before the end, such as none within ten seconds, fails the
        // test. The loop cannot go on forever waiting.
        for (TReadAhead::TResult result;
             (result = ahead.Next(step, std::chrono::seconds(10))) != TReadAhead::TResult::Ended;) {
            QCOMPARE(result, TReadAhead::TResult::Step);
            // Counts the steps that carry at least one detail, whichever it is, because the kinds
            // of source differ in what they keep.
            withDetails += step.Added != NoTime || step.Modified != NoTime ||
                           !step.Text(TStepText::Tags).isEmpty() || !step.Text(TStepText::Note).isEmpty() ||
                           !step.Text(TStepText::Keyword).isEmpty() || step.Toolbar;
        }
        // Not asked for, the count must be zero. Asked for, every row has at least one step with a
        // detail.
        QCOMPARE(withDetails > 0, wanted);
    }
}

// The program runs without a graphical interface, so no display is needed. The .moc file is
// included below because the class with Q_OBJECT is declared in a source file and not in a header.
QTEST_GUILESS_MAIN(TestSources)
#include "TestSources.moc"
