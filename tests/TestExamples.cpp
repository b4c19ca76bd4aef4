#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "clitest.h"
#include "generation/fields.h"
#include "generation/textops.h"
#include "testutil.h"

using testutil::PercentDecoded;
using testutil::ReadBytes;
using testutil::Shortcut;
using testutil::WriteBytes;

// What a source holds of a bookmark, each field as the templates give it.
struct TRecord
{
    QString Path, Title, Url, Added, Modified, Tags, Keyword, Note;
    bool operator==(const TRecord &) const = default;
};

namespace QTest {
template <> char *toString(const TRecord &r)
{
    return qstrdup(
        QJsonDocument(QJsonArray{r.Path, r.Title, r.Url, r.Added, r.Modified, r.Tags, r.Keyword, r.Note})
            .toJson(QJsonDocument::Compact)
            .constData());
}
} // namespace QTest

class TestExamples : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void exampleSchemes_data();
    void exampleSchemes();

private:
    // Each bookmark a base gives, read with a template that keeps every field whole.
    QList<TRecord> Records(const QString &base);
    // Three sources: a folder tree of ordinary names; a Chromium profile whose titles, folder
    // names and URLs are hostile (with an icon store); a Netscape file whose every field is.
    QString FFolder, FHostile, FExported;
    QTemporaryDir FDir;
};

// Texts a hostile source may hold: every ASCII punctuation, markup, Markdown of every kind, line
// breaks and tabs, quotes, a script's address, characters beyond the BMP, blanks at the start,
// control characters.
static QStringList Hostile()
{
    QString punctuation;
    for (char16_t c = 0x21; c < 0x7F; ++c)
        if (!QChar(c).isLetterOrNumber())
            punctuation += QChar(c);
    return {punctuation,
            "<script>alert(1)</script>",
            "<b onmouseover=\"x()\">b</b> <!-- c --> <![CDATA[x]]>",
            "*weekly* _under_ **strong** `code` ~~del~~",
            "[link](http://evil/) ![img](x.png) <http://auto/>",
            "# heading",
            "1. item",
            "- item",
            "    four blanks: code",
            "line\nbreak",
            "tab\there",
            "\"double\" 'single'",
            "a b/c)d(e",
            "&amp; &#x41; &copy; &",
            "trailing backslash \\",
            "| pipe | cell |",
            "Grüße 😀 𝄞 Straße",
            "=1+2,@SUM(A1)",
            QString("ctrl \x01\x1f"),
            QString("line\u2028separator")};
}

void TestExamples::initTestCase()
{
    FFolder = FDir.filePath("Favoriten");
    const QList<std::pair<QString, QByteArray>> shortcuts{
        {"News.url", "https://news.example/"},
        {"Grüße & Wetter.url", "https://wetter.example/?a=1&b=2"},
        {"Sport/Kicker.url", "https://kicker.example/"},
        {"Sport/Tennis/ATP.url", "https://atp.example/"},
        {"Sport/Tennis/WTA.url", "https://wta.example/"}};
    for (const auto &[name, url] : shortcuts)
        WriteBytes(FFolder + "/" + name, Shortcut(url));
    QDir().mkpath(FFolder + "/Leer");

    // Chromium: times in microseconds since 1601, the bookmark bar its toolbar.
    const QStringList hostile = Hostile();
    QList<std::pair<QString, QString>> bookmarks{
        {"Fish & Chips <b>bold</b> \"quoted\" 'single'", "https://a.example/?x=1&y=\"2\"&z='3'"},
        {"Bookmarklet", "javascript:(function(){location.href=\"https://b.example/?u=\"+"
                        "encodeURIComponent(location.href)})()"},
        {"<script>alert(1)</script>", "https://example.com/\"><script>alert(1)</script>"},
        {"Grüße 😀 ünd Ärger", "https://ü.example/😀"},
        {"", "https://untitled.example/"}};
    for (const QString &text : hostile)
        bookmarks.append({text, "https://h.example/" + text});
    QJsonArray inner;
    for (qsizetype i = 0; i < bookmarks.size(); ++i)
        inner.append(
            QJsonObject{{"type", "url"},
                        {"name", bookmarks.at(i).first},
                        {"url", bookmarks.at(i).second},
                        {"date_added", QString::number((11644473600LL + 1700000000 + i) * 1000000)}});
    const QJsonObject folder{{"type", "folder"}, {"name", "Folder & <i>\"it\"</i>"}, {"children", inner}};
    const QJsonObject odd{
        {"type", "folder"},
        {"name", hostile.at(3) + " " + hostile.at(1) + "\n# h"},
        {"children", QJsonArray{QJsonObject{{"type", "url"}, {"name", "in"}, {"url", "http://in/"}}}}};
    const QJsonObject bar{
        {"type", "folder"},
        {"name", "Bar 'x'"},
        {"children", QJsonArray{folder, odd, QJsonObject{{"type", "folder"}, {"name", "Leer"}}}}};
    FHostile = FDir.filePath("Profile/Bookmarks");
    WriteBytes(FHostile, QJsonDocument(QJsonObject{{"roots", QJsonObject{{"bookmark_bar", bar}}}}).toJson());
    // Icons beside it: a PNG, and an SVG that must not show.
    const QString store = FDir.filePath("Profile/Favicons");
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", store);
        db.setDatabaseName(store);
        QVERIFY(db.open());
        QSqlQuery q(db);
        QString schema = QString::fromUtf8(ReadBytes(PULMEK_TEST_DATA "/chromium-favicons.sql"));
        schema.remove(QRegularExpression("^--[^\n]*\n", QRegularExpression::MultilineOption));
        for (const QString &statement : schema.split(";\n", Qt::SkipEmptyParts))
            QVERIFY2(q.exec(statement), qPrintable(statement));
        const QByteArray png =
            QByteArray::fromHex("89504e470d0a1a0a0000000d4948445200000001000000010806000000"
                                "1f15c4890000000d49444154789c63f8cfc0f01f00050001ff89993d1d"
                                "0000000049454e44ae426082");
        const std::pair<QString, QByteArray> icons[] = {{bookmarks.at(0).second, png},
                                                        {bookmarks.at(1).second, "<svg><script/></svg>"}};
        for (int i = 0; i < 2; ++i) {
            q.prepare("INSERT INTO icon_mapping (page_url, icon_id) VALUES (?, ?)");
            q.addBindValue(icons[i].first);
            q.addBindValue(i + 1);
            QVERIFY(q.exec());
            q.prepare(
                "INSERT INTO favicon_bitmaps (icon_id, image_data, width, height) VALUES (?, ?, 16, 16)");
            q.addBindValue(i + 1);
            q.addBindValue(icons[i].second);
            QVERIFY(q.exec());
        }
    }
    QSqlDatabase::removeDatabase(store);

    // A browser's export: dates, tags, keywords and notes, all of them hostile.
    QByteArray exported =
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>Bookmarks</TITLE>\n<H1>Export</H1>\n<DL><p>\n"
        "<DT><H3 ADD_DATE=\"1600000000\" PERSONAL_TOOLBAR_FOLDER=\"true\">Toolbar</H3>\n"
        "<DD>the toolbar's note\n<DL><p>\n";
    for (qsizetype i = 0; i < hostile.size(); ++i) {
        const QString text = EscapeHtml(hostile.at(i));
        exported +=
            QString("<DT><A HREF=\"https://n.example/%1\" ADD_DATE=\"%2\" LAST_MODIFIED=\"%3\" TAGS=\"%4\" "
                    "SHORTCUTURL=\"k%1%4\">%4</A>\n<DD>%4\n")
                .arg(i)
                .arg(1700000000 + i)
                .arg(1700001000 + i)
                .arg(text)
                .toUtf8();
    }
    exported += "</DL><p>\n</DL><p>\n";
    FExported = FDir.filePath("exported.html");
    WriteBytes(FExported, exported);
}

QList<TRecord> TestExamples::Records(const QString &base)
{
    const QString urlData = FDir.filePath("records.txt");
    WriteBytes(urlData,
               "[\"${path|json}\", \"${title|json}\", \"${url|json}\", \"${added}\", \"${modified}\", "
               "\"${tags|json}\", \"${keyword|json}\", \"${note|json}\"]\n");
    const TCliResult result =
        RunCliInProcess({"--no-settings", "--base", base, "--url-data", urlData, "--line-break", "lf"});
    if (result.Code != 0)
        qWarning("%s", result.Err.constData());
    QList<TRecord> records;
    for (const QByteArray &line : result.Out.split('\n')) {
        if (line.isEmpty())
            continue;
        const QJsonArray a = QJsonDocument::fromJson(line).array();
        records.append({a[0].toString(), a[1].toString(), a[2].toString(), a[3].toString(), a[4].toString(),
                        a[5].toString(), a[6].toString(), a[7].toString()});
    }
    return records;
}

void TestExamples::exampleSchemes_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("source");
    for (const char *scheme :
         {"HTML page", "Start page", "Netscape bookmark file", "XBEL file", "Markdown list", "Markdown table",
          "Tab-separated table", "CSV (spreadsheet)", "JSON"})
        for (const char *source : {"folder", "hostile", "exported"})
            QTest::addRow("%s, %s", scheme, source) << scheme << source;
}

// What a program makes of input: its standard output and standard error, and its exit code;
// "<not run>" when it cannot be started (make test installs it).
static std::pair<QByteArray, int> Output(const QString &program, const QStringList &args,
                                         const QByteArray &input)
{
    QProcess process;
    process.start(program, args);
    if (!process.waitForStarted())
        return {"<not run>", -1};
    process.write(input);
    process.closeWriteChannel();
    process.waitForFinished(-1);
    return {process.readAllStandardOutput() + process.readAllStandardError(), process.exitCode()};
}

// The elements of HTML text, and its links as (address with its %XX decoded, text).
static QSet<QString> Elements(const QString &html)
{
    QSet<QString> names;
    for (const QRegularExpressionMatch &m : QRegularExpression("<([a-zA-Z][a-zA-Z0-9]*)").globalMatch(html))
        names.insert(m.captured(1));
    return names;
}

static QList<std::pair<QString, QString>> Links(const QString &html)
{
    QList<std::pair<QString, QString>> links;
    for (const QRegularExpressionMatch &m :
         QRegularExpression("<a href=\"([^\"]*)\">([^<]*)</a>").globalMatch(html)) {
        QString href = m.captured(1);
        href.replace("&quot;", "\"").replace("&#x27;", "'").replace("&lt;", "<").replace("&gt;", ">");
        links.append({PercentDecoded(href.replace("&amp;", "&")), m.captured(2)});
    }
    return links;
}

// A Markdown link as cmark shows it: the address as given (for the %XX cmark adds), the text
// escaped, line breaks as blanks, blanks at its end dropped.
static std::pair<QString, QString> ShownLink(const TRecord &r)
{
    QString text = r.Title;
    text.replace('\n', ' ').replace('\r', ' ');
    text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace("\"", "&quot;");
    return {PercentDecoded(r.Url), text};
}

void TestExamples::exampleSchemes()
{
    // Each example scheme over each source: valid for its format's own checker, inert (no
    // element, cell, field or string comes from a title, URL or note), and read back to the
    // bookmarks the source holds, every field the format keeps.
    QFETCH(QString, scheme);
    QFETCH(QString, source);
    const QString base = source == "folder" ? FFolder : source == "hostile" ? FHostile : FExported;
    const QList<TRecord> records = Records(base);
    QVERIFY(records.size() >= 5);
    const TCliResult result = RunCliInProcess(
        {"--settings", PULMEK_EXAMPLES, "--scheme", scheme, "--base", base, "--date", "2026-12-16"});
    QCOMPARE(result.Code, 0);
    const QByteArray bytes = result.Out;
    const QString page = QString::fromUtf8(bytes);
    const bool crlf = scheme == "HTML page" || scheme == "Start page" || scheme == "Netscape bookmark file" ||
                      scheme == "CSV (spreadsheet)";
    QVERIFY(page.endsWith(crlf ? "\r\n" : "\n"));
    QCOMPARE(bytes.contains("\r\n"), crlf);
    const QStringList lines = page.chopped(crlf ? 2 : 1).split(crlf ? "\r\n" : "\n");
    const QString baseTitle = source == "folder" ? "Favoriten" : source == "hostile" ? "Profile" : "Export";

    if (scheme == "HTML page" || scheme == "Start page") {
        // Valid HTML; every link is one bookmark, its text the title. Muted: tidy's notes on
        // characters in a URL (blanks and line breaks included), which an attribute holds escaped
        // and which must stay the URL as stored, and on lists left empty by empty folders, which
        // HTML allows.
        const auto [complaints, code] =
            Output("tidy",
                   {"-errors", "-quiet", "--mute",
                    "ILLEGAL_URI_CODEPOINT,ESCAPED_ILLEGAL_URI,WHITE_IN_URI,NEWLINE_IN_URI,FIXED_BACKSLASH,"
                    "TRIM_EMPTY_ELEMENT"},
                   bytes);
        QVERIFY2(complaints.isEmpty(), complaints);
        QCOMPARE(page.count("<script"), scheme == "Start page" ? 1 : 0);
        QCOMPARE(page.count("<a "), records.size());
        QString links = page;
        links.remove(QRegularExpression("<img\\s[^>]*>"));
        for (const TRecord &r : records)
            QVERIFY2(links.contains("href=\"" + EscapeHtml(r.Url) + "\">" + EscapeHtml(r.Title) + "</a>"),
                     qPrintable(r.Title));
        // Nothing from outside: images are data: URIs, the icons raster images alone.
        QVERIFY(!page.contains("<link"));
        QCOMPARE(page.count("src=\""), page.count("src=\"data:image/gif;base64,"));
        const QString image = "<img class=\"i\" alt=\"\" style=\"background-image:url(";
        const qsizetype icons = page.count(image + "data:image/png;base64,");
        QCOMPARE(icons, source == "hostile" ? 1 : 0);
        QCOMPARE(page.count(image), records.size());
        QCOMPARE(page.count(image + ")\""), records.size() - icons);
        if (scheme == "Start page")
            QCOMPARE(page.count("<section data-toolbar=\"true\">"), source == "folder" ? 0 : 1);
        return;
    }
    if (scheme == "Markdown list" || scheme == "Markdown table") {
        // cmark lets raw HTML through: what the page holds of Markdown makes every element.
        const bool table = scheme == "Markdown table";
        const auto [html, code] = table ? Output("cmark-gfm", {"--unsafe", "-e", "table"}, bytes)
                                        : Output("cmark", {"--unsafe"}, bytes);
        QCOMPARE(code, 0);
        const QSet<QString> allowed =
            table ? QSet<QString>{"h1", "table", "thead", "tbody", "tr", "th", "td", "a"}
                  : QSet<QString>{"h1", "ul", "li", "a"};
        QVERIFY2(allowed.contains(Elements(QString::fromUtf8(html))), html.constData());
        QList<std::pair<QString, QString>> expected;
        for (const TRecord &r : records)
            expected.append(ShownLink(r));
        QCOMPARE(Links(QString::fromUtf8(html)), expected);
        if (table) {
            QCOMPARE(html.count("<tr>"), records.size() + 1);
            QCOMPARE(html.count("<td"), 4 * records.size());
        }
        return;
    }
    if (scheme == "Tab-separated table") {
        QCOMPARE(lines.size(), records.size() + 1);
        for (qsizetype i = 0; i < records.size(); ++i)
            QCOMPARE(lines.at(i + 1),
                     QStringList({FilterTsv(records.at(i).Path), FilterTsv(records.at(i).Title),
                                  FilterTsv(records.at(i).Url)})
                         .join('\t'));
        return;
    }
    if (scheme == "CSV (spreadsheet)") {
        const auto [read, code] = Output(
            "python3",
            {"-c",
             "import csv, json, sys\n"
             "rows = list(csv.reader(open(sys.stdin.fileno(), newline='', encoding='utf-8'), strict=True))\n"
             "sys.stdout.write(json.dumps(rows))"},
            bytes);
        QCOMPARE(code, 0);
        QJsonArray expected{
            QJsonArray{"Folder", "Title", "URL", "Added", "Modified", "Tags", "Keyword", "Note"}};
        // Times as a spreadsheet reads them: "2023-11-14 22:13:20".
        const auto spreadsheet = [](QString iso) { return iso.replace('T', ' ').remove('Z'); };
        for (const TRecord &r : records)
            expected.append(QJsonArray{r.Path, r.Title, r.Url, spreadsheet(r.Added), spreadsheet(r.Modified),
                                       r.Tags, r.Keyword, r.Note});
        QCOMPARE(QJsonDocument::fromJson(read).array(), expected);
        return;
    }
    if (scheme == "JSON") {
        const auto [checked, code] = Output("jq", {"-e", "length"}, bytes);
        QVERIFY2(code == 0, checked.constData());
        QJsonParseError error;
        const QJsonArray top = QJsonDocument::fromJson(bytes, &error).array();
        QCOMPARE(error.error, QJsonParseError::NoError);
        QCOMPARE(top.at(0).toObject().value("made").toString(), QString("2026-12-16"));
        // A folder is an array: its own object first, then its bookmarks and folders.
        QList<TRecord> read;
        int toolbars = 0;
        std::function<void(const QJsonArray &, const QString &)> walk = [&](const QJsonArray &folder,
                                                                            const QString &path) {
            toolbars += folder.at(0).toObject().value("toolbar").toString() == "true";
            for (qsizetype i = 1; i < folder.size(); ++i) {
                if (folder.at(i).isArray()) {
                    const QString title = folder.at(i).toArray().at(0).toObject().value("folder").toString();
                    walk(folder.at(i).toArray(), path.isEmpty() ? title : path + "/" + title);
                    continue;
                }
                const QJsonObject b = folder.at(i).toObject();
                QCOMPARE(b["path"].toString(), path);
                // Tags are an array of strings.
                QVERIFY(b["tags"].isArray());
                QStringList tags;
                for (const QJsonValue &tag : b["tags"].toArray())
                    tags.append(tag.toString());
                read.append({path, b["title"].toString(), b["url"].toString(), b["added"].toString(),
                             b["modified"].toString(), tags.join(','), b["keyword"].toString(),
                             b["note"].toString()});
            }
        };
        QCOMPARE(top.size(), 2);
        QCOMPARE(top.at(1).toArray().at(0).toObject().value("folder").toString(), baseTitle);
        walk(top.at(1).toArray(), u""_qs);
        // The tags as the array has them: each trimmed, empty ones left out.
        QList<TRecord> expected = records;
        for (TRecord &r : expected) {
            QStringList tags;
            for (const QString &tag : r.Tags.split(','))
                if (!tag.trimmed().isEmpty())
                    tags.append(tag.trimmed());
            r.Tags = tags.join(',');
        }
        QCOMPARE(read, expected);
        QCOMPARE(toolbars, source == "folder" ? 0 : 1);
        return;
    }
    // Netscape and XBEL: well-formed where it can be checked, and read back into the same bookmarks,
    // with what the format keeps of them: XBEL below a folder of the old base's title, Netscape
    // below the file's own title, which the base gives, as browsers write it.
    if (scheme == "XBEL file") {
        const auto [complaints, code] = Output("xmllint", {"--noout", "-"}, bytes);
        QVERIFY2(code == 0 && complaints.isEmpty(), complaints.constData());
    } else {
        QVERIFY(page.startsWith("<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n"));
        QCOMPARE(page.count("<DL><p>"), page.count("</DL><p>"));
        QCOMPARE(page.count("<H1>"), 1);
        QCOMPARE(page.count("PERSONAL_TOOLBAR_FOLDER=\"true\""), source == "folder" ? 0 : 1);
        QVERIFY(!page.contains("=\"\"")); // no attribute without its value
    }
    const QString written = FDir.filePath("written-" + source + (scheme == "XBEL file" ? ".xbel" : ".html"));
    WriteBytes(written, bytes);
    QList<TRecord> expected = records;
    for (TRecord &r : expected) {
        if (scheme == "XBEL file") {
            r.Path = r.Path.isEmpty() ? baseTitle : baseTitle + "/" + r.Path;
            r.Tags = r.Keyword = QString();
            // What XML cannot hold is written as U+FFFD.
            for (QString *text : {&r.Title, &r.Url, &r.Note})
                for (QChar &c : *text)
                    if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
                        c = QChar::ReplacementCharacter;
        }
    }
    QCOMPARE(Records(written), expected);
}

QTEST_GUILESS_MAIN(TestExamples)
#include "TestExamples.moc"
