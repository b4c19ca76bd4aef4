/*
 * Checks how templates become output text, from replacing single tokens, encoding characters and
 * cutting paths up to expanding whole blocks. The test functions come in pairs: a _data function
 * fills a table, and the function of the same name fetches the columns by name and runs once per
 * row. Block expansion is done in two ways, by ExpandTemplate, which serves as the reference, and
 * by TSplitTemplate, which may decline a block but must otherwise give the same lines. The last
 * test has no table and compares the two on thousands of random blocks.
 */
#include <QRandomGenerator>
#include <QTest>
#include <vector>

#include "generation/fields.h"
#include "generation/textops.h"
#include "platform/error.h"
#include "sources/folder.h"
#include "testhost.h"

// A generator with nothing to walk: only its text functions are used.
class TTextRun : public TTestHost
{
public:
    // Both settings are made before a text function can be called, since the results depend on
    // them: the base folder decides how much RelativePath cuts off, and the encode flag whether
    // special characters become entities.
    TTextRun(const QString &base, bool encode)
    {
        SetBaseDir(base);
        SetEncode(encode);
    }
    QString EncodeText(const QString &text) const { return Generator.EncodeText(text); }
    QString RelativePath(const QString &folder) const { return Generator.RelativePath(folder); }
    QString RelativePathSpaced(const QString &folder) const { return Generator.RelativePathSpaced(folder); }
};

// Qt Test runs the private slots and finds the rows for a test by its name plus "_data", so the
// two names of a pair must be changed together.
class TestTextOps : public QObject
{
    Q_OBJECT

private slots:
    void replaceInLines_data();
    void replaceInLines();
    void replaceInLinesEndsWhenValueHoldsToken_data();
    void replaceInLinesEndsWhenValueHoldsToken();
    void encodeText_data();
    void encodeText();
    void escapedUtf8_data();
    void escapedUtf8();
    void stripUrlExtension_data();
    void stripUrlExtension();
    void relativePath_data();
    void relativePath();
    void urlDataTemplate_data();
    void urlDataTemplate();
    void splitTemplateMatchesPasses();
    void expandTemplate_data();
    void expandTemplate();
};

// The new placeholders put in first, then the nine replacement passes over the text around them:
// what a block must come out as.
static QStringList Passes(const QStringList &lines, const TPlaceholderValues &values)
{
    // The template kind is fixed here, so this serves as a reference only for UrlData blocks
    // without ${...} fields.
    return ExpandTemplate(TTemplate::UrlData, lines, values);
}

// The values as the split template takes them: by reference.
template <typename Values> static std::vector<const QString *> Refs(const Values &values)
{
    // The pointers lead into the caller's container, which must stay alive and must not grow until
    // Expand has returned. A template serves both the fixed array of placeholder values and the
    // vector that also carries field values.
    std::vector<const QString *> refs;
    for (const QString &value : values)
        refs.push_back(&value);
    return refs;
}

// The block put together from the split template, or {"<declined>"}.
static QStringList Pieces(TSplitTemplate &split, const QStringList &lines, const TPlaceholderValues &values)
{
    // Use comes first because it tells the split template which lines to take apart; Expand then
    // hands over one finished line per callback. If Expand returns false, whatever was gathered in
    // this list is dropped and the marker is returned instead.
    QStringList out;
    split.Use(TTemplate::UrlData, lines);
    if (!split.Expand(Refs(values), [&out](qsizetype size, auto fill) {
            QByteArray line(size + TPaddedBytes::Padding,
                            Qt::Uninitialized); // fill() may write past the line
            fill(line.data());
            // The size given is that of the real UTF-8 text, so the padding is cut off before the
            // bytes are decoded.
            line.truncate(size);
            out << QString::fromUtf8(line);
        }))
        return {"<declined>"};
    return out;
}

// The rows pin down that matching is plain text search without word boundaries. The long chain can
// be checked by length: each replacement puts 5 characters in place of 4, so 46 characters grow by
// 476 to 522, which is 510 "y" plus four times "$da".
void TestTextOps::replaceInLines_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QStringList>("expected");

    QTest::newRow("twice in a line") << QStringList{"$url and $url"} << "$url"
                                     << "U" << QStringList{"U and U"};
    QTest::newRow("every line") << QStringList{"a $url", "", "b"} << "$url"
                                << "U" << QStringList{"a U", "", "b"};
    QTest::newRow("inside a word") << QStringList{"$years", "$url2"} << "$year"
                                   << "2026" << QStringList{"2026s", "$url2"};
    QTest::newRow("case-sensitive") << QStringList{"$URL $Url"} << "$url"
                                    << "U" << QStringList{"$URL $Url"};
    // An empty token would match at every position, so the lines must come back unchanged.
    QTest::newRow("empty token") << QStringList{"abc"} << ""
                                 << "X" << QStringList{"abc"};
    QTest::newRow("empty value") << QStringList{"a$urlb"} << "$url"
                                 << "" << QStringList{"ab"};
    // The search starts again at the beginning, so the inserted text joins with its neighbours.
    QTest::newRow("occurrence formed anew") << QStringList{"$u$urlrl"} << "$url"
                                            << "" << QStringList{""};
    // Replacing "$url" in "$$url" leaves "$" + "url", which is the token again, and the second
    // replacement gives "url".
    QTest::newRow("joins on the left") << QStringList{"$$url"} << "$url"
                                       << "url" << QStringList{"url"};
    // "$u" + "rl$u" forms "$url$u", whose token is replaced once more to give "rl$u$u".
    QTest::newRow("longer value, joins") << QStringList{"$u$url"} << "$url"
                                         << "rl$u" << QStringList{"rl$u$u"};
    QTest::newRow("no placeholder") << QStringList{"$title"} << "$title0"
                                    << "T" << QStringList{"$title"};
    // Each replacement leaves "$da" for the next "y" to complete: 476 replacements, but it ends.
    QTest::newRow("long chain") << QStringList{QString("$day").repeated(4) + QString(30, 'y')} << "$day"
                                << "yy$da" << QStringList{QString(510, 'y') + QString("$da").repeated(4)};
    QTest::newRow("non-ASCII") << QStringList{"Grüße $title0!"} << "$title0"
                               << "Ölmühle" << QStringList{"Grüße Ölmühle!"};
}

// ReplaceInLines changes the list in place, so the fetched local copy is both the input and the
// result.
void TestTextOps::replaceInLines()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, token);
    QFETCH(QString, value);
    QFETCH(QStringList, expected);
    ReplaceInLines(lines, token, value);
    QCOMPARE(lines, expected);
}

// Starting again at the beginning after each replacement would not end for these values, because
// the inserted text brings the token back. Where the value holds the token, each occurrence
// present at the start is replaced once: "$day" becomes "$day$day" and is not doubled further.
void TestTextOps::replaceInLinesEndsWhenValueHoldsToken_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("token");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("expected");

    QTest::newRow("folder named $title0") << "<$title0>"
                                          << "$title0"
                                          << "$title0"
                                          << "<$title0>";
    QTest::newRow("URL holding $url") << "$url $url"
                                      << "$url"
                                      << "x$urly"
                                      << "x$urly x$urly";
    QTest::newRow("value doubles token") << "$day"
                                         << "$day"
                                         << "$day$day"
                                         << "$day$day";
    // A value that does not hold the token but feeds the search forever from its neighbours.
    QTest::newRow("endless joining") << "aab"
                                     << "ab"
                                     << "bbaa" << QString();
}

void TestTextOps::replaceInLinesEndsWhenValueHoldsToken()
{
    QFETCH(QString, line);
    QFETCH(QString, token);
    QFETCH(QString, value);
    QFETCH(QString, expected);
    QStringList lines{line};
    ReplaceInLines(lines, token, value);
    // A null expected string, unlike an empty one, marks the row whose exact result is left open.
    // There "aab" becomes "abbaa", then "bbaabaa", two characters longer each time and with a new
    // "ab" in it, so only reaching this line matters.
    if (expected.isNull())
        QVERIFY(!lines.at(0).isEmpty()); // it ended: that is what counts
    else
        QCOMPARE(lines.at(0), expected);
}

// With encoding on, just nine characters turn into entities. The ampersand and the quotes stay as
// they are, unlike with EscapeHtml, which expandTemplate's rows show turning them into entities
// too.
void TestTextOps::encodeText_data()
{
    QTest::addColumn<bool>("encode");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");

    QTest::newRow("off") << false << "Fish & Chips <new>"
                         << "Fish & Chips <new>";
    QTest::newRow("ampersand stays") << true << "Fish & Chips <new>"
                                     << "Fish & Chips &lt;new&gt;";
    QTest::newRow("umlauts") << true << "Grüße"
                             << "Gr&uuml;&szlig;e";
    QTest::newRow("all nine") << true << "<>ßäöüÄÖÜ"
                              << "&lt;&gt;&szlig;&auml;&ouml;&uuml;&Auml;&Ouml;&Uuml;";
    QTest::newRow("quote and others stay") << true << "\"é€'"
                                           << "\"é€'";
    QTest::newRow("empty") << true << ""
                           << "";
}

void TestTextOps::encodeText()
{
    QFETCH(bool, encode);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    QCOMPARE(TTextRun("/", encode).EncodeText(text), expected);
}

// The table has no expected column: the test works out the right bytes itself from the slower
// string functions.
void TestTextOps::escapedUtf8_data()
{
    QTest::addColumn<QString>("text");
    // Eight characters go together: what needs escaping at each place of a block, and past it.
    QTest::newRow("empty") << QString();
    QTest::newRow("ASCII, several blocks and a tail") << "https://www.example.com/a/b?c=d&e=f#g";
    // Eighteen characters are two blocks of eight and a tail of two. Positions 0 to 7 put the
    // special character at each place of the first block, 8 and 9 at the start of the second.
    for (int at = 0; at < 10; ++at) {
        QString text(18, u'a');
        for (const QChar c : QStringView(u"<>&\"'\u00e4\u00df\u20ac")) {
            // The next character overwrites the one before at the same place, so each row holds
            // exactly one special character among the "a"s.
            text[at] = c;
            // The character is named by its hexadecimal code, which keeps the row name ASCII: "<"
            // in the first place gives "3c at 0".
            QTest::addRow("%s at %d", qPrintable(QString::number(c.unicode(), 16)), at) << text;
        }
    }
    QTest::newRow("every entity, together") << "<>&\"'\u00df\u00e4\u00f6\u00fc\u00c4\u00d6\u00dc";
    QTest::newRow("two and three bytes") << "Gr\u00fc\u00dfe \u0436 \u20ac \uffff aaaaaaaaa";
    // The emoji takes two QChars but four bytes in UTF-8, so its halves must be encoded together
    // even when other characters surround them.
    QTest::newRow("a pair, after ASCII and before it") << "aaaaaaaaaa\U0001F600\u00e4<aaaaaaaaaa\U0001F600";
    // A high and a low surrogate stand apart here, each without its partner. The result must match
    // what toUtf8() makes of them.
    QTest::newRow("a broken pair") << "abc" + QString(QChar(0xD83D)) + "<\u00e4" + QString(QChar(0xDE00)) +
                                          "x";
    QTest::newRow("a dollar in the tail") << "aaaaaaaaaaaaaaaaaaa$";
    QTest::newRow("a dollar in a block") << "aaaa$aaaaaaaaaaaaaaa";
    QTest::newRow("a dollar after a pair") << "\U0001F600$";
    QTest::newRow("long") << QString(100000, u'x') + u'\u00e4';
}

// AppendEscapedUtf8 escapes and converts in one go; the reference escapes the string first and
// then calls toUtf8(). Each text is run through all three kinds of escaping.
void TestTextOps::escapedUtf8()
{
    QFETCH(QString, text);
    const std::pair<TEscape, QString> kinds[] = {
        {TEscape::None, text}, {TEscape::Entities, EscapeEntities(text)}, {TEscape::Html, EscapeHtml(text)}};
    for (const auto &[escape, escaped] : kinds) {
        // Starting with text in the buffer shows that the function appends and leaves earlier
        // bytes alone.
        QByteArray out("before ");
        const bool made = AppendEscapedUtf8(text, escape, out);
        // The function must refuse a text exactly when it holds a "$", wherever that stands. What
        // the buffer holds after a refusal is not checked.
        QCOMPARE(made, !text.contains(u'$'));
        if (made)
            QCOMPARE(out, "before " + escaped.toUtf8());
    }
}

// The extension is matched without regard to case and only at the very end. A name that is nothing
// but the extension becomes empty, and one shorter than the extension stays whole.
void TestTextOps::stripUrlExtension_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("title");

    QTest::newRow("lower") << "News.url"
                           << "News";
    QTest::newRow("upper") << "News.URL"
                           << "News";
    QTest::newRow("mixed") << "News.Url"
                           << "News";
    QTest::newRow("other extension") << "readme.txt"
                                     << "readme.txt";
    QTest::newRow("extension alone") << ".url"
                                     << "";
    QTest::newRow("short") << "url"
                           << "url";
    QTest::newRow("inner .url") << "a.url.txt"
                                << "a.url.txt";
    QTest::newRow("non-ASCII") << "Grüße.URL"
                               << "Grüße";
}

void TestTextOps::stripUrlExtension()
{
    QFETCH(QString, name);
    QFETCH(QString, title);
    QCOMPARE(StripUrlExtension(name).toString(), title);
}

// The cut is by count: the length of the base plus one for the separator. "/Fav" drops 5
// characters, so "/Fav/News/Local" gives "News/Local"; an empty base still drops 1. "/Favorites"
// drops 11, which leaves "ocal" of the same path. The spaced form differs in having spaces for the
// slashes.
void TestTextOps::relativePath_data()
{
    QTest::addColumn<QString>("base");
    QTest::addColumn<bool>("encode");
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("relative");
    QTest::addColumn<QString>("spaced");

    QTest::newRow("below") << "/Fav" << false << "/Fav/News/Local"
                           << "News/Local"
                           << "News Local";
    QTest::newRow("base itself") << "/Fav" << false << "/Fav"
                                 << ""
                                 << "";
    QTest::newRow("root base") << "/" << false << "//News"
                               << "News"
                               << "News";
    QTest::newRow("empty base") << "" << false << "/News/x"
                                << "News/x"
                                << "News x";
    QTest::newRow("encoded") << "/Fav" << true << "/Fav/Müll/<a>"
                             << "M&uuml;ll/&lt;a&gt;"
                             << "M&uuml;ll &lt;a&gt;";
    QTest::newRow("not encoded") << "/Fav" << false << "/Fav/Müll/<a>"
                                 << "Müll/<a>"
                                 << "Müll <a>";
    // The characters are dropped whether or not the path begins with the base folder.
    QTest::newRow("other base") << "/Favorites" << false << "/Fav/News/Local"
                                << "ocal"
                                << "ocal";
    // Only 4 characters are there while 11 are to be dropped, so the result is empty.
    QTest::newRow("shorter path") << "/Favorites" << false << "/Fav"
                                  << ""
                                  << "";
}

void TestTextOps::relativePath()
{
    QFETCH(QString, base);
    QFETCH(bool, encode);
    QFETCH(QString, folder);
    QFETCH(QString, relative);
    QFETCH(QString, spaced);
    const TTextRun run(base, encode);
    QCOMPARE(run.RelativePath(folder), relative);
    QCOMPARE(run.RelativePathSpaced(folder), spaced);
}

// Only the url varies by row; the other values are fixed in urlDataTemplate. The value of $url1 is
// fixed there too, so it reads "&lt;u" whatever the url column holds.
void TestTextOps::urlDataTemplate_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QStringList>("expected"); // {"<declined>"}: the passes must be made

    QTest::newRow("every placeholder")
        << QStringList{"$path0|$path1|$path2", "$url $title0 $title1", "$day.$month.$year", ""} << "http://u/"
        << QStringList{"/b/F|F|F", "http://u/ Tö T&ouml;", "4.3.2026", ""};
    QTest::newRow("inside words, twice, adjacent")
        << QStringList{"$title01 $years $url$url"} << "u" << QStringList{"Tö1 2026s uu"};
    QTest::newRow("no placeholder") << QStringList{"plain", "ä"} << "u" << QStringList{"plain", "ä"};
    // A "$" that belongs to no placeholder could join with text put in next to it and form one,
    // which the passes would replace. The split template does not search again, so it has to
    // decline.
    QTest::newRow("a $ of the template's own") << QStringList{"5$ $url"} << "u" << QStringList{"<declined>"};
    // A later pass could find a placeholder begun by this "$", so the block is declined. The next
    // row shows that the same value does no harm when the template does not ask for it.
    QTest::newRow("a value holding $") << QStringList{"$url"} << "a$b" << QStringList{"<declined>"};
    QTest::newRow("a $ in a value not used") << QStringList{"$title0"} << "a$b" << QStringList{"Tö"};
    QTest::newRow("new names") << QStringList{"$indent<a href=\"$url1\">$title2</a> $level"} << "u"
                               << QStringList{"  <a href=\"&lt;u\">T&amp;ö</a> 2"};
    // The longer name wins: "$url11" is read as "$url1" followed by "1" and gives "&lt;u1".
    QTest::newRow("$url1 is not $url and 1")
        << QStringList{"$url1|$url|$url11"} << "u" << QStringList{"&lt;u|u|&lt;u1"};
}

void TestTextOps::expandTemplate_data()
{
    // The new placeholders against the nine: values that hold placeholders are put in as they
    // are, and a template without the new names is expanded as the nine passes alone do it.
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QString>("url");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("none of the new names, values holding them")
        << QStringList{"$title0 $url $title1"} << "http://x/$level"
        << "$indent$title2" << QStringList{"$indent$title2 http://x/$level $indent$title2"};
    // The title "$url" goes in through $title2 and the url "$title0" through $url1. Both must stay
    // as they are, although each names one of the nine placeholders that are replaced afterwards.
    QTest::newRow("a value holding one of the nine, put in by a new name")
        << QStringList{"$title2 $url1"} << "$title0"
        << "$url" << QStringList{"$url $title0"};
    QTest::newRow("escaped for markup")
        << QStringList{"<a href=\"$url1\">$title2</a>"} << "javascript:(function(){location.href=\"x'\"})()"
        << "A & <b> \"q\" 'a'"
        << QStringList{"<a href=\"javascript:(function(){location.href=&quot;x&#39;&quot;})()\">A &amp; "
                       "&lt;b&gt; &quot;q&quot; &#39;a&#39;</a>"};
    QTest::newRow("level and indent") << QStringList{"$indent- [$title2]($url1) $level"} << "u"
                                      << "t" << QStringList{"    - [t](u) 3"};
    QTest::newRow("icon, and a title that names it stays")
        << QStringList{"<img src=\"$icon\">$title0"} << "u"
        << "$icon" << QStringList{"<img src=\"data:image/png;base64,AA==\">$icon"};
    // "$level" becomes "3" between "$tit" and "0". The result "$tit30" keeps its "$", as no
    // placeholder matches it.
    QTest::newRow("placeholders made by a new name's value and the text around it stay")
        << QStringList{"$tit$level0"} << "u"
        << "t" << QStringList{"$tit30"};
}

void TestTextOps::expandTemplate()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, url);
    QFETCH(QString, title);
    QFETCH(QStringList, expected);
    // The order is that of the placeholder indexes: url1, title2, level, indent and icon, then
    // path0 to path2, url, title0, title1, day, month and year. A value in another place would go
    // in under another name.
    const TPlaceholderValues values = {EscapeHtml(url),
                                       EscapeHtml(title),
                                       "3",
                                       "    ",
                                       "data:image/png;base64,AA==",
                                       "/b",
                                       "",
                                       "",
                                       url,
                                       title,
                                       title,
                                       "4",
                                       "3",
                                       "2026"};
    QCOMPARE(Passes(lines, values), expected);
    TSplitTemplate split;
    const QStringList pieced = Pieces(split, lines, values);
    // Some rows have values with a "$", for which the split template may decline; it is then
    // enough that ExpandTemplate gave the expected lines.
    if (pieced != QStringList{"<declined>"})
        QCOMPARE(pieced, expected);
}

void TestTextOps::urlDataTemplate()
{
    QFETCH(QStringList, lines);
    QFETCH(QString, url);
    QFETCH(QStringList, expected);
    const TPlaceholderValues values = {"&lt;u", "T&amp;ö", "2",  "  ",      "",  "/b/F", "F",
                                       "F",     url,       "Tö", "T&ouml;", "4", "3",    "2026"};
    TSplitTemplate split;
    QCOMPARE(Pieces(split, lines, values), expected);
    // Pieces runs again on the same object with the same lines, so what the split template kept
    // from the first block must not change the second. Declined rows have no block to compare.
    if (expected != QStringList{"<declined>"})
        QCOMPARE(Pieces(split, lines, values), Passes(lines, values));
}

void TestTextOps::splitTemplateMatchesPasses()
{
    // Templates and values made of pieces of placeholders, block after block as a run makes them:
    // wherever the split template does not decline, its block is the one the passes give. Values
    // come from a pool that lives across blocks, as a run hands the same folder path or date to
    // many blocks, and the pool holds the null and the empty string, "$" and values of every
    // length: a value kept from one block must never stand in for another's. The ${...} of fields
    // are put in as the placeholders are, whole or in pieces. A folder template knows fewer
    // placeholders: the others are its own text.
    const QStringList pieces{"$",          "$url",   "$title0", "$title1", "$day",      "$path0",
                             "$path2",     "$year",  "url",     "title",   "0",         "1",
                             "day",        "pa",     "th0",     "a",       " ",         "ü",
                             "\U0001F600", "$url1",  "$title2", "$level",  "$indent",   "level",
                             "2",          "indent", "$icon",   "icon",    "$i",        "${title}",
                             "${",         "|html}", "}",       "${x}",    "${url|md}", "${level|json}"};
    // A fixed seed makes each run draw the same blocks, so a failure can be repeated.
    QRandomGenerator random(20261215);
    // Joins between none and the given number of pieces; bounded() leaves out its upper limit,
    // hence the + 1.
    const auto text = [&](int most) {
        QString t;
        for (int n = random.bounded(most + 1); n > 0; --n)
            t += pieces.at(random.bounded(int(pieces.size())));
        return t;
    };
    QList<QString> pool{QString(),
                        u""_qs,
                        QStringLiteral("$"),
                        QStringLiteral("$$"),
                        QStringLiteral("x$"),
                        QStringLiteral("http://a/$x")};
    // For each length from 1 to 40 there is one value without a "$" and one of the same length
    // that ends in it, so a "$" in the last place is tried at every one of these sizes.
    for (int length = 1; length <= 40; ++length)
        pool << QString(length, u'a') << QString(length - 1, u'b') + u'$';
    for (int n = 0; n < 200; ++n)
        pool << text(4);
    const QStringList icons{"", "data:image/png;base64,AA==", "data:image/gif;base64,R0lGOD=="};
    TSplitTemplate split;
    QStringList lines;
    TPlaceholderValues values;
    TTemplate which = TTemplate::UrlData;
    int expanded = 0;
    for (int round = 0; round < 40000; ++round) {
        // The template mostly stays from one block to the next, as it does in a run.
        if (lines.isEmpty() || random.bounded(8) == 0) {
            // About one new template in three is a folder header. It gets one to three lines, and
            // since even an empty text counts as a line, the list is not empty afterwards.
            which = random.bounded(3) == 0 ? TTemplate::FolderHeader : TTemplate::UrlData;
            lines.clear();
            for (int n = random.bounded(3) + 1; n > 0; --n)
                lines << text(6);
        }
        // Half of the values stay from the block before, three in eight come from the pool and one
        // in eight is newly made. This mix tries both reuse and replacement of kept values.
        for (QString &value : values) {
            const quint32 choice = random.bounded(8);
            if (choice < 4)
                continue; // the same string as in the block before
            value = choice < 7 ? pool.at(random.bounded(int(pool.size()))) : text(3);
        }
        QStringList more;
        // FieldUses throws when a filter does not suit its field. Clearing the lines makes the
        // next round draw a new template instead of failing on the same one again.
        try {
            more = FieldUseTexts(FieldUses(which, lines));
        } catch (const EPulmekError &) {
            lines.clear(); // a filter that does not fit its field: no template of a run
            continue;
        }
        QStringList moreValues;
        for (qsizetype i = 0; i < more.size(); ++i)
            moreValues << pool.at(random.bounded(int(pool.size())));
        // The icon goes in as its UTF-8 where the template asks for it, as a run puts it in.
        split.Use(which, lines, more);
        // From here on two sets are kept: "given" goes to the split template, "values" to the
        // reference. They differ where a value reaches the split template by another way.
        TPlaceholderValues given = values;
        if (random.bounded(2) == 0) {
            const QString icon = icons.at(random.bounded(int(icons.size())));
            // The preset bytes must win over the icon's entry in "given", which is filled with an
            // unrelated pool value to show if it were read after all. The icon texts are pure
            // ASCII, so Latin-1 and UTF-8 give the same bytes.
            split.PresetUtf8(TPlaceholder::Icon, icon.toLatin1());
            values[size_t(TPlaceholder::Icon)] = icon;
            given[size_t(TPlaceholder::Icon)] = pool.at(random.bounded(int(pool.size()))); // not looked at
        }
        // Some values go in as texts of this block, escaped on their way, as a run gives a title.
        for (size_t i = 0; i < PlaceholderCount; ++i) {
            if (i == size_t(TPlaceholder::Icon) || random.bounded(4) != 0)
                continue;
            const QString raw = pool.at(random.bounded(int(pool.size())));
            // The cast counts on None, Entities and Html having the values 0 to 2.
            const TEscape escape = TEscape(random.bounded(3));
            // The split template gets the raw text and the kind of escaping, while the reference
            // gets the text already escaped. "given" keeps its older value at this index, so using
            // that instead would show as a difference.
            split.SetText(i, raw, escape);
            values[i] = escape == TEscape::Entities ? EscapeEntities(raw)
                        : escape == TEscape::Html   ? EscapeHtml(raw)
                                                    : raw;
        }
        // Field values follow directly after the placeholder values, in the order of "more". The
        // vector is complete before Refs takes addresses in it, since inserting later could move
        // the strings.
        std::vector<QString> all(given.begin(), given.end());
        all.insert(all.end(), moreValues.begin(), moreValues.end());
        QStringList pieced;
        if (!split.Expand(Refs(all), [&pieced](qsizetype size, auto fill) {
                QByteArray line(size + TPaddedBytes::Padding,
                                Qt::Uninitialized); // fill() may write past the line
                fill(line.data());
                line.truncate(size);
                pieced << QString::fromUtf8(line);
            }))
            continue;
        ++expanded;
        QCOMPARE(pieced, ExpandTemplate(which, lines, values, more, moreValues));
        // Passes takes neither fields nor another template kind, so this second comparison is made
        // only for plain UrlData blocks.
        if (more.isEmpty() && which == TTemplate::UrlData)
            QCOMPARE(pieced, Passes(lines, values));
    }
    // Declined blocks are skipped without a check, so a split template that declined nearly
    // everything would pass unnoticed. More than 1000 of the 40000 rounds must have been compared.
    QVERIFY(expanded > 1000);
}

// No test needs a window, so the main function runs without a GUI application. The moc output is
// included below because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTextOps)
#include "TestTextOps.moc"
