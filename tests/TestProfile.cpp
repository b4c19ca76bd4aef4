/*
 * Checks how settings files are read and written and how their bytes become text. One group writes
 * small files and asks ReadProfileString for a key, with a default that shows when nothing was
 * found. Another calls the decoders and the template splitter directly on strings, partly
 * comparing them with Qt's own conversions. The last compares two ways of writing a numbered list
 * through TProfileFile, which is given its content in memory.
 */
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <sys/stat.h>

#include "platform/profile.h"
#include "platform/profilefile.h"
#include "platform/text.h"
#include "testutil.h"

class TestProfile : public QObject
{
    Q_OBJECT

private slots:
    void readString_data();
    void readString();
    void missingFile();
    void lineEndsAcrossBufferBoundary_data();
    void lineEndsAcrossBufferBoundary();
    void longLineIsCutAndSkipped();
    void encodingDecidedByEachSequence();
    void fifoIsNotOpened();
    void decodeWindows1252();
    void assignUtf8();
    void decodeUtf7_data();
    void decodeUtf7();
    void splitTemplateText_data();
    void splitTemplateText();
    void numberedListInOnePass_data();
    void numberedListInOnePass();

private:
    // Shared by the tests that need real files; it is removed with its content when the test
    // object is destroyed.
    QTemporaryDir FDir;
};

void TestProfile::readString_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("section");
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("expected"); // "<default>" when the default comes back

    // Must stay the same text as the default passed in readString(), or the rows for absent keys
    // fail.
    const QString dflt = "<default>";
    QTest::newRow("plain CRLF") << QByteArray("[InternetShortcut]\r\nURL=http://a/\r\n") << "InternetShortcut"
                                << "URL"
                                << "http://a/";
    QTest::newRow("names ignore case") << QByteArray("[internetshortcut]\nurl=x\n") << "InternetShortcut"
                                       << "URL"
                                       << "x";
    // Folding only ASCII letters would not be enough here: ü must match Ü.
    QTest::newRow("names ignore case in Unicode")
        << QByteArray("[Favoriten für Tablet]\nk=x\n") << "FAVORITEN FÜR TABLET"
        << "K"
        << "x";
    // Blanks go around the section name, the key and the value, and a vertical tab counts as one.
    // Text after the closing bracket is ignored, and the blank inside "v w" stays.
    QTest::newRow("blanks dropped") << QByteArray(" \t[ S ] trailing\n \v k \t= \t v w \t\n") << "S"
                                    << "k"
                                    << "v w";
    // Blanks are dropped outside the quotes only, so quoting is how a value keeps blanks at its
    // ends.
    QTest::newRow("double quotes dropped") << QByteArray("[S]\nk=\" v \"\n") << "S"
                                           << "k"
                                           << " v ";
    QTest::newRow("single quotes dropped") << QByteArray("[S]\nk='v'\n") << "S"
                                           << "k"
                                           << "v";
    QTest::newRow("one pair only") << QByteArray("[S]\nk=\"\"v\"\"\n") << "S"
                                   << "k"
                                   << "\"v\"";
    QTest::newRow("unmatched quotes stay") << QByteArray("[S]\nk=\"v'\n") << "S"
                                           << "k"
                                           << "\"v'";
    // A single quote character is both first and last in the value, but a pair needs two.
    QTest::newRow("lone quote stays") << QByteArray("[S]\nk=\"\n") << "S"
                                      << "k"
                                      << "\"";
    // A key that is present with nothing after "=" gives an empty string, not the default.
    QTest::newRow("empty value is empty") << QByteArray("[S]\nk=\n") << "S"
                                          << "k"
                                          << "";
    QTest::newRow("empty quotes are empty") << QByteArray("[S]\nk=\"\"\n") << "S"
                                            << "k"
                                            << "";
    QTest::newRow("key absent") << QByteArray("[S]\nother=1\n") << "S"
                                << "k" << dflt;
    QTest::newRow("section absent") << QByteArray("[T]\nk=1\n") << "S"
                                    << "k" << dflt;
    QTest::newRow("empty file") << QByteArray() << "S"
                                << "k" << dflt;
    QTest::newRow("key before any section") << QByteArray("k=1\n[S]\n") << "S"
                                            << "k" << dflt;
    QTest::newRow("comment") << QByteArray("[S]\n ;k=1\nk=2\n") << "S"
                             << "k"
                             << "2";
    // k and K are the same key, since case is ignored, so this is a duplicate and the later one
    // has no effect.
    QTest::newRow("first key wins") << QByteArray("[S]\nk=1\nK=2\n") << "S"
                                    << "k"
                                    << "1";
    // [s] is the same name as [S], but the search ends with the first section of that name. Its k
    // is therefore not found.
    QTest::newRow("only first section searched") << QByteArray("[S]\na=1\n[T]\n[s]\nk=2\n") << "S"
                                                 << "k" << dflt;
    QTest::newRow("key in later section") << QByteArray("[T]\nk=1\n[S]\nk=2\n") << "S"
                                          << "k"
                                          << "2";
    QTest::newRow("line without equals ignored") << QByteArray("[S]\nk\nk=2\n") << "S"
                                                 << "k"
                                                 << "2";
    // Only the first "=" separates key and value.
    QTest::newRow("equals in value") << QByteArray("[S]\nk=a=b\n") << "S"
                                     << "k"
                                     << "a=b";
    // Without the closing bracket the name runs to the end of the line.
    QTest::newRow("section without bracket") << QByteArray("[S\nk=1\n") << "S"
                                             << "k"
                                             << "1";
    QTest::newRow("lone CR") << QByteArray("[S]\rk=1\r") << "S"
                             << "k"
                             << "1";
    QTest::newRow("no final line end") << QByteArray("[S]\nk=last") << "S"
                                       << "k"
                                       << "last";
    // The mark must be dropped at the start of the file, or the first line would not begin with
    // "[" and the section would be missed.
    QTest::newRow("byte-order mark") << QByteArray("\xEF\xBB\xBF[S]\nk=1\n") << "S"
                                     << "k"
                                     << "1";
    // U+FEFF inside the text is a character like any other, also at the start of a value.
    QTest::newRow("U+FEFF starting a value") << QByteArray("[S]\nk=\xEF\xBB\xBFx\n") << "S"
                                             << "k" << QChar(0xFEFF) + QString("x");
    // The characters are not at the start of the file, so both stay part of the key and are not
    // treated as blanks.
    QTest::newRow("U+FEFF twice starting a key")
        << QByteArray("[S]\n\xEF\xBB\xBF\xEF\xBB\xBFk=v\n") << "S" << QString(2, QChar(0xFEFF)) + "k"
        << "v";
    QTest::newRow("UTF-8 value") << QByteArray("[S]\nk=Grüße\n") << "S"
                                 << "k"
                                 << "Grüße";
    // The "e" is written as \x65 because a plain one would be read into the escape \xDF before it.
    // FC, DF and 80 are ü, ß and € in Windows-1252.
    QTest::newRow("Windows-1252 value") << QByteArray("[S]\r\nk=Gr\xFC\xDF\x65 \x80\r\n") << "S"
                                        << "k"
                                        << "Grüße €";
    QTest::newRow("non-ASCII section") << QByteArray("[GRÜSSE]\nk=1\n") << "grüsse"
                                       << "k"
                                       << "1";
    // The length is given because the content starts with a zero byte, where QByteArray would
    // otherwise stop. "[S]" does not begin its line, so it opens no section and k belongs to none.
    QTest::newRow("binary") << QByteArray("\x00\xFF\xFE[S]\x00\nk=\x01\n", 12) << "S"
                            << "k" << dflt;
    // Values come back whole: a favorite Windows wrote with a URL of 1,305 characters keeps it.
    QTest::newRow("1305 characters whole") << ("[S]\nk=" + QByteArray(1305, 'x') + "\n") << "S"
                                           << "k" << QString(1305, 'x');
    // Each ä takes two bytes, so the value is 2060 bytes long but must come back as 1030
    // characters.
    QTest::newRow("1030 non-ASCII characters whole")
        << ("[S]\nk=" + QString(1030, QChar(0xE4)).toUtf8() + "\n") << "S"
        << "k" << QString(1030, QChar(0xE4));
    // Each byte that is no part of valid UTF-8 is Windows-1252; the rest of the value stays UTF-8.
    QTest::newRow("UTF-8 and Windows-1252 in one value")
        << QByteArray("[S]\nk=Reiners\xE2\x80\x99 \x93Weblog\x94\n") << "S"
        << "k" << QString::fromUtf8("Reiners’ “Weblog”");
}

void TestProfile::readString()
{
    QFETCH(QByteArray, content);
    QFETCH(QString, section);
    QFETCH(QString, key);
    QFETCH(QString, expected);
    const QString path = FDir.filePath("profile.ini");
    testutil::WriteBytes(path, content);
    QCOMPARE(ReadProfileString(QFile::encodeName(path), section, key, "<default>"), expected);
}

void TestProfile::missingFile()
{
    // With no file to read, the caller's default comes back and no error is raised.
    QCOMPARE(ReadProfileString(QFile::encodeName(FDir.filePath("none.ini")), u"S", u"k", "d"), QString("d"));
    // A folder is no file.
    QCOMPARE(ReadProfileString(QFile::encodeName(FDir.path()), u"S", u"k", "d"), QString("d"));
}

void TestProfile::lineEndsAcrossBufferBoundary_data()
{
    QTest::addColumn<QByteArray>("lineEnd");
    QTest::newRow("CR LF") << QByteArray("\r\n");
    QTest::newRow("LF") << QByteArray("\n");
    QTest::newRow("CR") << QByteArray("\r");
}

void TestProfile::lineEndsAcrossBufferBoundary()
{
    // Put the line end of a filler line at every offset around the end of the first buffer.
    QFETCH(QByteArray, lineEnd);
    const QString path = FDir.filePath("boundary.ini");
    for (int shift = -3; shift <= 3; ++shift) {
        const QByteArray head = "[S]" + lineEnd + ";";
        // The filler's line end starts at offset DefaultBufferSize - 1 + shift. With shift 0 and
        // CR LF, the CR is the last byte of the first buffer and the LF the first byte after it.
        const qsizetype fill = TProfileLineReader::DefaultBufferSize - head.size() - 1 + shift;
        // The last line has no line end, so k2 also checks that the end of the file completes a
        // line.
        const QByteArray content = head + QByteArray(fill, 'c') + lineEnd + "k=v" + lineEnd + "k2=w";
        testutil::WriteBytes(path, content);
        // If the line end at the border were missed, k=v would become part of the comment line and
        // the default would come back.
        QCOMPARE(ReadProfileString(QFile::encodeName(path), u"S", u"k", "<default>"), QString("v"));
        QCOMPARE(ReadProfileString(QFile::encodeName(path), u"S", u"k2", "<default>"), QString("w"));
    }
}

void TestProfile::longLineIsCutAndSkipped()
{
    // A line far longer than the buffer: its rest must not be taken for further lines, and the
    // value comes back as far as the reader's bound on a line.
    const QString path = FDir.filePath("long.ini");
    // "k=wrong" is the tail of the long line, with no line end before it; only "k=right" is a line
    // of its own.
    const QByteArray content = "[S]\nlong=" + QByteArray(300 * 1024, 'a') + "k=wrong\nk=right\n";
    testutil::WriteBytes(path, content);
    QCOMPARE(ReadProfileString(QFile::encodeName(path), u"S", u"k", "<default>"), QString("right"));
    // The bound covers the whole line, so the 5 characters of "long=" are taken off the number of
    // "a" that come back.
    QCOMPARE(ReadProfileString(QFile::encodeName(path), u"S", u"long", "<default>"),
             QString(TProfileLineReader::DefaultBufferSize - 5, 'a'));
}

void TestProfile::encodingDecidedByEachSequence()
{
    // The value is valid UTF-8, and a later line is not: the value stays UTF-8, the other line is
    // Windows-1252, as each was written.
    const QString path = FDir.filePath("mixed.ini");
    // The comment of 200 KiB keeps the invalid byte E4 far behind the value of k. Both keys must
    // read as "ä", one from the two bytes C3 A4 and the other from the single byte E4.
    const QByteArray content = "[S]\nk=\xC3\xA4\n;" + QByteArray(200 * 1024, 'x') + "\nother=\xE4\n";
    testutil::WriteBytes(path, content);
    QCOMPARE(ReadProfileString(QFile::encodeName(path), u"S", u"k", "<default>"), QString::fromUtf8("ä"));
    QCOMPARE(ReadProfileString(QFile::encodeName(path), u"S", u"other", "<default>"), QString::fromUtf8("ä"));
}

void TestProfile::fifoIsNotOpened()
{
    // Opening a FIFO for reading normally blocks until something opens it for writing. Nothing
    // does so here, so a reader that opened it would hang the test instead of returning the
    // default.
    const QByteArray path = QFile::encodeName(FDir.filePath("fifo"));
    QCOMPARE(::mkfifo(path.constData(), 0600), 0);
    QCOMPARE(ReadProfileString(path, u"S", u"k", "d"), QString("d"));
}

void TestProfile::decodeWindows1252()
{
    // Windows-1252 differs from Latin-1 in the range 80 to 9F: 80 is U+20AC and 9F is U+0178. 81
    // has no character assigned and keeps its number as U+0081; A0 and FF are the same in both.
    QCOMPARE(DecodeWindows1252("\x80\x81\x9F\xA0\xFF"),
             QString::fromUtf16(u"\u20AC\u0081\u0178\u00A0\u00FF"));
    QCOMPARE(DecodeText("Gr\xC3\xBC\xC3\x9F"
                        "e"),
             QString::fromUtf8("Grüße"));
    QCOMPARE(DecodeText("Gr\xFC\xDF"
                        "e"),
             QString::fromUtf8("Grüße"));
    // Byte by byte where it is no UTF-8: a cut sequence, an overlong one, a surrogate, a lone
    // continuation byte; a byte-order mark inside stays a character.
    QCOMPARE(DecodeText("\xC3\xA4\xC3 \xC0\x80 \xED\xA0\x80 \x9F \xEF\xBB\xBF\xE2\x82"),
             QString::fromUtf16(u"\u00E4\u00C3 \u00C0\u20AC \u00ED\u00A0\u20AC \u0178 \uFEFF\u00E2\u201A"));
    // The validator that checks a file chunk by chunk agrees with Qt's check of the whole, also
    // where a sequence is split between two chunks.
    for (const QByteArray &bytes :
         {QByteArray("\xC0\x80"), QByteArray("\xED\xA0\x80"), QByteArray("\xE2\x82"),
          QByteArray("\xF0\x9F\x98\x80"), QByteArray("a\xC3\xBC"), QByteArray("\xF4\x90\x80\x80")}) {
        // Runs from 0 to the full size, so an empty first chunk and an empty second chunk are
        // tried too.
        for (qsizetype split = 0; split <= bytes.size(); ++split) {
            // A validator carries an unfinished sequence from one Feed to the next, so each split
            // needs a fresh one.
            TUtf8Validator validator;
            validator.Feed(QByteArrayView(bytes).first(split));
            validator.Feed(QByteArrayView(bytes).sliced(split));
            // Only Finish can tell that the input stopped inside a sequence: E2 82 could still
            // have become a valid character with one more byte.
            QCOMPARE(validator.Finish(), QByteArrayView(bytes).isValidUtf8());
        }
    }
    // The loop only shows that two checks agree; this pins down the answer itself for one of the
    // cases.
    QVERIFY(!QByteArrayView("\xED\xA0\x80").isValidUtf8()); // surrogates are no UTF-8
}

void TestProfile::assignUtf8()
{
    // Decoding into a string's own memory gives what QString::fromUtf8 gives, for what is UTF-8 and
    // what is not (a byte-order mark at the start, cut and overlong sequences, surrogates, bytes
    // that begin nothing), whatever the string held before and however much room it has.
    const char *const pieces[] = {"a",
                                  "\xC3\xA4",
                                  "\xEF\xBB\xBF",
                                  "\xE2\x82\xAC",
                                  "\xF0\x9F\x98\x80",
                                  "\x80",
                                  "\xC3",
                                  "\xED\xB0\x80",
                                  "\xF4\x90\x80\x80",
                                  "\xC0\xAF",
                                  "\xE0\x80\xAF",
                                  "\xFF",
                                  "0123456789abcdef"};
    // The fixed seed gives the same sequences on every run, so a failure can be repeated.
    QRandomGenerator random(20261217);
    // Declared outside the loop so that each round starts with the text and the memory left by the
    // round before.
    QString text;
    for (int round = 0; round < 20000; ++round) {
        QByteArray bytes;
        // Takes 0 to 7 pieces, so empty input occurs as well. Pieces may join into something new:
        // the lone C3 followed by 80 is a valid character.
        for (int n = random.bounded(8); n > 0; --n)
            bytes += pieces[random.bounded(int(std::size(pieces)))];
        // About one round in 16 starts from a null string. Some of the others reserve 200
        // characters, more than the longest input of 7 times 16 bytes can need.
        if (random.bounded(16) == 0)
            text = QString(); // no room
        else if (random.bounded(16) == 0)
            text.reserve(200);
        AssignUtf8(text, bytes);
        // QString::fromUtf8 drops a byte-order mark at the start but keeps later ones, so
        // AssignUtf8 must do the same.
        QCOMPARE(text, QString::fromUtf8(bytes));
    }
}

void TestProfile::decodeUtf7_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("decoded"); // null: not UTF-7
    QTest::newRow("plain") << "http://a/?x=1"
                           << "http://a/?x=1";
    // "+" opens a run of Base64, so a plus sign itself is written as "+-".
    QTest::newRow("plus") << "a+-b"
                          << "a+b";
    // A, P and w are 0, 15 and 48, six bits each. The first 16 of the 18 bits are 00FC, which is
    // ü, and the 2 bits left over are zero.
    QTest::newRow("umlaut, run ended by -") << "m+APw-nchen"
                                            << "münchen";
    // A "-" that ends a run is swallowed, while any other character that ends it, such as the full
    // stop, stays in the text.
    QTest::newRow("run ended by another character") << "+AKM-1 +AKM."
                                                    << "£1 £.";
    // Three units of 16 bits fill exactly 8 Base64 characters, with no bits left over.
    QTest::newRow("several units") << "+ZeVnLIqe-"
                                   << "日本語";
    // The run holds D83D and DE00, two units that together make one character.
    QTest::newRow("surrogate pair") << "+2D3eAA-"
                                    << "\U0001F600";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("empty run") << "a+" << QString();
    // Two Base64 characters give 12 bits, too few for a unit of 16.
    QTest::newRow("bits left over") << "+AP-" << QString();
    // The run decodes to D83D alone, the first half of a pair without its second.
    QTest::newRow("lone surrogate") << "+2D0-" << QString();
    QTest::newRow("eight-bit text") << "café" << QString();
}

void TestProfile::decodeUtf7()
{
    QFETCH(QString, text);
    QFETCH(QString, decoded);
    const QString result = DecodeUtf7(text);
    // Compared separately because QString treats a null and an empty string as equal. Null means
    // "not UTF-7", while empty text is valid and decodes to empty text.
    QCOMPARE(result.isNull(), decoded.isNull());
    QCOMPARE(result, decoded);
}

void TestProfile::splitTemplateText_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    // A break ends a line and does not begin another, so the final one adds no empty line.
    QTest::newRow("final break") << "a\nb\n" << QStringList{"a", "b"};
    QTest::newRow("empty last line kept") << "a\n\n" << QStringList{"a", ""};
    QTest::newRow("empty") << "" << QStringList{};
    QTest::newRow("no final break") << "a\nb" << QStringList{"a", "b"};
    QTest::newRow("CR LF") << "a\r\nb\r\n" << QStringList{"a", "b"};
    QTest::newRow("lone CR ends a line") << "a\rb\r" << QStringList{"a", "b"};
    // The second CR ends an empty line, while CR LF counts as a single break.
    QTest::newRow("mixed ends") << "a\r\rb\nc\r\n" << QStringList{"a", "", "b", "c"};
    // QString's own conversions would drop a leading byte-order mark already.
    const QString bom(QChar::ByteOrderMark);
    // Only a mark at the very start of the text is dropped; the one that begins the second line
    // stays.
    QTest::newRow("byte-order mark dropped") << bom + "a\n" + bom + "b" << QStringList{"a", bom + "b"};
    QTest::newRow("blanks kept") << "  a  \n" << QStringList{"  a  "};
    QTest::newRow("only a break") << "\n" << QStringList{""};
}

void TestProfile::splitTemplateText()
{
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(SplitTemplateText(text), lines);
}

void TestProfile::numberedListInOnePass_data()
{
    // A list written in one pass gives the file that writing each key and then removing those
    // beyond it gives, whatever stood in the section before.
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("values");
    // The blanks around "b" and the empty last value must come back unchanged when they are read
    // at the end of the test.
    QTest::newRow("no file") << QByteArray() << QStringList{"a", " b ", ""};
    QTest::newRow("no such section") << QByteArray("[Other]\nk=1\n") << QStringList{"a", "b"};
    // The new list has one value, so M1 and M2 in [S] are beyond it. The M0 in [T] belongs to
    // another section and not to this list.
    QTest::newRow("shorter list, comments and other keys kept")
        << QByteArray(
               "; top\r\n[S]\r\nM0=old\r\nx=1\r\nM1=old\r\n; in between\r\nM2=old\r\n\r\n[T]\r\nM0=t\r\n")
        << QStringList{"new"};
    // M1 and M2 are new, and other keys, a comment and an empty line stand before [T]. Comparing
    // the whole text therefore also checks where the new keys are put.
    QTest::newRow("longer list, after the last key")
        << QByteArray("[S]\nM0=a\nother=1\n; note\n\n[T]\n") << QStringList{"a", "b", "c"};
    // m0 and M0 are the same key twice, M01 does not count as numbered because of its zero, and M3
    // lies beyond the two new values. The second [s] repeats the section's name.
    QTest::newRow("a key twice, other cases, a zero in front")
        << QByteArray("[S]\nm0=a\nM0=dup\nM01=not numbered\nM3=gone\n[s]\nM0=second section\n")
        << QStringList{"x", "y"};
    // The new key must not run on from "M0=a", which has no line end.
    QTest::newRow("no line end at the end") << QByteArray("[S]\nM0=a") << QStringList{"a", "b"};
    // With no values, every numbered key is beyond the list, so both M0 and M1 go.
    QTest::newRow("empty list") << QByteArray("[S]\nM0=a\nM1=b\nk=v\n") << QStringList{};
}

void TestProfile::numberedListInOnePass()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, values);
    TProfileFile onePass("x.ini", content);
    onePass.WriteNumberedList("S", "M", values);
    TProfileFile keyByKey("x.ini", content);
    for (qsizetype n = 0; n < values.size(); ++n)
        keyByKey.WriteString("S", "M" + QString::number(n), values.at(n));
    // The size is the first number to erase: after a list of two values, that is M2 and up.
    keyByKey.EraseNumberedKeys("S", "M", values.size());
    // Compares the whole text, so comments, order and line ends count as well as the values.
    QCOMPARE(onePass.Serialize(), keyByKey.Serialize());
    for (qsizetype n = 0; n < values.size(); ++n)
        QCOMPARE(onePass.ReadString("S", "M" + QString::number(n), "<none>"), values.at(n));
}

// Runs with a QCoreApplication, so no display is needed. The include after it is required because
// a class with Q_OBJECT is declared in this .cpp file.
QTEST_GUILESS_MAIN(TestProfile)
#include "TestProfile.moc"
