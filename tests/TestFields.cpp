/*
 * Checks how template fields of the form ${name|filter:text} are found, refused and turned into
 * text, and whether filtered text comes back unchanged from real readers. The table tests come in
 * pairs: the method ending in _data fills named columns, and its partner runs once for each row
 * and fetches them. The other tests push the texts of Hostile() through the filters and build one
 * large document from them. That document goes through Output() to cmark, pandoc, Python and
 * others, or to Qt's JSON reader, and what they make of it is compared with the texts. A program
 * that cannot be started therefore shows up as a failed comparison.
 */
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QTest>
#include <QUrl>

#include "generation/fields.h"
#include "generation/textops.h"
#include "platform/error.h"
#include "sources/htmlentities.h"
#include "sources/walkstep.h"
#include "testutil.h"

using testutil::PercentDecoded;

// addColumn and QFETCH move values through QVariant, so the enum has to be declared as a metatype
// before the first column that uses it.
Q_DECLARE_METATYPE(TTemplate)

class TestFields : public QObject
{
    Q_OBJECT

private slots:
    // Qt Test finds these slots by name. A test and its _data slot must be renamed together, or
    // QFETCH has no column to read.
    void fieldUses_data();
    void fieldUses();
    void values_data();
    void values();
    void nearMisses_data();
    void nearMisses();
    void markdownStaysText();
    void markdownLinksKeepTheirUrl();
    void jsonCsvTsvUrlReadBack();
};

// Texts a hostile source may hold: every ASCII punctuation, markup, Markdown of every kind, line
// breaks and tabs, quotes, a script's address, characters beyond the BMP, blanks at the start.
static QStringList Hostile()
{
    // Runs from 0x21 to 0x7E, so the blank and DEL stay out. What remains is 32 characters in one
    // string, from the exclamation mark to the tilde.
    QString punctuation;
    for (char16_t c = 0x21; c < 0x7F; ++c)
        if (!QChar(c).isLetterOrNumber())
            punctuation += QChar(c);
    // Keep each text non-empty: markdownStaysText expects one paragraph for each, and an empty
    // text would form none. The text ending in a backslash checks that it does not swallow the
    // bracket, quote or comma that a format puts right behind it.
    return {punctuation,
            "<script>alert(1)</script>",
            "<b onmouseover=\"x()\">b</b> <!-- c --> <?php ?> <![CDATA[x]]>",
            "*weekly* _under_ **strong** `code` ~~del~~",
            "[link](http://evil/) ![img](x.png) <http://auto/> [ref]: http://r/",
            "# heading",
            "1. item",
            "- item",
            "> quote",
            "---",
            "***",
            "    four blanks: code",
            "\ttab first",
            "line\nbreak\r\nand\rmore",
            "tab\there",
            "\"double\" 'single' `back`",
            "javascript:alert(document.cookie)",
            "a b/c)d(e",
            "&amp; &#x41; &copy; &",
            "trailing backslash \\",
            "| pipe | cell |",
            "Grüße 😀 𝄞 ẞ",
            "=1+2,@SUM(A1),-3,+4",
            QString("line\u2028separator\u2029paragraph"),
            QString("ctrl \x01\x1f\x7f"),
            "x"};
}

void TestFields::fieldUses_data()
{
    // An empty error means that the call must return and give exactly these uses. Otherwise the
    // message must match and uses is not looked at. A row with both empty expects success with
    // nothing found.
    QTest::addColumn<TTemplate>("which");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("uses"); // the ${...} taken, each once
    QTest::addColumn<QString>("error");    // what is raised instead

    // The uses come in the order of their first appearance over all lines, so the second ${title}
    // adds nothing. The same field with other filters would be a use of its own.
    QTest::newRow("fields and filters")
        << TTemplate::UrlData
        << QStringList{"${title} ${url|mdurl} ${title}", "${added|unix|json}${tags|csv|html}"}
        << QStringList{"${title}", "${url|mdurl}", "${added|unix|json}", "${tags|csv|html}"} << "";
    // A dot, a blank, a capital, an empty filter name, an empty field name and a missing closing
    // brace each make it plain text. Only ${url} is found in the second line, with the extra
    // dollar sign and brace around it left as text.
    QTest::newRow("what is no field stays as written")
        << TTemplate::UrlData
        << QStringList{"`${a.b}` ${x} ${title } ${Title} ${title|} ${|html} ${title", "$${url}}"}
        << QStringList{"${url}"} << "";
    // Whether a name is a field depends on the template. Here url and tags are plain text and
    // raise nothing.
    QTest::newRow("a field of other templates only")
        << TTemplate::FolderHeader << QStringList{"${url} ${tags} ${toolbar|html}"}
        << QStringList{"${toolbar|html}"} << "";
    // The field's name is checked before its filters: title is no field here, so the unknown
    // filter behind it is no error either.
    QTest::newRow("the page's header knows no field")
        << TTemplate::Header << QStringList{"${title|mdd}"} << QStringList() << "";
    // Lines count from 1, and one bad use makes the whole call raise, even though the first line
    // holds a good one.
    QTest::newRow("unknown filter") << TTemplate::UrlData << QStringList{"${url}", "x ${title|mdd}"}
                                    << QStringList()
                                    << "unknown filter |mdd in ${title|mdd} (Url Data, line 2)";
    QTest::newRow("a time's filter on text")
        << TTemplate::FolderFooter << QStringList{"${title|unix}"} << QStringList()
        << "filter |unix does not fit the field title in ${title|unix} (Folder Footer, line 1)";
    // After |json the time is text, so a filter that formats times no longer has a time to work
    // on.
    QTest::newRow("a time's filter after another")
        << TTemplate::UrlData << QStringList{"${added|json|iso}"} << QStringList()
        << "filter |iso does not fit a time made text already in ${added|json|iso} (Url Data, line 1)";
    // The message blames the filter that must come last, not the one that follows it.
    QTest::newRow("jsonarray not last")
        << TTemplate::UrlData << QStringList{"${tags|jsonarray|html}"} << QStringList()
        << "filter |jsonarray does not fit the filters behind it in ${tags|jsonarray|html} (Url Data, line "
           "1)";
    QTest::newRow("datetime not first")
        << TTemplate::UrlData << QStringList{"${added|unix|datetime}"} << QStringList()
        << "filter |datetime does not fit a time made text already in ${added|unix|datetime} (Url Data, line "
           "1)";
    QTest::newRow("attr not last") << TTemplate::UrlData << QStringList{"${tags|attr|html}"} << QStringList()
                                   << "filter |attr does not fit the filters behind it in ${tags|attr|html} "
                                      "(Url Data, line 1)";
    // Unlike |attr, which only has to be last, |netscape must stand alone.
    QTest::newRow("netscape with others")
        << TTemplate::UrlData << QStringList{"${tags|netscape|html}"} << QStringList()
        << "filter |netscape does not fit other filters in "
           "${tags|netscape|html} (Url Data, line 1)";
    // The text after the colon runs to the closing brace and may hold blanks, quotes, equals signs
    // and angle brackets.
    QTest::newRow("filters with a text after a colon")
        << TTemplate::FolderHeader << QStringList{"${level|repeat:#}${base|ifnot:<folder a=\"1\">}"}
        << QStringList{"${level|repeat:#}", "${base|ifnot:<folder a=\"1\">}"} << "";
    QTest::newRow("a filter without the text it takes")
        << TTemplate::UrlData << QStringList{"${level|repeat}"} << QStringList()
        << "filter |repeat takes a text after a colon (|repeat:TEXT) in ${level|repeat} (Url Data, line 1)";
    QTest::newRow("a text after a filter that takes none")
        << TTemplate::UrlData << QStringList{"${title|html:x}"} << QStringList()
        << "filter |html takes no text after a colon in ${title|html:x} (Url Data, line 1)";
    // The filter and its text are well formed, but base is no field of this template, so the use
    // stays as written and raises nothing.
    QTest::newRow("base is a folder's only")
        << TTemplate::UrlData << QStringList{"${base|if:x}"} << QStringList() << "";
    QTest::newRow("netscape for a field it has no form for")
        << TTemplate::UrlData << QStringList{"${title|netscape}"} << QStringList()
        << "filter |netscape does not fit the field title in ${title|netscape} (Url Data, line 1)";
}

void TestFields::fieldUses()
{
    QFETCH(TTemplate, which);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, uses);
    QFETCH(QString, error);
    try {
        const std::vector<TFieldUse> found = FieldUses(which, lines);
        // Reached only when nothing was raised, so a row that expects a message fails here instead
        // of passing unnoticed.
        QVERIFY2(error.isEmpty(), "no error");
        QCOMPARE(FieldUseTexts(found), uses);
    } catch (const EPulmekError &raised) {
        // An error raised in a row that expects none is compared with the empty string and fails,
        // with its message in the test's output.
        QCOMPARE(raised.Message(), error);
    }
}

void TestFields::values_data()
{
    // Rows for time fields leave text empty and set time; the others set text and pass NoTime.
    QTest::addColumn<QString>("use"); // a ${...} of the Url Data template
    QTest::addColumn<QString>("text");
    QTest::addColumn<qint64>("time"); // for a time field, in milliseconds
    QTest::addColumn<QString>("value");

    // The 123 milliseconds at the end show that the formats drop fractions: |unix gives
    // 1700000000.
    const qint64 t = 1700000000123;
    QTest::newRow("plain") << "${title}"
                           << "a<b>&" << NoTime << "a<b>&";
    QTest::newRow("html") << "${title|html}"
                          << "<a href='x'>\"&\"</a>" << NoTime
                          << "&lt;a href=&#39;x&#39;&gt;&quot;&amp;&quot;&lt;/a&gt;";
    // The control character, U+FFFE and the lone surrogate may not stand in XML, so each becomes
    // U+FFFD, while the valid pair U+1F600 stays. The surrogate is appended as a QChar because a
    // string literal cannot hold one alone.
    QTest::newRow("xml") << "${title|xml}" << QString("<a\x01\tb\uFFFE\U0001F600") + QChar(0xD800) + "'"
                         << NoTime << QString("&lt;a\uFFFD&#9;b\uFFFD\U0001F600\uFFFD&#39;");
    // Only what could form something is escaped: the opening angle bracket and brace but not the
    // closing ones, and not the "1." in the middle of the text.
    QTest::newRow("md") << "${title|md}"
                        << "*a* [b](c) <d> 1. x_y `z` {e}" << NoTime
                        << "\\*a\\* \\[b\\](c) &lt;d> 1. x\\_y \\`z\\` \\{e}";
    // What Python-Markdown shows a backslash before is left alone, or a character reference.
    QTest::newRow("md, no needless escapes")
        << "${title|md}"
        << "IT-News, \"Weird Al\" & co. 100% @me: a=b ~x~ a|b $5 ^2" << NoTime
        << "IT-News, \"Weird Al\" &amp; co. 100% &#64;me: a=b &#126;x&#126; "
           "a&#124;b &#36;5 &#94;2";
    // The backslash goes before the dot, since Markdown knows no escape for a digit and would show
    // a backslash put before the 1.
    QTest::newRow("md, a list's marker at the start") << "${title|md}"
                                                      << "1. one" << NoTime << "1\\. one";
    QTest::newRow("md, a letter's marker at the start") << "${title|md}"
                                                        << "iv) four" << NoTime << "iv\\) four";
    // Once the first marker is escaped, the hash, the angle bracket, the plus and "2)" no longer
    // stand at the start of a block and can stay as they are.
    QTest::newRow("md, block markers at the start")
        << "${title|md}"
        << "- # > + (@) 2) x" << NoTime << "\\- # > + (&#64;) 2) x";
    // The hashes further on are escaped too, unlike the one in the row above, whose text does not
    // begin with a hash.
    QTest::newRow("md, a heading's closing hashes") << "${title|md}"
                                                    << "# C# ##" << NoTime << "\\# C\\# \\#\\#";
    // Leading blanks become character references, or a reader would strip them or see a code
    // block. Each line break character gives one blank, so \r\n gives two.
    QTest::newRow("md, leading blanks and breaks") << "${title|md}"
                                                   << "  \ta\nb\r\nc" << NoTime << "&#32;&#32;&#9;a b  c";
    // Blanks, brackets and the backslash, which could end or break the link's destination, are
    // percent-encoded. The ampersand becomes a character reference, so the address itself keeps
    // it.
    QTest::newRow("mdurl") << "${url|mdurl}"
                           << "http://h/a b/c)d(<e>)\\&f" << NoTime
                           << "http://h/a%20b/c%29d%28%3Ce%3E%29%5C&amp;f";
    QTest::newRow("json") << "${title|json}"
                          << "\"\\\n\r\t\b\f\x01</script>&\u2028😀" << NoTime
                          << "\\\"\\\\\\n\\r\\t\\b\\f\\u0001\\u003c/script\\u003e\\u0026\\u2028😀";
    QTest::newRow("csv, plain") << "${title|csv}"
                                << "a b" << NoTime << "a b";
    // A comma, a quote or a line break calls for quotes around the whole cell, and quotes inside
    // are doubled. The plain row above gets none.
    QTest::newRow("csv, quoted") << "${title|csv}"
                                 << "a,\"b\"\nc" << NoTime << "\"a,\"\"b\"\"\nc\"";
    QTest::newRow("tsv") << "${title|tsv}"
                         << "a\tb\nc\r\nd" << NoTime << "a b c  d";
    // What line-based readers take for line breaks too, so that no reader finds more rows.
    QTest::newRow("tsv, every line separator")
        << "${title|tsv}" << QString::fromUtf16(u"a\vb\fc\x1C\x1D\x1E\u0085d\u2028e\u2029f") << NoTime
        << "a b c    d e f";
    // Encoding works on the UTF-8 bytes, so the accented letter gives two escapes, %C3%A9. The
    // slash is encoded as well, while the tilde stays.
    QTest::newRow("url") << "${title|url}"
                         << "a b&c=d/é~" << NoTime << "a%20b%26c%3Dd%2F%C3%A9~";
    // Filters run from left to right: |md puts a backslash before the asterisk, then |json doubles
    // that backslash and escapes both quotes.
    QTest::newRow("filters in turn") << "${title|md|json}"
                                     << "\"*\"" << NoTime << "\\\"\\\\*\\\"";
    QTest::newRow("time, ISO by default") << "${added}"
                                          << "" << t << "2023-11-14T22:13:20Z";
    QTest::newRow("time, iso") << "${modified|iso}"
                               << "" << t << "2023-11-14T22:13:20Z";
    QTest::newRow("time, unix") << "${added|unix}"
                                << "" << t << "1700000000";
    // -1500 ms is -1.5 s and is rounded down to -2; plain integer division would give -1.
    QTest::newRow("time before 1970") << "${added|unix}"
                                      << "" << qint64(-1500) << "-2";
    QTest::newRow("no time") << "${added}"
                             << "" << NoTime << "";
    // A missing time stays empty through every filter in the chain and never turns into a 0.
    QTest::newRow("no time, filtered") << "${added|unix|json}"
                                       << "" << NoTime << "";
    QTest::newRow("time, then text filters") << "${added|iso|url}"
                                             << "" << t << "2023-11-14T22%3A13%3A20Z";
    QTest::newRow("time, datetime") << "${added|datetime}"
                                    << "" << t << "2023-11-14 22:13:20";
    QTest::newRow("no time, datetime") << "${added|datetime|csv}"
                                       << "" << NoTime << "";
    // The text is split at commas, each part is trimmed and empty parts are dropped. The three
    // parts left are then escaped as in |json.
    QTest::newRow("jsonarray") << "${tags|jsonarray}"
                               << " a, b\"<,,c d ," << NoTime << "[\"a\",\"b\\\"\\u003c\",\"c d\"]";
    QTest::newRow("jsonarray, empty") << "${tags|jsonarray}"
                                      << " , " << NoTime << "[]";
    // |tsv has already turned the tab into a blank when the list is split, so this is one item,
    // not two.
    QTest::newRow("jsonarray after a filter") << "${tags|tsv|jsonarray}"
                                              << "a\tb" << NoTime << "[\"a b\"]";
    // The leading blank and the field's name belong to the value. An empty field thus leaves
    // nothing behind in the element, as the row "attr, empty" shows.
    QTest::newRow("attr") << "${modified|attr}"
                          << "" << t << " modified=\"2023-11-14T22:13:20Z\"";
    QTest::newRow("attr after a filter") << "${note|tsv|attr}"
                                         << "a\t\"<\x01" << NoTime << " note=\"a &quot;&lt;\uFFFD\"";
    QTest::newRow("attr, empty") << "${tags|attr}"
                                 << "" << NoTime << "";
    QTest::newRow("netscape time") << "${added|netscape}"
                                   << "" << t << " ADD_DATE=\"1700000000\"";
    QTest::newRow("netscape, none") << "${modified|netscape}"
                                    << "" << NoTime << "";
    QTest::newRow("netscape text") << "${tags|netscape}"
                                   << "a,\"b\"&<c>" << NoTime << " TAGS=\"a,&quot;b&quot;&amp;&lt;c&gt;\"";
    QTest::newRow("netscape keyword") << "${keyword|netscape}"
                                      << "kw" << NoTime << " SHORTCUTURL=\"kw\"";
    QTest::newRow("netscape icon") << "${icon|netscape}"
                                   << "data:image/png;base64,AA==" << NoTime
                                   << " ICON=\"data:image/png;base64,AA==\"";
    // A note is written as an element of its own and not as an attribute, and its line break is
    // kept.
    QTest::newRow("netscape note") << "${note|netscape}"
                                   << "a <b>\nc" << NoTime << "<DD>a &lt;b&gt;\nc";
    QTest::newRow("netscape level of the base") << "${level|netscape}"
                                                << "1" << NoTime << "1";
    // Below the base the level is one less than the field's, so 4 gives 3, while the base's own 1
    // stays 1.
    QTest::newRow("netscape level below") << "${level|netscape}"
                                          << "4" << NoTime << "3";
    QTest::newRow("netscape, empty") << "${tags|netscape}"
                                     << "" << NoTime << "";
    // This text is already a run of escaped attributes. It gets a leading blank but no second
    // escaping, which would turn &amp; into &amp;amp;.
    QTest::newRow("netscape attributes")
        << "${attributes|netscape}"
        << "LAST_VISIT=\"1\" FEED=\"a&amp;b\"" << NoTime << " LAST_VISIT=\"1\" FEED=\"a&amp;b\"";
    QTest::newRow("netscape private") << "${private|netscape}"
                                      << "true" << NoTime << " PRIVATE=\"1\"";
    QTest::newRow("netscape, not private") << "${private|netscape}"
                                           << "" << NoTime << "";
    QTest::newRow("repeat") << "${level|repeat:#}"
                            << "3" << NoTime << "###";
    // The text is the two blanks up to the next bar, taken untrimmed; repeated twice they make
    // four.
    QTest::newRow("repeat, blanks and then a filter") << "${level|repeat:  |json}"
                                                      << "2" << NoTime << "    ";
    // Text that is no number counts as no repetitions and raises nothing.
    QTest::newRow("repeat, no number") << "${title|repeat:x}"
                                       << "a" << NoTime << "";
    // Only the first colon separates the filter from its text, so the text here is a colon and a
    // blank.
    QTest::newRow("if") << "${note|if:: }"
                        << "n" << NoTime << ": ";
    QTest::newRow("if, empty") << "${note|if:: }"
                               << "" << NoTime << "";
    QTest::newRow("ifnot") << "${note|ifnot:<none/>}"
                           << "" << NoTime << "<none/>";
    QTest::newRow("ifnot, not empty") << "${note|ifnot:<none/>}"
                                      << "n" << NoTime << "";
    QTest::newRow("notbase, in a bookmark") << "${added|notbase|attr}"
                                            << "" << t << " added=\"2023-11-14T22:13:20Z\"";
}

void TestFields::nearMisses_data()
{
    QTest::addColumn<TTemplate>("which");
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("warnings");

    // A warning quotes the use as written, with its blanks and filters, but suggests the bare
    // field name.
    QTest::newRow("case, blanks, a filter behind")
        << TTemplate::UrlData << QStringList{"${Title} ${ title } ${url |csv}", "${TITLE}"}
        << QStringList{"${Title} (Url Data, line 1) is no field; ${title} is meant?",
                       "${ title } (Url Data, line 1) is no field; ${title} is meant?",
                       "${url |csv} (Url Data, line 1) is no field; ${url} is meant?",
                       "${TITLE} (Url Data, line 2) is no field; ${title} is meant?"};
    // One missing letter and one extra letter both count as near. The same misspelling is reported
    // once, however often it occurs.
    QTest::newRow("one letter off, each once")
        << TTemplate::FolderHeader << QStringList{"${tite} ${tite} ${notes|html}"}
        << QStringList{"${tite} (Folder Header, line 1) is no field; ${title} is meant?",
                       "${notes|html} (Folder Header, line 1) is no field; ${note} is meant?"};
    // Only tagz is one letter away from a field. The others are likely to be script code or plain
    // words and must raise no warning.
    QTest::newRow("fields, scripts and words far from any")
        << TTemplate::UrlData << QStringList{"${title} ${a.b} ${x} ${count} `${items[0]}` ${tagz}"}
        << QStringList{"${tagz} (Url Data, line 1) is no field; ${tags} is meant?"};
    // Url differs from url only in case, but url is no field of this template, so suggesting it
    // would mislead.
    QTest::newRow("a field of another template is not meant here")
        << TTemplate::FolderHeader << QStringList{"${Url}"} << QStringList();
}

void TestFields::nearMisses()
{
    QFETCH(TTemplate, which);
    QFETCH(QStringList, lines);
    QFETCH(QStringList, warnings);
    QCOMPARE(FieldNameWarnings(which, lines), warnings);
}

void TestFields::values()
{
    QFETCH(QString, use);
    QFETCH(QString, text);
    QFETCH(qint64, time);
    QFETCH(QString, value);
    const std::vector<TFieldUse> uses = FieldUses(TTemplate::UrlData, {use});
    // The use is parsed from its written form first. This check also guards front() below, which
    // must not be called on an empty vector.
    QCOMPARE(uses.size(), size_t(1));
    QCOMPARE(FieldValue(uses.front(), text, time), value);
}

// What a program makes of input: its standard output; fails the test when it cannot be run.
static QByteArray Output(const QString &program, const QStringList &args, const QByteArray &input)
{
    QProcess process;
    process.start(program, args);
    // The marker returned here matches no expected result, so the caller's comparison fails, and
    // the warning tells why.
    if (!process.waitForStarted()) {
        qWarning("%s cannot be run: make test installs it", qPrintable(program));
        return "<not run>";
    }
    process.write(input);
    // Closing the channel gives the program its end of input once the data is written. Without it
    // a program that reads to the end would wait forever, and so would the unlimited wait below.
    process.closeWriteChannel();
    process.waitForFinished(-1);
    return process.readAllStandardOutput();
}

// Text as cmark writes it in HTML.
static QString CmarkEscaped(QString text)
{
    // The ampersand has to come first, or the ampersands of the references added after it would be
    // escaped again.
    return text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;").replace("\"", "&quot;");
}

// The paragraphs and items of HTML, each as its text (links as [text](address)), references
// decoded and blanks collapsed.
static QStringList Blocks(const QString &html)
{
    QStringList blocks;
    // The closing tag must match the opening one, and the shortest match is taken, over several
    // lines if need be.
    static const QRegularExpression block("<(p|li)>(.*?)</\\1>",
                                          QRegularExpression::DotMatchesEverythingOption);
    static const QRegularExpression link("<a href=\"([^\"]*)\">(.*?)</a>");
    for (const QRegularExpressionMatch &m : block.globalMatch(html)) {
        QString text = m.captured(2);
        text.replace(link, "[\\2](\\1)");
        // Decoding comes last: the texts themselves hold tags, which would pass for real links if
        // they were decoded before the link pattern runs.
        blocks.append(DecodeHtmlEntities(text).simplified());
    }
    return blocks;
}

void TestFields::markdownStaysText()
{
    // Each text through |md, at the start of a line and as a link's text in a list item: cmark,
    // which lets raw HTML through, gives exactly the text back, in no element the Markdown did
    // not write.
    const QStringList texts = Hostile();
    // The Markdown and the HTML expected from it grow side by side, so both loops must add exactly
    // one piece to each for every text.
    QByteArray markdown;
    QString expected;
    for (const QString &text : texts) {
        QString shown = text;
        // Mirrors what |md does with line breaks: one blank for each character, hence two for
        // \r\n.
        shown.replace("\r\n", "  ").replace('\n', ' ').replace('\r', ' ');
        while (shown.endsWith(' '))
            shown.chop(1); // a paragraph's line ends with its last character
        markdown += (FilterMarkdown(text) + "\n\n").toUtf8();
        expected += "<p>" + CmarkEscaped(shown) + "</p>\n";
    }
    markdown += "Links:\n\n";
    expected += "<p>Links:</p>\n<ul>\n";
    // Inside the brackets the text does not end its line, so nothing is cut off its end here.
    for (const QString &text : texts) {
        QString shown = text;
        shown.replace("\r\n", "  ").replace('\n', ' ').replace('\r', ' ');
        markdown += ("- [" + FilterMarkdown(text) + "](http://x/)\n").toUtf8();
        expected += "<li><a href=\"http://x/\">" + CmarkEscaped(shown) + "</a></li>\n";
    }
    expected += "</ul>\n";
    const QString html = QString::fromUtf8(Output("cmark", {"--unsafe"}, markdown));
    const QStringList got = html.split('\n'), want = expected.split('\n');
    // Comparing line by line first makes a failure show the first line that differs. The sizes
    // checked afterwards catch lines missing or added at the end.
    for (qsizetype i = 0; i < std::min(got.size(), want.size()); ++i)
        QCOMPARE(got.at(i), want.at(i));
    QCOMPARE(got.size(), want.size());

    // The other readers give the same texts, in paragraphs and items alone, links with their
    // text: no backslash shown, nothing formed (pandoc's own Markdown: maths, sub- and
    // superscript, citations, line blocks, lettered lists).
    const QString python = "import sys, markdown\n"
                           "text = sys.stdin.buffer.read().decode('utf-8')\n"
                           "sys.stdout.buffer.write(markdown.markdown(text).encode('utf-8'))\n";
    const QString python3 = QFileInfo::exists("/usr/bin/python3") ? "/usr/bin/python3" : "python3";
    // The minus in markdown-smart turns off pandoc's typographic quotes and dashes, which would
    // change the texts.
    const QList<std::pair<QString, QStringList>> readers{
        {"cmark-gfm", {"--unsafe", "-e", "strikethrough", "-e", "table"}},
        {python3, {"-c", python}},
        {"pandoc", {"-f", "markdown-smart", "-t", "html", "--wrap=none"}}};
    // The output of cmark, just compared in full, is now the reference. Comparing blocks instead
    // of raw HTML evens out how readers spell references and break lines.
    const QStringList cmarkBlocks = Blocks(html);
    for (const auto &[program, args] : readers) {
        const QString made = QString::fromUtf8(Output(program, args, markdown));
        QCOMPARE(Blocks(made), cmarkBlocks);
        // Catches elements that Blocks() passes over, such as a rule between two paragraphs. Text
        // that only looks like a tag is escaped in the output and does not match.
        for (const QRegularExpressionMatch &m :
             QRegularExpression("<([a-zA-Z][a-zA-Z0-9]*)").globalMatch(made))
            QVERIFY2(QStringList({"p", "ul", "li", "a"}).contains(m.captured(1)),
                     qPrintable(program + ": " + made));
    }
}

void TestFields::markdownLinksKeepTheirUrl()
{
    // Each text as a link's destination through |mdurl: one link each, to the same address
    // (cmark percent-encodes what a URL may not hold, which reads back as the same).
    QStringList urls = Hostile();
    // These add a valid escape next to a broken one, an empty destination, and a backslash right
    // before the bracket that closes the link.
    urls << "https://example.com/a b/c)d"
         << "https://x/?q=(1)&r=<2>#f"
         << "http://h/%41%zz"
         << "mailto:a@b"
         << ""
         << "http://x/\\"
         << "http://x/ü😀";
    QByteArray markdown;
    for (const QString &url : urls)
        markdown += ("- [t](" + FilterMarkdownUrl(url) + ")\n").toUtf8();
    const QString html = QString::fromUtf8(Output("cmark", {"--unsafe"}, markdown));
    QStringList hrefs;
    for (const QRegularExpressionMatch &match :
         QRegularExpression("<li><a href=\"([^\"]*)\">t</a></li>").globalMatch(html))
        hrefs << match.captured(1);
    // A text that broke its link would be missing from the list, so the sizes must agree before
    // the two lists are read by the same index.
    QCOMPARE(hrefs.size(), urls.size());
    // Any element beyond those expected, formed from a text that escaped its link, would raise the
    // count.
    QCOMPARE(html.count('<'), 2 + 4 * urls.size()); // <ul>, </ul>, and <li><a></a></li> each
    for (qsizetype i = 0; i < urls.size(); ++i) {
        QString href = hrefs.at(i);
        href.replace("&quot;", "\"").replace("&#x27;", "'").replace("&lt;", "<").replace("&gt;", ">");
        // The ampersand is decoded last: &amp;lt; must read back as &lt; and not go on to become
        // an angle bracket.
        href.replace("&amp;", "&");
        // Both sides are decoded, so a blank on one side and %20 on the other count as the same
        // address.
        QCOMPARE(PercentDecoded(href), PercentDecoded(urls.at(i)));
    }
}

void TestFields::jsonCsvTsvUrlReadBack()
{
    // Each text through |json, |csv, |tsv and |url reads back as the same text where the format
    // keeps it all, with tabs and line breaks as blanks where it does not.
    const QStringList texts = Hostile();
    QString json = "[";
    QByteArray csv;
    for (const QString &text : texts) {
        json += "\"" + FilterJson(text) + "\",";
        // The second cell marks where the text must end. A text that broke out of its cell would
        // shift it or add a row.
        csv += (FilterCsv(text) + ",end\r\n").toUtf8();

        const QString tsv = FilterTsv(text);
        QCOMPARE(tsv.split('\t').size(), 1);
        // This list of line separators is written out apart from IsTsvBreak(), so a character
        // dropped from that function still fails here.
        QCOMPARE(tsv.split(QRegularExpression("[\\n\\v\\f\\r\\x1C-\\x1E\\x85\\x{2028}\\x{2029}]")).size(), 1);
        QString blanks = text;
        for (QChar &c : blanks)
            if (IsTsvBreak(c))
                c = ' ';
        QCOMPARE(tsv, blanks);

        const QString url = FilterUrl(text);
        // Only unreserved characters and percent escapes may remain. That makes the conversion to
        // Latin-1 below lossless.
        QVERIFY2(QRegularExpression("^[A-Za-z0-9._~%-]*$").match(url).hasMatch(), qPrintable(url));
        QCOMPARE(QUrl::fromPercentEncoding(url.toLatin1()), text);
    }
    // Takes off the comma behind the last string, which JSON does not allow.
    json.chop(1);
    json += "]";
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(json.toUtf8(), &error);
    QCOMPARE(error.error, QJsonParseError::NoError);
    QCOMPARE(document.array().toVariantList(), QVariantList(texts.begin(), texts.end()));
    QVERIFY(!json.contains('<') && !json.contains('>')); // it may stand in a <script> as well

    // Python's csv module reads the rows back, each text whole, line breaks and quotes included.
    const QByteArray read =
        Output("python3",
               {"-c", "import csv, json, sys\n"
                      "rows = list(csv.reader(open(sys.stdin.fileno(), newline='', encoding='utf-8')))\n"
                      "sys.stdout.write(json.dumps(rows))"},
               csv);
    // In the script, newline='' keeps Python from turning \r\n and \r inside a cell into \n.
    // json.dumps writes plain ASCII by default, so the encoding of standard output does not
    // matter.
    QJsonArray expected;
    for (const QString &text : texts)
        expected.append(QJsonArray{text, "end"});
    QCOMPARE(QJsonDocument::fromJson(read).array(), expected);
}

// Gives a main() with a QCoreApplication, so no display is needed. The moc file is included below
// because the Q_OBJECT class lives in this source file and not in a header.
QTEST_GUILESS_MAIN(TestFields)
#include "TestFields.moc"
