/*
 * Checks which icons end up beside bookmarks, first by converting image bytes and data URIs alone,
 * then by whole runs over bookmark files and icon stores built on disk, and last by runs that are
 * stopped midway. MakeProfile writes a bookmarks file with the icon store next to it; a TIconRun
 * or a TReadAhead reads them, and the test compares the result with what was put in. TMPDIR is set
 * to FTemp before the first run, so a test can look there for copies left behind. The tests share
 * one folder for their input, so each gives its profile or file a name of its own.
 */
#include <QElapsedTimer>
#include <QRandomGenerator>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "generation/readahead.h"
#include "sources/icons.h"
#include "sources/source.h"
#include "testhost.h"
#include "testutil.h"

using testutil::ReadBytes;
using testutil::WriteBytes;

namespace {

// A PNG of one pixel, as a browser stores small icons.
const QByteArray Png = QByteArray::fromHex(
    "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c63f8cfc0f01f"
    "00050001ff89993d1d0000000049454e44ae426082");
// Text that can carry script, used as the image that must never become an icon, whatever type it
// is stored under.
const QByteArray Svg = "<svg xmlns=\"http://www.w3.org/2000/svg\"><script>alert(1)</script></svg>";
// The length is given because the bytes hold zeros: without it the array would end at the first
// one, after 7 bytes.
const QByteArray Gif = QByteArray("GIF89a\1\0\1\0\0\0\0;", 13);
// A 6-byte header that names one image, the 16-byte entry for that image, then the image itself.
// The entry is plain filler, so the icon has to be accepted without its fields matching the PNG.
const QByteArray Ico = QByteArray("\0\0\1\0\1\0", 6) + QByteArray(16, '\1') + Png;
// Only the start of such a file, with no picture data: the type has to be told from the first
// bytes.
const QByteArray Jpeg = QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11);
const QByteArray Webp =
    QByteArray::fromHex("524946461a000000574542505650384c0d0000002f00000010071011118888fe0700");

// Takes the type as given, whether or not it fits the bytes. Tests use it for the expected text
// and also to make input that is stored under a wrong type.
QString Uri(const char *type, const QByteArray &image)
{
    return QString("data:%1;base64,%2").arg(type, QString::fromLatin1(image.toBase64()));
}

// A run with a Url Data template that shows each bookmark's icon.
class TIconRun : public TTestHost
{
public:
    // The "|" keeps an icon that is left out visible in the output: a bookmark without one gives
    // "svg|".
    explicit TIconRun(const QString &urlData = "$title0|$icon") : TTestHost(urlData)
    {
        // With these templates empty, Lines() holds one line for each bookmark, so tests can
        // compare the whole list.
        SetTemplateLines(TTemplate::Header, {});
        SetTemplateLines(TTemplate::Footer, {});
        SetTemplateLines(TTemplate::FolderHeader, {});
        SetTemplateLines(TTemplate::FolderFooter, {});
    }
};

// Makes a database from SQL text: statements end at a ";" at the end of a line.
void MakeDatabase(const QString &path, const QString &sql)
{
    {
        // The inner block makes db and q go out of scope before removeDatabase(), which needs a
        // connection that nothing uses any more. A QVERIFY that fails here returns from this
        // helper only: the test counts as failed, but its caller goes on.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", path);
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QString statement;
        // The SQLite driver runs one statement per exec(), so the text is cut up here. A ";" in
        // the middle of a line does not end a statement, a comment is skipped only if "--" is at
        // the very start of its line, and text after the last closing ";" is not run.
        for (const QString &line : sql.split('\n')) {
            if (line.startsWith("--"))
                continue;
            statement += line + '\n';
            if (line.trimmed().endsWith(';')) {
                QVERIFY2(q.exec(statement), qPrintable(statement + q.lastError().text()));
                statement.clear();
            }
        }
    }
    QSqlDatabase::removeDatabase(path);
}

// Runs a statement with its values on the database open as q.
void Exec(QSqlQuery &q, const QString &statement, const QVariantList &values)
{
    // Values are bound in the order of the "?" marks. Images have to go in this way, as their
    // bytes could not stand in the SQL text as they are.
    QVERIFY2(q.prepare(statement), qPrintable(q.lastError().text()));
    for (const QVariant &value : values)
        q.addBindValue(value);
    QVERIFY2(q.exec(), qPrintable(statement + ": " + q.lastError().text()));
}

// Opens the database file, lets fill write into it, and closes it again.
void WithDatabase(const QString &path, const std::function<void(QSqlQuery &)> &fill)
{
    {
        // The connection name is fixed, so fill must not call WithDatabase itself. The block ends
        // q and db before the connection is removed, as in MakeDatabase.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "fill");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        fill(q);
    }
    QSqlDatabase::removeDatabase("fill");
}

// Returns the SQL text of a test data file, ready for MakeDatabase, which callers may extend with
// statements of their own.
QString Schema(const char *name)
{
    return QString::fromUtf8(ReadBytes(QString(PULMEK_TEST_DATA "/") + name));
}

// Icons of pages in a browser's store: width and image for each page's URL.
struct TStoredIcon
{
    // Several entries may name the same page, one for each size the store has for it.
    QString Page;
    // Written to the store as given and not derived from Image: the PNG used here is one pixel
    // large under every width.
    int Width;
    QByteArray Image;
};

} // namespace

// QTest calls initTestCase first, then each test slot once for every row that its _data slot adds.
class TestIcons : public QObject
{
    Q_OBJECT

private slots:
    // Has to come before any run, since the temporary folder is looked up from the environment.
    // FTemp itself already exists by then, being a member, and so lies in the usual temporary
    // folder.
    void initTestCase() { qputenv("TMPDIR", QFile::encodeName(FTemp.path())); }
    void rasterOnly_data();
    void rasterOnly();
    void dataUris_data();
    void dataUris();
    void browserStores_data();
    void browserStores();
    void storeNotRead_data();
    void storeNotRead();
    void damagedStore_data();
    void damagedStore();
    void netscapeIcons();
    void stoppedLeavesNoCopy_data();
    void stoppedLeavesNoCopy();
    void stopAtAnyMoment_data();
    void stopAtAnyMoment();

private:
    // A browser profile in a folder of its own: its bookmarks (titles and URLs, in the roots'
    // first folder) and its icon store. Returns the bookmarks file.
    QString MakeProfile(const QString &kind, const QString &name,
                        const QList<QPair<QString, QString>> &bookmarks, const QList<TStoredIcon> &icons);
    // Holds the profiles and exported files of all tests and is deleted with the test object.
    QTemporaryDir FDir;
    QTemporaryDir FTemp; // the temporary folder the program is given
};

void TestIcons::rasterOnly_data()
{
    QTest::addColumn<QByteArray>("image");
    QTest::addColumn<QString>("type"); // empty: no icon
    QTest::newRow("PNG") << Png << "image/png";
    QTest::newRow("ICO") << Ico << "image/x-icon";
    QTest::newRow("GIF") << Gif << "image/gif";
    QTest::newRow("JPEG") << Jpeg << "image/jpeg";
    QTest::newRow("WebP") << Webp << "image/webp";
    QTest::newRow("SVG") << Svg << "";
    QTest::newRow("SVG with an XML declaration") << "<?xml version=\"1.0\"?>" + Svg << "";
    QTest::newRow("HTML") << QByteArray("<html><script>alert(1)</script>") << "";
    // The first 16 bytes are the 8-byte signature and the length and name of the first chunk; the
    // width and height are cut off. A right signature alone is thus not enough.
    QTest::newRow("a PNG cut short in its header") << Png.first(16) << "";
    // The header announces two images, which would need 6 + 2 * 16 = 38 bytes for the entries
    // alone, but there are only 22.
    QTest::newRow("an ICO that names more images than it holds")
        << QByteArray("\0\0\1\0\2\0", 6) + QByteArray(16, '\1') << "";
    QTest::newRow("nothing") << QByteArray() << "";
    // Larger images give none: one shown by thousands of bookmarks would make a huge page.
    QTest::newRow("a PNG of 64 KiB") << Png + QByteArray(MaxIconBytes - Png.size(), 'x') << "image/png";
    // The limit itself is still allowed: the row before fills up to exactly MaxIconBytes, this one
    // to MaxIconBytes + 1.
    QTest::newRow("a PNG a byte larger") << Png + QByteArray(MaxIconBytes - Png.size() + 1, 'x') << "";
}

void TestIcons::rasterOnly()
{
    QFETCH(QByteArray, image);
    QFETCH(QString, type);
    // Only the bytes are passed, so the type in the result can come from nothing but the content.
    const QString uri = RasterIconUri(image);
    if (type.isEmpty()) {
        QCOMPARE(uri, QString());
        return;
    }
    // The whole image must come back unchanged in the base64 text, including any bytes behind the
    // picture.
    QCOMPARE(uri, Uri(qPrintable(type), image));
    // The text holds nothing that markup or an attribute could take for its own.
    for (const char c : {'<', '>', '"', '\'', '&', ' '})
        QVERIFY(!uri.contains(QLatin1Char(c)));
}

void TestIcons::dataUris_data()
{
    QTest::addColumn<QString>("uri");
    QTest::addColumn<QString>("icon");
    QTest::newRow("PNG") << Uri("image/png", Png) << Uri("image/png", Png);
    // The result is the normal spelling, not a copy of the input: small letters and no blanks.
    QTest::newRow("type and base64 in capitals, blanks around the data")
        << "DATA:IMAGE/PNG;BASE64, " + QString::fromLatin1(Png.toBase64()) + " " << Uri("image/png", Png);
    QTest::newRow("the type is the image's, not the one stored")
        << Uri("image/png", Gif) << Uri("image/gif", Gif);
    QTest::newRow("SVG") << Uri("image/svg+xml", Svg) << "";
    QTest::newRow("SVG stored as PNG") << Uri("image/png", Svg) << "";
    // A valid data URI of a good image, but written with percent signs; only the base64 form gives
    // an icon.
    QTest::newRow("not base64") << "data:image/png," + QString::fromLatin1(Png.toPercentEncoding()) << "";
    // The data begins as a PNG's base64 does, then has characters outside that alphabet. They must
    // lead to no icon at all rather than be skipped or copied.
    QTest::newRow("broken base64") << "data:image/png;base64,iVBOR\"><script>"
                                   << "";
    // The bytes are a good PNG, yet there is no icon: the stored type must be an image type, even
    // though the type in the result is taken from the bytes.
    QTest::newRow("not an image type") << Uri("text/html", Png) << "";
    QTest::newRow("an address") << "http://example.com/favicon.ico"
                                << "";
}

void TestIcons::dataUris()
{
    QFETCH(QString, uri);
    QFETCH(QString, icon);
    QCOMPARE(IconFromDataUri(uri), icon);
}

// "Firefox" gives places.sqlite and favicons.sqlite, any other kind gives the Chromium files
// Bookmarks and Favicons. Titles and URLs are put into SQL and JSON without escaping, so callers
// must pass none with quotes or backslashes.
QString TestIcons::MakeProfile(const QString &kind, const QString &name,
                               const QList<QPair<QString, QString>> &bookmarks,
                               const QList<TStoredIcon> &icons)
{
    const QString folder = FDir.filePath(name);
    QDir().mkpath(folder);
    if (kind == "Firefox") {
        QString sql = QString::fromUtf8(ReadBytes(QString(PULMEK_TEST_DATA "/firefox-places.sql")));
        for (qsizetype i = 0; i < bookmarks.size(); ++i) {
            // Each bookmark gets a place of its own with the same id, even if two share a URL.
            sql += QString("INSERT INTO moz_places (id, url) VALUES (%1, '%2');\n")
                       .arg(100 + i)
                       .arg(bookmarks[i].second);
            // The first bookmark becomes id 100, fk 100, position 0 and guid "g100": arg() fills
            // every "%1" with the same number. Each statement ends its line with ";", which
            // MakeDatabase relies on.
            sql += QString("INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) VALUES "
                           "(%1, 1, %1, 2, %2, '%3', 'g%1');\n")
                       .arg(100 + i)
                       .arg(i)
                       .arg(bookmarks[i].first);
        }
        MakeDatabase(folder + "/places.sqlite", sql);
        MakeDatabase(folder + "/favicons.sqlite", Schema("firefox-favicons.sql"));
        WithDatabase(folder + "/favicons.sqlite", [&](QSqlQuery &q) {
            for (qsizetype i = 0; i < icons.size(); ++i) {
                const int id = int(i + 1);
                // The hash is 0 for every page, so a reader that looked pages up by their hash
                // would not find them in these stores.
                Exec(q, "INSERT OR IGNORE INTO moz_pages_w_icons (page_url, page_url_hash) VALUES (?, 0)",
                     {icons[i].Page});
                Exec(q,
                     "INSERT INTO moz_icons (id, icon_url, fixed_icon_url_hash, width, data) VALUES (?, ?, "
                     "0, ?, ?)",
                     {id, QString("http://icons/%1").arg(i), icons[i].Width, icons[i].Image});
                // The page's id was given by the database and is not known here, so the link looks
                // it up by URL.
                Exec(q,
                     "INSERT INTO moz_icons_to_pages (page_id, icon_id) SELECT id, ? FROM moz_pages_w_icons "
                     "WHERE page_url = ?",
                     {id, icons[i].Page});
            }
        });
        return folder + "/places.sqlite";
    }
    QString children;
    // The three values are filled in by one arg() call, so a "%1" inside a title or URL would not
    // be taken for a placeholder.
    for (const auto &[title, url] : bookmarks)
        children += QString("%1{\"type\": \"url\", \"name\": \"%2\", \"url\": \"%3\"}")
                        .arg(children.isEmpty() ? "" : ", ", title, url);
    WriteBytes(
        folder + "/Bookmarks",
        QString(
            "{\"roots\": {\"bookmark_bar\": {\"type\": \"folder\", \"name\": \"Bar\", \"children\": [%1]}}}")
            .arg(children)
            .toUtf8());
    MakeDatabase(folder + "/Favicons", Schema("chromium-favicons.sql"));
    WithDatabase(folder + "/Favicons", [&](QSqlQuery &q) {
        for (const TStoredIcon &icon : icons) {
            // One icon (favicons row) per page here; each of its sizes a bitmap.
            const int id = int(qHash(icon.Page) % 100000) + 1;
            // The id is computed from the page's URL, so a further size of the same page gets the
            // same id and finds its row already there.
            Exec(q, "INSERT OR IGNORE INTO favicons (id, url) VALUES (?, ?)",
                 {id, icon.Page + "favicon.ico"});
            Exec(q,
                 "INSERT INTO icon_mapping (page_url, icon_id) SELECT ?, ? WHERE NOT EXISTS "
                 "(SELECT 1 FROM icon_mapping WHERE page_url = ?)",
                 {icon.Page, id, icon.Page});
            Exec(q, "INSERT INTO favicon_bitmaps (icon_id, image_data, width, height) VALUES (?, ?, ?, ?)",
                 {id, icon.Image, icon.Width, icon.Width});
        }
    });
    return folder + "/Bookmarks";
}

void TestIcons::browserStores_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"Firefox", "Chromium"})
        QTest::newRow(kind) << kind;
}

void TestIcons::browserStores()
{
    QFETCH(QString, kind);
    // Images told apart by the bytes behind the PNG header's pixel: each width its own.
    const auto png = [](int width) { return Png + QByteArray::number(width); };
    const QString file = MakeProfile(kind, "stores" + kind,
                                     {{"sizes", "http://sizes/"},
                                      {"none at 32", "http://near/"},
                                      {"svg", "http://svg/"},
                                      {"broken", "http://broken/"},
                                      {"no icon", "http://none/"},
                                      {"shared", "http://sizes/"},
                                      {"large", "http://large/"},
                                      {"only large", "http://onlylarge/"}},
                                     {{"http://sizes/", 16, png(16)},
                                      {"http://sizes/", 32, png(32)},
                                      {"http://sizes/", 64, png(64)},
                                      {"http://near/", 48, png(48)},
                                      {"http://near/", 16, png(16)},
                                      {"http://svg/", 65535, Svg},
                                      {"http://broken/", 32, "\x89PNG broken"},
                                      {"http://other/", 32, png(99)},
                                      {"http://large/", 32, png(32) + QByteArray(MaxIconBytes, 'x')},
                                      {"http://large/", 16, png(16)},
                                      {"http://onlylarge/", 32, png(32) + QByteArray(MaxIconBytes, 'x')}});
    TIconRun run;
    // The run is given the bookmarks file; it finds the icon store by itself, next to that file.
    run.SetBaseDir(file);
    run.Start();
    const QString icon32 = Uri("image/png", png(32));
    // Of 16, 32 and 64 the 32 is taken, and of 48 and 16 the 16. An image over the size limit is
    // passed over: "large" falls back from its 32 to its 16, while "only large" has nothing else
    // and stays empty.
    QCOMPARE(run.Lines(), QStringList({"sizes|" + icon32, "none at 32|" + Uri("image/png", png(16)), "svg|",
                                       "broken|", "no icon|", "shared|" + icon32,
                                       "large|" + Uri("image/png", png(16)), "only large|"}));
    // Images that cannot be used are left out silently; only a store that cannot be read leads to
    // a notice.
    QCOMPARE(run.Notices(), QStringList());
    QCOMPARE(run.ProblemCount(), 0);
    // Nothing of the store's copy stays behind.
    QCOMPARE(QDir(FTemp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestIcons::storeNotRead_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("store"); // "missing", "damaged", "foreign"
    for (const char *kind : {"Firefox", "Chromium"})
        for (const char *store : {"missing", "damaged", "foreign"})
            QTest::newRow(qPrintable(QString("%1, %2").arg(kind, store))) << kind << store;
}

void TestIcons::storeNotRead()
{
    QFETCH(QString, kind);
    QFETCH(QString, store);
    // An icon store that cannot be read is no error: the page is made without icons, and the run
    // tells so once.
    const QString name = kind + store;
    const QString file =
        MakeProfile(kind, name, {{"a", "http://a/"}, {"b", "http://b/"}}, {{"http://a/", 32, Png}});
    const QString path =
        QFileInfo(file).absolutePath() + (kind == "Firefox" ? "/favicons.sqlite" : "/Favicons");
    // The store is removed in every case: "missing" needs no more, and MakeDatabase would
    // otherwise add its table to the good store instead of making a foreign one.
    QFile::remove(path);
    // The first 16 bytes are what every SQLite file begins with, including the closing zero, so
    // the file looks like a database until more of it is read.
    if (store == "damaged")
        WriteBytes(path, QByteArray("SQLite format 3\0", 16) + QByteArray(4000, '\xEE'));
    else if (store == "foreign")
        MakeDatabase(path, "CREATE TABLE other (x INTEGER);\n");
    TIconRun run;
    run.SetBaseDir(file);
    run.Start();
    QCOMPARE(run.Lines(), QStringList({"a|", "b|"}));
    QCOMPARE(run.ProblemCount(), 0);
    // One notice for the run, although two bookmarks ask for an icon.
    QCOMPARE(run.Notices().size(), 1);
    QVERIFY2(run.Notices().first().startsWith("icons could not be read from " + path + ": "),
             qPrintable(run.Notices().first()));

    // Without $icon in the template the store is not looked at.
    TIconRun plain("$title0");
    plain.SetBaseDir(file);
    plain.Start();
    QCOMPARE(plain.Lines(), QStringList({"a", "b"}));
    // The store is still missing, damaged or foreign here, so a notice would show that it had been
    // opened.
    QCOMPARE(plain.Notices(), QStringList());
}

void TestIcons::damagedStore_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"Firefox", "Chromium"})
        QTest::newRow(kind) << kind;
}

void TestIcons::damagedStore()
{
    QFETCH(QString, kind);
    // A store with a page of garbage amid its images (the leaf of its table that holds an image's
    // row): the icons that can still be read are shown, the others not, and the run says once that
    // icons were lost. No bookmark is missing.
    QList<QPair<QString, QString>> bookmarks;
    QList<TStoredIcon> icons;
    for (int i = 0; i < 200; ++i) {
        const QString url = QString("http://site%1/").arg(i);
        bookmarks.append({QString("b%1").arg(i), url});
        // Each image has 9 * 600 = 5400 bytes of its own text behind the PNG. The store thus fills
        // many pages, and one page of garbage can hit only some of the icons. The number is
        // padded, as in "image007.", so each mark is equally long.
        icons.append({url, 32, Png + QString("image%1.").arg(i, 3, 10, QChar('0')).toLatin1().repeated(600)});
    }
    const QString file = MakeProfile(kind, "damaged" + kind, bookmarks, icons);
    const QString store =
        QFileInfo(file).absolutePath() + (kind == "Firefox" ? "/favicons.sqlite" : "/Favicons");
    QByteArray bytes = ReadBytes(store);
    // Bytes 16 and 17 of an SQLite file hold its page size, high byte first: 0x10 0x00 gives 4096.
    const qsizetype pageSize = (uchar(bytes[16]) << 8) | uchar(bytes[17]);
    qsizetype page = -1;
    // The text repeats through the image and may also lie on overflow pages, so the search goes on
    // until a hit is on a page that starts with 0x0D. The page's start is found by rounding down:
    // with pages of 4096, a hit at 10000 is 1808 bytes into the page at 8192.
    for (qsizetype at = bytes.indexOf("image100."); at >= 0 && page < 0;
         at = bytes.indexOf("image100.", at + 1))
        if (bytes[at - at % pageSize] == '\x0D') // a leaf of a table's tree
            page = at - at % pageSize;
    // Page 0 cannot be the result, since the file starts with its header and not with a page type.
    QVERIFY(page > 0);
    // Exactly one page is replaced by as many bytes, so all other pages keep their places and can
    // still be reached.
    bytes.replace(page, pageSize, QByteArray(pageSize, '\xEE'));
    WriteBytes(store, bytes);
    TIconRun run;
    run.SetBaseDir(file);
    run.Start();
    QCOMPARE(run.Lines().size(), 200);
    const qsizetype shown = run.Lines().filter("|data:image/png").size();
    // More than 0 shows that reading went on around the garbage, fewer than 200 that the garbage
    // really hit images.
    QVERIFY2(shown > 0 && shown < 200, qPrintable(QString::number(shown) + run.Notices().join(";")));
    QCOMPARE(run.ProblemCount(), 0);
    QCOMPARE(run.Notices().size(), 1);
    QVERIFY2(run.Notices().first().startsWith("icons could not be read from " + store + ": it is damaged"),
             qPrintable(run.Notices().first()));
}

void TestIcons::netscapeIcons()
{
    // The icons a browser exported with the bookmarks; anything but a raster image is left out.
    const QString file = FDir.filePath("exported.html");
    // "AAAA" is valid base64, but its three zero bytes are no image. ICON_URI gives only an
    // address, which is neither shown nor loaded.
    WriteBytes(file, "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n"
                     "<DT><A HREF=\"http://png/\" ICON=\"" +
                         Uri("image/png", Png).toLatin1() +
                         "\">png</A>\n"
                         "<DT><A HREF=\"http://svg/\" ICON=\"" +
                         Uri("image/svg+xml", Svg).toLatin1() +
                         "\">svg</A>\n"
                         "<DT><A HREF=\"http://broken/\" ICON=\"data:image/png;base64,AAAA\">broken</A>\n"
                         "<DT><A HREF=\"http://uri/\" ICON_URI=\"http://uri/favicon.ico\">address only</A>\n"
                         "<DT><A HREF=\"http://none/\">none</A>\n"
                         "</DL><p>\n");
    TIconRun run;
    run.SetBaseDir(file);
    run.Start();
    QCOMPARE(run.Lines(),
             QStringList({"png|" + Uri("image/png", Png), "svg|", "broken|", "address only|", "none|"}));
    // Icons left out of an exported file cause no notice either.
    QCOMPARE(run.Notices(), QStringList());
    // A "$" of the template's own: the block is made by the replacement passes, the icon the same.
    TIconRun passes("$title0 $ $icon");
    passes.SetBaseDir(file);
    passes.Start();
    QCOMPARE(passes.Lines().first(), "png $ " + Uri("image/png", Png));
}

void TestIcons::stoppedLeavesNoCopy_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"Firefox", "Chromium"})
        QTest::newRow(kind) << kind;
}

void TestIcons::stoppedLeavesNoCopy()
{
    QFETCH(QString, kind);
    // Stopped at once, while the stores are copied and read: no copy of them stays behind.
    const QString file = MakeProfile(kind, "stopped" + kind, {{"a", "http://a/"}}, {{"http://a/", 32, Png}});
    TIconRun run;
    // Called while the run handles events. The two conditions make it stop once, at the first call
    // in which the run is under way.
    run.OnEvents = [](TTestHost &r) {
        if (r.Running() && !r.Stopped())
            r.Stop();
    };
    run.SetBaseDir(file);
    run.Start();
    // The source may still be finishing on its own thread when Start() returns, so the folder is
    // looked at only after the wait; before that a copy could rightly be there.
    QVERIFY(TReadAhead::WaitForSources(std::chrono::seconds(10)));
    QCOMPARE(QDir(FTemp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
}

void TestIcons::stopAtAnyMoment_data()
{
    QTest::addColumn<QString>("kind");
    for (const char *kind : {"Firefox", "Chromium"})
        QTest::newRow(kind) << kind;
}

void TestIcons::stopAtAnyMoment()
{
    QFETCH(QString, kind);
    // A profile of many bookmarks whose icon store knows many more pages, read with icons and
    // stopped at random moments of its run: while the database or the store is copied, while
    // SQLite makes an index or reads the store's pages on its own thread, while the bookmarks are
    // read. Each time the source ends at once and leaves nothing in the temporary folder.
    const QString folder = FDir.filePath("anyMoment" + kind);
    QDir().mkpath(folder);
    // Counts from 1 to the given number as table n, which lasts for one statement and so is put
    // before each INSERT. Only this piece goes through arg(); the statements are joined to it
    // afterwards, so the percent sign in "i % 500" stays as it is.
    const QString numbers = "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) ";
    QString base;
    if (kind == "Firefox") {
        base = folder + "/places.sqlite";
        MakeDatabase(base,
                     QString::fromUtf8(ReadBytes(QString(PULMEK_TEST_DATA "/firefox-places.sql"))) +
                         numbers.arg(20000) +
                         "INSERT INTO moz_places (id, url) SELECT 100 + i, 'http://p' || i || '/' FROM n;\n" +
                         numbers.arg(20000) +
                         "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) SELECT 100 "
                         "+ i, 1, 100 + i, 2, i, "
                         "'b' || i, 'g' || i "
                         "FROM n;\n");
        // 200000 pages share 500 icons: 1 + i % 500 maps page 1 to icon 2 and page 500 to icon 1,
        // within the ids 1 to 500. Only the first 20000 pages have a bookmark; the rest make
        // reading the store take long enough to be stopped midway.
        MakeDatabase(folder + "/favicons.sqlite",
                     Schema("firefox-favicons.sql") + numbers.arg(500) +
                         "INSERT INTO moz_icons (id, icon_url, fixed_icon_url_hash, width, data) SELECT i, "
                         "'http://i' || i, 0, 32, X'" +
                         QString::fromLatin1(Png.toHex()) + "' FROM n;\n" + numbers.arg(200000) +
                         "INSERT INTO moz_pages_w_icons SELECT i, 'http://p' || i || '/', 0 FROM n;\n" +
                         numbers.arg(200000) +
                         "INSERT INTO moz_icons_to_pages SELECT i, 1 + i % 500, 0 FROM n;\n");
    } else {
        base = folder + "/Bookmarks";
        QByteArray children;
        // Makes the same titles and URLs as the Firefox branch, so the run after it can treat both
        // kinds alike.
        for (int i = 1; i <= 20000; ++i)
            children += QString("%1{\"type\": \"url\", \"name\": \"b%2\", \"url\": \"http://p%2/\"}")
                            .arg(i == 1 ? "" : ", ")
                            .arg(i)
                            .toLatin1();
        WriteBytes(base, R"({"roots": {"bookmark_bar": {"type": "folder", "name": "Bar", "children": [)" +
                             children + "]}}}");
        // The same amounts as for Firefox: 500 icons with a bitmap each and 200000 mapped pages.
        MakeDatabase(
            folder + "/Favicons",
            Schema("chromium-favicons.sql") + numbers.arg(500) +
                "INSERT INTO favicons (id, url) SELECT i, 'http://i' || i FROM n;\n" + numbers.arg(500) +
                "INSERT INTO favicon_bitmaps (icon_id, image_data, width, height) SELECT i, X'" +
                QString::fromLatin1(Png.toHex()) + "', 32, 32 FROM n;\n" + numbers.arg(200000) +
                "INSERT INTO icon_mapping (page_url, icon_id) SELECT 'http://p' || i || '/', 1 + i % 500 "
                "FROM n;\n");
    }
    // The whole run, taken as a page takes it, to know how long it lasts.
    const auto run = [&](qint64 stopAfter) {
        // The reader lives only inside this lambda. Leaving the loop early destroys it while its
        // source is still at work, and that is the stop being tested.
        TReadAhead ahead(OpenSource(base, {.Icons = true}));
        QElapsedTimer clock;
        clock.start();
        TWalkStep step;
        int steps = 0;
        // A negative stopAfter reads to the end; otherwise the time is checked before each call.
        while (stopAfter < 0 || clock.nsecsElapsed() < stopAfter) {
            // Waits at most about a millisecond, so the loop gets back to the clock soon even when
            // no step is ready.
            const TReadAhead::TResult result = ahead.Next(step, std::chrono::milliseconds(1));
            if (result == TReadAhead::TResult::Ended)
                break;
            // Adds 1 for a step and 0 for a call that brought none.
            steps += result == TReadAhead::TResult::Step;
        }
        return std::pair(clock.nsecsElapsed(), steps);
    };
    const auto [whole, steps] = run(-1);
    // The number of steps must be the same for both kinds. It also shows that the run measured
    // here was complete, so the moments chosen below lie within a real run.
    QCOMPARE(steps, 20000 + 4);
    QVERIFY(TReadAhead::WaitForSources(std::chrono::seconds(10)));
    QCOMPARE(QDir(FTemp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    // The fixed seed gives the same fractions of the run every time; the moments themselves depend
    // on how long the run lasted.
    QRandomGenerator random(20261216);
    for (int round = 0; round < 12; ++round) {
        // The result is from 0 up to, but not including, whole. It is drawn as a double because
        // nanoseconds soon exceed an int: 3 seconds are 3000000000. A moment of 0 destroys the
        // reader before its first Next().
        const qint64 moment = qint64(random.bounded(double(whole)));
        run(moment);
        // Only one second is allowed here, against ten after the full run: a stopped source has to
        // give up its work, not finish it.
        QVERIFY2(TReadAhead::WaitForSources(std::chrono::seconds(1)),
                 qPrintable(QString("still reading 1 s after a stop at %1 ms of %2")
                                .arg(moment / 1000000)
                                .arg(whole / 1000000)));
        QVERIFY2(QDir(FTemp.path()).entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty(),
                 qPrintable(QString("left behind after a stop at %1 ms").arg(moment / 1000000)));
    }
}

// Runs without a GUI, so no display is needed. The moc file is included because the class with
// Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestIcons)
#include "TestIcons.moc"
