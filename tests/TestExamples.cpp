#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>

#include "clitest.h"
#include "generation/fields.h"
#include "generation/textops.h"
#include "httpserver.h"
#include "sources/htmlentities.h"
#include "testutil.h"

using testutil::PercentDecoded;
using testutil::ReadBytes;
using testutil::Shortcut;
using testutil::WriteBytes;

// What a source holds of a bookmark, each field as the templates give it.
struct TRecord
{
    QString Path, Title, Url, Added, Modified, Tags, Keyword, Note, Private, Attributes;
    bool operator==(const TRecord &) const = default;
};

namespace QTest {
template <> char *toString(const TRecord &r)
{
    return qstrdup(QJsonDocument(QJsonArray{r.Path, r.Title, r.Url, r.Added, r.Modified, r.Tags, r.Keyword,
                                            r.Note, r.Private, r.Attributes})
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
    void examplesKeepTheirBlanks();
    void linkReport_data();
    void linkReport();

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
                    "SHORTCUTURL=\"k%1%4\"%5>%4</A>\n<DD>%4\n")
                .arg(i)
                .arg(1700000000 + i)
                .arg(1700001000 + i)
                .arg(text)
                // What a bookmark service and browsers write beside: kept to be written back.
                .arg(i % 2 ? QString(" PRIVATE=\"1\" toread=\"1\" LAST_VISIT='%1'").arg(1700002000 + i)
                           : QString(" PRIVATE=\"0\" FEED=\"%1\"").arg(text))
                .toUtf8();
    }
    exported += "</DL><p>\n</DL><p>\n";
    FExported = FDir.filePath("exported.html");
    WriteBytes(FExported, exported);
}

QList<TRecord> TestExamples::Records(const QString &base)
{
    const QString urlData = FDir.filePath("records.txt");
    WriteBytes(
        urlData,
        "[\"${path|json}\", \"${title|json}\", \"${url|json}\", \"${added}\", \"${modified}\", "
        "\"${tags|json}\", \"${keyword|json}\", \"${note|json}\", \"${private}\", \"${attributes|json}\"]\n");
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
                        a[5].toString(), a[6].toString(), a[7].toString(), a[8].toString(), a[9].toString()});
    }
    return records;
}

void TestExamples::exampleSchemes_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::addColumn<QString>("source");
    for (const char *scheme :
         {"HTML page", "Start page", "Netscape bookmark file", "XBEL file", "Markdown list",
          "Markdown headings", "Markdown table", "Tab-separated table", "CSV (spreadsheet)", "JSON"})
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

// The Markdown readers static sites and documents are made with, each giving HTML on standard
// output: CommonMark's, GitHub's (its tables and strikethrough), Python-Markdown's (MkDocs,
// Pelican) and pandoc's own Markdown (with its maths, sub- and superscripts, citations).
struct TMarkdownReader
{
    QString Name;
    QString Program;
    QStringList Args;
};

static QList<TMarkdownReader> MarkdownReaders(bool table)
{
    const QString python = "import sys, markdown\n"
                           "text = sys.stdin.buffer.read().decode('utf-8')\n"
                           "html = markdown.markdown(text, extensions=sys.argv[1:])\n"
                           "sys.stdout.buffer.write(html.encode('utf-8'))\n";
    QStringList pythonArgs{"-c", python};
    if (table)
        pythonArgs << "tables";
    QList<TMarkdownReader> readers;
    if (!table) // tables are an extension CommonMark has not
        readers.append({"cmark", "cmark", {"--unsafe"}});
    // Debian's Python, whose module make test installs, rather than another one first on the path.
    const QString python3 = QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    readers.append({{"cmark-gfm", "cmark-gfm", {"--unsafe", "-e", "table", "-e", "strikethrough"}},
                    {"Python-Markdown", python3, pythonArgs},
                    {"pandoc", "pandoc", {"-f", "markdown-smart", "-t", "html", "--wrap=none"}}});
    return readers;
}

// HTML as the elements of its outline, one a line: lists, items, headings, table cells, links with
// their address (its %XX decoded, which readers write differently) and text, and the texts between them,
// references decoded and blanks collapsed; paragraphs and the parts of a table that readers add or leave out
// do not count.
static QString Outline(const QString &html)
{
    static const QRegularExpression token(
        "<a href=\"([^\"]*)\"[^>]*>(.*?)</a>|<(/?)(ul|li|h[1-6]|table|tr|th|td)\\b[^>]*>|<[^>]*>");
    QStringList lines;
    qsizetype at = 0;
    const auto text = [&lines](const QString &between) {
        const QString shown = DecodeHtmlEntities(between).simplified();
        if (!shown.isEmpty())
            lines.append("text " + shown);
    };
    for (const QRegularExpressionMatch &m : token.globalMatch(html)) {
        text(html.mid(at, m.capturedStart() - at));
        at = m.capturedEnd();
        if (m.capturedLength(1) || m.capturedLength(2) || m.captured(0).startsWith("<a "))
            lines.append("link " + PercentDecoded(DecodeHtmlEntities(m.captured(1), true)) + " " +
                         DecodeHtmlEntities(m.captured(2)).simplified());
        else if (m.capturedLength(4))
            lines.append(m.captured(3) + m.captured(4));
    }
    text(html.mid(at));
    return lines.join('\n');
}

// Each link's folder, by the headings above it (below the base's, the first): "path link text".
static QStringList LinkPaths(const QString &html)
{
    static const QRegularExpression token("<h([1-6])[^>]*>(.*?)</h\\1>|<a href=\"[^\"]*\">(.*?)</a>");
    QStringList headings, paths;
    for (const QRegularExpressionMatch &m : token.globalMatch(html)) {
        if (m.capturedLength(1)) {
            headings.resize(m.captured(1).toInt() - 1);
            headings.append(DecodeHtmlEntities(m.captured(2)).simplified());
        } else {
            paths.append(headings.mid(1).join('/') + " " + DecodeHtmlEntities(m.captured(3)).simplified());
        }
    }
    paths.sort();
    return paths;
}

static QStringList RecordPaths(const QList<TRecord> &records)
{
    QStringList paths;
    for (const TRecord &r : records)
        paths.append(r.Path.simplified() + " " + r.Title.simplified());
    paths.sort();
    return paths;
}

// The cells of a sheet in an OpenDocument flat file: for each row, each cell's text, a date's
// marked "date:".
static QJsonArray SheetCells(const QString &fods)
{
    QJsonArray rows;
    static const QRegularExpression row("<table:table-row[^>]*>(.*?)</table:table-row>",
                                        QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression cell("<table:table-cell([^>]*?)(?:/>|>(.*?)</table:table-cell>)",
                                         QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression repeated("table:number-columns-repeated=\"(\\d+)\"");
    for (const QRegularExpressionMatch &r : row.globalMatch(fods)) {
        QJsonArray cells;
        for (const QRegularExpressionMatch &c : cell.globalMatch(r.captured(1))) {
            QString text;
            for (const QRegularExpressionMatch &p :
                 QRegularExpression("<text:p>(.*?)</text:p>", QRegularExpression::DotMatchesEverythingOption)
                     .globalMatch(c.captured(2))) {
                QString paragraph = p.captured(1);
                // Blanks beyond the first are elements of their own.
                static const QRegularExpression spaces("<text:s text:c=\"(\\d+)\"/>");
                for (QRegularExpressionMatch m = spaces.match(paragraph); m.hasMatch();
                     m = spaces.match(paragraph))
                    paragraph.replace(m.capturedStart(), m.capturedLength(),
                                      QString(m.captured(1).toInt(), u' '));
                paragraph.replace("<text:s/>", " ")
                    .replace("<text:tab/>", "\t")
                    .replace("<text:line-break/>", "\n");
                paragraph.remove(QRegularExpression("<[^>]*>"));
                text += (text.isEmpty() ? "" : "\n") + DecodeHtmlEntities(paragraph);
            }
            if (c.captured(1).contains("office:value-type=\"date\""))
                text = "date:" + text;
            const QRegularExpressionMatch times = repeated.match(c.captured(1));
            for (int i = 0; i < (times.hasMatch() ? std::min(times.captured(1).toInt(), 64) : 1); ++i)
                cells.append(text);
        }
        while (!cells.isEmpty() && cells.last().toString().isEmpty())
            cells.removeLast();
        if (!cells.isEmpty())
            rows.append(cells);
    }
    return rows;
}

// Opens a CSV page in LibreOffice as its Text Import dialog reads it with the charset it finds,
// "Detect special numbers" on and "Evaluate formulas" off, and checks every row is there as
// written and the times are dates. Skipped where LibreOffice is not installed.
static void CheckInSpreadsheet(const QByteArray &csv, const QJsonArray &rows)
{
    if (QStandardPaths::findExecutable("soffice").isEmpty())
        QSKIP("LibreOffice (soffice) is not installed: make test installs libreoffice-calc-nogui");
    QTemporaryDir dir;
    WriteBytes(dir.filePath("page.csv"), csv);
    QProcess office;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "C.UTF-8");
    office.setProcessEnvironment(env);
    office.setWorkingDirectory(dir.path());
    office.start("soffice",
                 {"-env:UserInstallation=" + QUrl::fromLocalFile(dir.filePath("profile")).toString(),
                  "--headless", "--infilter=CSV:44,34,0,1,,1033,false,true,false,false,false,-1,false",
                  "--convert-to", "fods", "--outdir", dir.path(), dir.filePath("page.csv")});
    QVERIFY(office.waitForFinished(120000));
    const QString fods = QString::fromUtf8(ReadBytes(dir.filePath("page.fods")));
    QVERIFY2(!fods.isEmpty(), office.readAllStandardError().constData());
    QJsonArray expected;
    for (const QJsonValue &row : rows) {
        QJsonArray cells = row.toArray();
        for (qsizetype i = 0; i < cells.size(); ++i) {
            QString text = cells.at(i).toString();
            // A cell holds no control characters but tabs and line breaks.
            text.replace("\r\n", "\n")
                .replace('\r', '\n')
                .remove(QRegularExpression("[\\x00-\\x08\\x0b-\\x1f]"));
            const bool time = (i == 3 || i == 4) && expected.size() > 0 && !text.isEmpty();
            cells[i] = time ? "date:" + text : text;
        }
        while (!cells.isEmpty() && cells.last().toString().isEmpty())
            cells.removeLast();
        expected.append(cells);
    }
    QCOMPARE(SheetCells(fods), expected);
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
    if (scheme.startsWith("Markdown")) {
        // cmark lets raw HTML through: what the page holds of Markdown makes every element. Every
        // common reader gives the same outline: the same lists, headings and cells, the same links.
        const bool table = scheme == "Markdown table";
        const bool headings = scheme == "Markdown headings";
        QString outline;
        for (const TMarkdownReader &reader : MarkdownReaders(table)) {
            const auto [out, code] = Output(reader.Program, reader.Args, bytes);
            QVERIFY2(code == 0, qPrintable(reader.Name + ": " + QString::fromUtf8(out)));
            const QString html = QString::fromUtf8(out);
            const QSet<QString> allowed = table      ? QSet<QString>{"h1", "table", "thead", "tbody",    "tr",
                                                                     "th", "td",    "a",     "colgroup", "col"}
                                          : headings ? QSet<QString>{"h1", "h2", "h3", "h4", "ul", "li", "a"}
                                                     : QSet<QString>{"h1", "ul", "li", "a"};
            QVERIFY2(allowed.contains(Elements(html)), qPrintable(reader.Name + ": " + html));
            const QString made = Outline(html);
            if (outline.isEmpty())
                outline = made;
            QCOMPARE(made, outline);
            if (reader.Name != "cmark" && reader.Name != "cmark-gfm")
                continue;
            QList<std::pair<QString, QString>> expected;
            for (const TRecord &r : records)
                expected.append(ShownLink(r));
            QList<std::pair<QString, QString>> links = Links(html);
            if (headings) {
                // Each link below the heading of its folder, the folders' headings by their depth.
                std::sort(expected.begin(), expected.end());
                std::sort(links.begin(), links.end());
                QCOMPARE(LinkPaths(html), RecordPaths(records));
            }
            QCOMPARE(links, expected);
            if (table) {
                QCOMPARE(html.count("<tr>"), records.size() + 1);
                QCOMPARE(html.count("<td"), 4 * records.size());
            }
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
        // UTF-8's byte-order mark first, by which spreadsheets know the charset; then rows that
        // Python's csv module and LibreOffice read as written, the times a spreadsheet's dates.
        QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
        const auto [read, code] = Output("python3",
                                         {"-c", "import csv, json, sys\n"
                                                "rows = list(csv.reader(open(sys.stdin.fileno(), newline='', "
                                                "encoding='utf-8-sig'), strict=True))\n"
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
        CheckInSpreadsheet(bytes, expected);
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
                             b["note"].toString(), QString(), QString()});
            }
        };
        QCOMPARE(top.size(), 2);
        QCOMPARE(top.at(1).toArray().at(0).toObject().value("folder").toString(), baseTitle);
        walk(top.at(1).toArray(), u""_qs);
        // The tags as the array has them: each trimmed, empty ones left out.
        QList<TRecord> expected = records;
        for (TRecord &r : expected) {
            r.Private = r.Attributes = QString(); // which JSON does not keep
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
    // Netscape and XBEL: valid where it can be checked, and read back into the same bookmarks, with
    // what the format keeps of them: below the file's own title, which the base gives, as browsers
    // write it.
    if (scheme == "XBEL file") {
        const auto [complaints, code] =
            Output("xmllint", {"--noout", "--dtdvalid", PULMEK_TEST_DATA "/xbel-1.0.dtd", "-"}, bytes);
        QVERIFY2(code == 0 && complaints.isEmpty(), complaints.constData());
        QVERIFY(page.contains("<xbel version=\"1.0\">\n<title>" + FilterXml(baseTitle) + "</title>"));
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
            r.Tags = r.Keyword = r.Private = r.Attributes = QString();
            // What XML cannot hold is written as U+FFFD.
            for (QString *text : {&r.Title, &r.Url, &r.Note})
                for (QChar &c : *text)
                    if (c.unicode() < 0x20 && c != u'\t' && c != u'\n' && c != u'\r')
                        c = QChar::ReplacementCharacter;
        }
    }
    QCOMPARE(Records(written), expected);
    if (source == "exported" && scheme == "Netscape bookmark file") {
        // Private links stay private, and what else a bookmark's tag held is there again.
        QCOMPARE(page.count(" PRIVATE=\"1\""), (records.size() + 1) / 2 - (records.size() % 2 ? 1 : 0));
        QVERIFY(page.contains(" TOREAD=\"1\" LAST_VISIT=\"1700002001\">"));
    }
}

void TestExamples::examplesKeepTheirBlanks()
{
    // A template line that begins or ends with blanks stands quoted in the examples, as the window
    // writes it: unquoted, reading drops the blanks (and a page its indentation).
    const QList<QByteArray> lines = ReadBytes(PULMEK_EXAMPLES).split('\n');
    int quoted = 0;
    for (const QByteArray &line : lines) {
        if (!line.startsWith("Memo"))
            continue;
        const QByteArray value = line.mid(line.indexOf('=') + 1);
        QVERIFY2(value.isEmpty() || (value.front() != ' ' && value.front() != '\t' && value.back() != ' ' &&
                                     value.back() != '\t'),
                 line.constData());
        quoted += value.startsWith("\"  ");
    }
    QVERIFY(quoted > 10);
}

void TestExamples::linkReport_data()
{
    QTest::addColumn<QString>("scheme");
    QTest::newRow("HTML") << "Link report";
    QTest::newRow("CSV") << "Link report (CSV)";
}

void TestExamples::linkReport()
{
    // The links that are not ok, by folder, with their status, code and where they were
    // redirected: a folder whose links are all ok is left out. Checked against a server of the
    // test's own; the cache in a folder of the test's.
    QFETCH(QString, scheme);
    THttpTestServer server;
    QTemporaryDir cache;
    qputenv("XDG_CACHE_HOME", cache.path().toUtf8());
    const auto cleanUp = qScopeGuard([] { qunsetenv("XDG_CACHE_HOME"); });
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost);
    const QString refused = QStringLiteral("http://127.0.0.1:%1/").arg(closed.serverPort());
    closed.close();
    const auto link = [](const QString &url, const char *title) {
        return "<DT><A HREF=\"" + url.toUtf8() + "\">" + title + "</A>\n";
    };
    const QString file = FDir.filePath("report.html");
    testutil::WriteBytes(
        file, "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<H1>Bookmarks</H1>\n<DL><p>\n" +
                  link(server.Url("/ok"), "Fine") + link(server.Url("/gone"), "Gone & lost") +
                  "<DT><H3>All fine</H3>\n<DL><p>\n" + link(server.Url("/ok?1"), "Fine too") +
                  "</DL><p>\n<DT><H3>Mixed</H3>\n<DL><p>\n" + link(server.Url("/chain/1"), "Moved") +
                  link(refused, "Nobody") + link(server.Url("/error"), "Broken") +
                  link("ftp://127.0.0.1/", "Not asked") + "</DL><p>\n</DL><p>\n");
    const TCliResult result = RunCliInProcess(
        {"--settings", PULMEK_EXAMPLES, "--scheme", scheme, "--base", file, "--date", "2026-12-16"});
    QCOMPARE(result.Code, 0);
    const QString page = QString::fromUtf8(result.Out);
    QVERIFY(!page.contains("Fine"));
    QVERIFY(!page.contains("All fine"));
    QVERIFY(!page.contains("Not asked"));
    if (scheme == "Link report") {
        const auto [complaints, code] = Output("tidy", {"-errors", "-quiet"}, result.Out);
        QVERIFY2(complaints.isEmpty(), complaints);
        QVERIFY(page.contains("<h2>Mixed</h2>"));
        QVERIFY(page.contains(">Gone &amp; lost</a>: <b>gone</b> 404</p>"));
        QVERIFY2(page.contains(">Moved</a>: <b>redirect</b> 301 to " + server.Url("/chain/0") + "</p>"),
                 qPrintable(page));
        QVERIFY(page.contains(">Nobody</a>: <b>unreachable</b>  (connection refused)</p>"));
        QVERIFY(page.contains(">Broken</a>: <b>error</b> 500</p>"));
        return;
    }
    QVERIFY(result.Out.startsWith("\xEF\xBB\xBF"));
    QStringList rows = page.split("\r\n", Qt::SkipEmptyParts); // the byte-order mark dropped
    QCOMPARE(rows.takeFirst(), QString("Folder,Title,URL,Status,Code,Redirects to,Reason,Checked"));
    for (QString &row : rows)
        row = row.section(',', 0, 6); // the time of the check left out
    QCOMPARE(rows, QStringList({",Gone & lost," + server.Url("/gone") + ",gone,404,,",
                                "Mixed,Moved," + server.Url("/chain/1") + ",redirect,301," +
                                    server.Url("/chain/0") + ",",
                                "Mixed,Nobody," + refused + ",unreachable,,,connection refused",
                                "Mixed,Broken," + server.Url("/error") + ",error,500,,"}));
}

QTEST_GUILESS_MAIN(TestExamples)
#include "TestExamples.moc"
