/*
 * Holds a fast JSON reader to RapidJSON: where the fast one finishes a text, both must have
 * recorded the same bytes of calls; where it gives up, nothing is compared. The texts come from
 * rows written by hand, from rows that lay tokens across a 256 KiB mark, and from a seeded
 * generator that also damages what it made. The last pair of tests goes one level up: two whole
 * Chromium bookmark readers take the same bytes from a file in memory, and the steps and errors
 * they log must be equal.
 */
#include <QRandomGenerator>
#include <QTest>

#include "jsonevents.h"
#include "sources/bookmarkwriter.h"

// The steps a reader gives, written down.
class TStepLog : public TStepSink
{
public:
    // One entry for each step, in the order the steps came, so that two readings compare as two
    // lists.
    QStringList Log;
    void Add(const TStepView &step) override
    {
        // A missing URL is written "-", a present one "+" and its text. A bookmark whose URL is
        // empty thus gives "+" alone and differs from one that has no URL.
        QString line = QString::number(int(step.Kind)) + u'|' + step.Text(TStepText::Title).toString() +
                       u'|' + (step.HasUrl ? u'+' + step.Text(TStepText::Url).toString() : u"-"_qs) + u'|' +
                       step.Text(TStepText::Note).toString() + u'|' + QString::number(step.Added) + u'|' +
                       QString::number(step.Modified);
        if (step.Toolbar)
            line += u"|toolbar";
        Log << line;
    }
    // Never asks for a stop, so a reading ends by itself or by an error.
    bool KeepGoing() override { return true; }
};

class TestJsonReader : public QObject
{
    Q_OBJECT

private slots:
    void asRapidJson_data();
    void asRapidJson();
    void acrossBlocks_data();
    void acrossBlocks();
    void randomTexts();
    void chromiumReadersAgree_data();
    void chromiumReadersAgree();
};

// Where the fast reader reads a text, RapidJSON reads it too, with the same calls.
static void CheckAgainstRapidJson(const QByteArray &text, TJsonRead *result = nullptr)
{
    // The check goes one way: a text the fast reader leaves may be right or wrong for RapidJSON.
    // Callers that need a finished reading must ask for the result and compare it themselves.
    QByteArray fast, slow;
    const TJsonRead read = FastJsonEvents(text, fast);
    const bool rapid = RapidJsonEvents(text, slow);
    // Handed over before the checks, because a failing QVERIFY returns from here and the caller
    // would then look at a value never set.
    if (result)
        *result = read;
    QVERIFY(read != TJsonRead::ReadFailed);
    if (read == TJsonRead::Done) {
        // Shown as hex, since the texts hold NUL and bytes that are not UTF-8; 200 bytes keep the
        // message short.
        QVERIFY2(rapid, text.left(200).toHex().constData());
        QCOMPARE(fast, slow);
    }
}

void TestJsonReader::asRapidJson_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("fast"); // whether the fast reader reads it (or leaves it to RapidJSON)

    QTest::newRow("object") << QByteArray(R"({"a": 1, "b": [true, false, null], "c": {}, "d": ""})") << true;
    QTest::newRow("nested") << QByteArray("[[[]], [{}], [], {\"x\": [{\"y\": {}}]}]") << true;
    QTest::newRow("blanks everywhere") << QByteArray(" \t\r\n{ \"a\" \n:\t[ 1 , 2 ] \r}\n ") << true;
    QTest::newRow("escapes")
        << QByteArray(R"(["\"\\\/\b\f\n\r\t", "\u0041\u00e4\u20AC", "\ud83d\ude00", "x\u0000y"])") << true;
    // Two, three and four bytes, then the edges: ed 9f bf is U+D7FF, the last before the
    // surrogates, f4 8f bf bf is U+10FFFF, the last of all, and 7f is a control character JSON
    // allows unescaped.
    QTest::newRow("UTF-8 of every length")
        << QByteArray("[\"\xc3\xa4\xe2\x82\xac\xf0\x9f\x98\x80\xed\x9f\xbf\xf4\x8f\xbf\xbf\x7f\"]") << true;
    QTest::newRow("numbers") << QByteArray(
                                    "[0, -0, 12, -3.25, 123456789012345678, 0.000001, 5.123456789012345678]")
                             << true;
    QTest::newRow("a string alone") << QByteArray(R"("x")") << true;
    QTest::newRow("a key with an escape") << QByteArray(R"({"n\u0061me": "v"})") << true;
    // Read as RapidJSON reads it, but left to RapidJSON.
    QTest::newRow("exponent") << QByteArray("[1e5, 2E-3]") << false;
    // The value would still fit in a signed 64-bit number; the eighteen digits among the numbers
    // above are read, the nineteen here are not.
    QTest::newRow("nineteen digits") << QByteArray("[1234567890123456789]") << false;
    QTest::newRow("a number alone") << QByteArray("5") << false;
    QTest::newRow("a lone low surrogate") << QByteArray(R"(["\udc00"])") << false;
    // The length is given because a QByteArray made from the bare literal would end at the NUL and
    // hold only "{}".
    QTest::newRow("NUL after the text") << QByteArray("{}\0{", 4) << false;
    // Wrong: RapidJSON says what is wrong.
    QTest::newRow("empty") << QByteArray() << false;
    QTest::newRow("blanks") << QByteArray(" \n ") << false;
    QTest::newRow("trailing comma") << QByteArray("[1,]") << false;
    QTest::newRow("trailing comma in an object") << QByteArray(R"({"a": 1,})") << false;
    QTest::newRow("missing colon") << QByteArray(R"({"a" 1})") << false;
    QTest::newRow("unquoted key") << QByteArray("{a: 1}") << false;
    QTest::newRow("single quotes") << QByteArray("['a']") << false;
    QTest::newRow("leading zero") << QByteArray("[01]") << false;
    QTest::newRow("minus alone") << QByteArray("[-]") << false;
    QTest::newRow("point without digits") << QByteArray("[1.]") << false;
    QTest::newRow("unknown escape") << QByteArray(R"(["\x"])") << false;
    QTest::newRow("short unicode escape") << QByteArray(R"(["\u12"])") << false;
    QTest::newRow("high surrogate alone") << QByteArray(R"(["\ud800"])") << false;
    QTest::newRow("high surrogate, then no low one") << QByteArray(R"(["\ud800\u0041"])") << false;
    QTest::newRow("a tab in a string") << QByteArray("[\"a\tb\"]") << false;
    QTest::newRow("NUL in a string") << QByteArray("[\"a\0b\"]", 7) << false;
    // c0 af spells "/" in two bytes where one is enough; the next two rows spell U+D800 and
    // U+110000.
    QTest::newRow("overlong UTF-8") << QByteArray("[\"\xc0\xaf\"]") << false;
    QTest::newRow("surrogate in UTF-8") << QByteArray("[\"\xed\xa0\x80\"]") << false;
    QTest::newRow("beyond U+10FFFF") << QByteArray("[\"\xf4\x90\x80\x80\"]") << false;
    QTest::newRow("cut UTF-8 at the end") << QByteArray("[\"\xe2\x82") << false;
    QTest::newRow("a continuation byte alone") << QByteArray("[\"\x80\"]") << false;
    QTest::newRow("cut") << QByteArray(R"({"a": [)") << false;
    QTest::newRow("cut in a string") << QByteArray(R"({"a": "bc)") << false;
    QTest::newRow("two values") << QByteArray("{} {}") << false;
    QTest::newRow("bad literal") << QByteArray("[tru]") << false;
    QTest::newRow("literal cut") << QByteArray("[nul") << false;
    QTest::newRow("closed by the wrong bracket") << QByteArray("[1}") << false;
}

void TestJsonReader::asRapidJson()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, fast);
    TJsonRead read;
    CheckAgainstRapidJson(text, &read);
    // Holds in both directions: a text the fast reader newly learns to read fails here too, until
    // its row says true.
    QCOMPARE(read == TJsonRead::Done, fast);
}

void TestJsonReader::acrossBlocks_data()
{
    // Whatever a block's end cuts (a blank run, a string, an escape, a character, a number, a
    // literal), the text is read as a whole; a string longer than a block, too.
    QTest::addColumn<QByteArray>("text");
    // 62 bytes with a token of each kind; the first string mixes raw characters of two and four
    // bytes with escapes.
    const QByteArray tokens =
        "\"a\xc3\xa4\\u00e4\\ud83d\\ude00\\n\xf0\x9f\x98\x80z\", true, -12.5, {\"key\": null}, \"\"";
    // The bracket and the blanks fill 256 KiB less "before", so that many bytes of the tokens lie
    // ahead of the mark. With 3 the mark splits the two bytes of the first raw character, with 34
    // it falls between "tr" and "ue", with 40 between "-1" and "2.5". The second copy shows that
    // reading goes on rightly after the cut.
    for (int before = 0; before < 48; ++before)
        QTest::addRow("cut %d bytes before", before)
            << "[" + QByteArray(256 * 1024 - 1 - before, ' ') + tokens + ", " + tokens + "]";
    QByteArray longString = "[\"";
    // The pieces are 8, 3 or 16 bytes long, so escapes and three-byte characters fall at shifting
    // offsets. Where both 7 and 5 divide i, as at 35, the escapes win.
    for (int i = 0; i < 40000; ++i)
        longString += i % 7 == 0 ? "\\u00e4\\\"" : i % 5 == 0 ? "\xe2\x82\xac" : "abcdefghijklmnop";
    QTest::newRow("a string of 600 KiB") << longString + "\", 1]";
    QByteArray many = "{";
    // About 938,000 bytes in all, more than three times 256 KiB. Each member ends with a comma,
    // which the "end" member after the loop makes valid.
    for (int i = 0; i < 30000; ++i)
        many += "\"k" + QByteArray::number(i) + "\": [\"v\\t\xc3\xa4\", " + QByteArray::number(i) + ", {}], ";
    QTest::newRow("many blocks") << many + "\"end\": null}";
}

void TestJsonReader::acrossBlocks()
{
    QFETCH(QByteArray, text);
    TJsonRead read;
    CheckAgainstRapidJson(text, &read);
    // Needed beside the comparison: a reader that gave up at the cut would otherwise pass.
    QCOMPARE(read, TJsonRead::Done);
}

// JSON the fast reader reads, made at random, and the same with a byte changed here and there.
void TestJsonReader::randomTexts()
{
    // A fixed seed gives the same texts on each run, so a failure can be repeated. One draw more
    // or less changes every text after it.
    QRandomGenerator random(20261217);
    const QByteArray strings[] = {"\"\"",
                                  "\"a\"",
                                  "\"name\"",
                                  "\"\\\"\\\\\"",
                                  "\"\\u00e4\"",
                                  "\"\\ud83d\\ude00\"",
                                  "\"\xc3\xa4\xe2\x82\xac\"",
                                  "\"\\n\\t\\/\"",
                                  "\"children\"",
                                  "\"\\u0000\""};
    // Only numbers the fast reader takes, at most eighteen digits and no exponent, or the
    // undamaged texts would not come out as Done.
    const QByteArray scalars[] = {"0", "-1", "12.5", "true", "false", "null", "123456789012345678"};
    const QByteArray blanks[] = {"", " ", "\n   ", "\t", "\r\n"};
    std::function<void(QByteArray &, int)> value = [&](QByteArray &out, int depth) {
        out += blanks[random.bounded(int(std::size(blanks)))];
        // The text's own value is an object or an array, as a browser's file is.
        const int kind = depth == 0  ? 2 + random.bounded(2)
                         : depth > 5 ? random.bounded(2)
                                     : random.bounded(4);
        // 0 is a string, 1 a scalar, 2 an object, 3 an array. From depth 6 on only the first two
        // are drawn, which ends the recursion: brackets nest at most six deep.
        if (kind == 0) {
            out += strings[random.bounded(int(std::size(strings)))];
        } else if (kind == 1) {
            out += scalars[random.bounded(int(std::size(scalars)))];
        } else {
            const bool object = kind == 2;
            out += object ? '{' : '[';
            for (int n = random.bounded(4), i = 0; i < n; ++i) {
                if (i > 0)
                    out += ',';
                if (object) {
                    out += blanks[random.bounded(int(std::size(blanks)))];
                    out += strings[random.bounded(int(std::size(strings)))];
                    out += blanks[random.bounded(int(std::size(blanks)))];
                    out += ':';
                }
                value(out, depth + 1);
            }
            out += blanks[random.bounded(int(std::size(blanks)))];
            out += object ? '}' : ']';
        }
        out += blanks[random.bounded(int(std::size(blanks)))];
    };
    // The bytes that carry JSON's structure, a NUL, and two halves of UTF-8: a continuation byte
    // and a lead byte.
    const char changes[] = {'{', '}', '[', ']', ',', ':',  '"',    '\\',  'u',
                            'e', '.', '-', '0', ' ', '\0', '\x80', '\xc3'};
    for (int round = 0; round < 3000; ++round) {
        QByteArray text;
        value(text, 0);
        TJsonRead read;
        CheckAgainstRapidJson(text, &read);
        QCOMPARE(read, TJsonRead::Done);
        for (int n = random.bounded(3) + 1; n > 0 && !text.isEmpty(); --n) {
            const qsizetype at = random.bounded(int(text.size()));
            const char change = changes[random.bounded(int(std::size(changes)))];
            if (random.bounded(2) == 0)
                text[at] = change;
            else
                text.insert(at, change);
        }
        // The damaged text may still be valid, so no result is asked for, only agreement.
        CheckAgainstRapidJson(text);
        // A failed check left only the helper; without this the rounds would go on and report
        // again and again.
        if (QTest::currentTestFailed())
            return;
    }
}

void TestJsonReader::chromiumReadersAgree_data()
{
    // A Chromium file read by the fast reader gives the steps RapidJSON's reading gives, and the
    // same error where it has one.
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("details");
    const QByteArray file = R"({"checksum": "x", "roots": {
        "bookmark_bar": {"children": [
            {"date_added": "13300000000000000", "name": "A \u0026 B \"q\"", "type": "url", "url": "http://a/?x=1\u0026y"},
            {"children": [{"name": "", "type": "url", "url": ""}, {"name": "no url", "type": "url"}],
             "date_added": "0", "date_modified": "13300000000000001", "name": "Sub\u00e4", "type": "folder"},
            {"children": [], "name": "empty", "type": "folder"},
            {"name": "folder without children", "type": "folder"}
        ], "name": "Bookmarks bar", "type": "folder"},
        "other": {"children": [], "name": "Other", "type": "folder"},
        "synced": {"children": [{"name": "m", "type": "url", "url": "http://m/", "date_last_used": "13300000000000002"}],
                   "name": "Mobile", "type": "folder"},
        "custom_root": {"speedDial": {"children": [{"name": "s", "type": "url", "url": "http://s/"}],
                                      "name": "Speed Dial", "type": "folder"},
                        "trash": {"children": [{"name": "t", "type": "url", "url": "http://t/"}],
                                  "name": "Trash", "type": "folder"}}
    }, "version": 1})";
    QTest::newRow("a file with all") << file << false;
    QTest::newRow("with details") << file << true;
    QTest::newRow("with a byte-order mark") << "\xEF\xBB\xBF" + file << false;
    // The exponent stands after the roots, so the fast reader meets what it does not read when all
    // bookmarks are behind it. The log must still hold each step once.
    QTest::newRow("an exponent somewhere")
        << QByteArray(file).replace("\"version\": 1", "\"version\": 1e0") << false;
    QTest::newRow("not JSON late") << QByteArray(file).replace("\"version\": 1", "\"version\": 1,") << false;
    QTest::newRow("wrong children late")
        << QByteArray(file).replace(R"("children": [], "name": "empty")", R"("children": 5, "name": "empty")")
        << false;
    QTest::newRow("no roots") << QByteArray(R"({"version": 1})") << false;
    QTest::newRow("not UTF-8") << QByteArray("{\"roots\": {\"bookmark_bar\": {\"name\": \"b\xe4r\"}}}")
                               << false;
}

void TestJsonReader::chromiumReadersAgree()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, details);
    const auto read = [&](void (*reader)(int, TBookmarkWriter &)) {
        // The write leaves the offset at the end and nothing here moves it back: a reader that
        // went on from there would find no bytes.
        const TFd fd(::memfd_create("Bookmarks", MFD_CLOEXEC));
        (void)!::write(fd.Get(), text.constData(), size_t(text.size()));
        TStepLog log;
        TBookmarkWriter out(log, QStringLiteral("base"));
        if (details)
            out.WantDetails();
        try {
            reader(fd.Get(), out);
            out.Finish();
        } catch (const EBookmarkFileError &error) {
            // Put after the steps already given, so two readers must also agree on how far they
            // came before the error.
            log.Log << "error: " + error.What();
        }
        return log.Log;
    };
    const QStringList fast = read(ReadChromiumBookmarks);
    QCOMPARE(fast, read(ReadChromiumBookmarksByRapidJson));
    // Two readers that both gave nothing would agree as well; this asks for more than one step, or
    // an error.
    QVERIFY(fast.size() > 1 || fast.value(0).startsWith("error: "));
}

QTEST_GUILESS_MAIN(TestJsonReader)
#include "TestJsonReader.moc"
