/*
 * Drives the settings code through real files in a temporary folder and compares the resulting
 * bytes, so line endings, key order and comments count as much as values. The lower layer is
 * tested by calling TProfileFile directly on small files, with input, edit and expected output
 * held in data tables. The upper layer is tested through a window class that has no widgets: a
 * test loads a scheme, changes the plain members, saves, and then either reads the file's bytes or
 * loads it into a second window. The tests share one folder but use different file names, so they
 * do not depend on each other's results. The last tests cover the choice of the settings path and
 * writes that fail.
 */
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "platform/error.h"
#include "platform/profilefile.h"
#include "settings/schemesettings.h"
#include "testutil.h"

using testutil::ReadBytes;
using testutil::WriteBytes;

using TEdit = std::function<void(TProfileFile &)>;
// QTest::addColumn and QFETCH carry cell values in a QVariant, which needs the function type to be
// known to the meta-type system.
Q_DECLARE_METATYPE(TEdit)

// A front end's scheme and scheme list in plain members, with the settings file in a test folder.
class TSettingsWindow : public TSchemeListView
{
public:
    // Sets the path and the starting texts but loads nothing, so a test calls LoadScheme() itself.
    // Without an argument the path is empty, as settingsFileName() needs when it sets a program
    // path instead.
    explicit TSettingsWindow(const QString &settings = QString())
    {
        Settings.SetSettingsFile(settings);
        // What the window shows before any settings are loaded.
        SetTemplateLines(TTemplate::Header, {"MemoHeader"});
        // Header and UrlData start out filled so that firstStart() can prove a load clears them.
        // If they started empty, a load that did nothing would pass as well.
        SetTemplateLines(TTemplate::UrlData, {"      Url Data <<<$title>>> <<<$url>>>"});
    }

    TScheme Scheme;
    // Settings is handed Scheme and this window while the window is still being constructed.
    // Scheme is declared before it and so exists by then, but the two label strings further down
    // do not, so the callbacks below must not be called from the TSchemeSettings constructor.
    TSchemeSettings Settings{Scheme, *this};

    void LoadScheme() { Settings.LoadScheme(); }
    void SaveScheme() { Settings.SaveScheme(); }
    void DeleteSchemeSettings() { Settings.DeleteSchemeSettings(); }
    QString SettingsFileName() const { return Settings.SettingsFileName(); }
    const QString &CurrentScheme() const { return Settings.CurrentScheme(); }
    // Assigns to what Settings.CurrentScheme() returns, which lets a test rename the current
    // scheme without loading anything.
    void SetCurrentScheme(const QString &name) { Settings.CurrentScheme() = name; }

    QStringList TemplateLines(TTemplate which) const { return Scheme.Template(which); }
    void SetTemplateLines(TTemplate which, const QStringList &lines) { Scheme.Template(which) = lines; }
    // Gives the lines as one string for a short comparison: the lines "a" and "b" become "a|b",
    // and a single line comes back unchanged.
    QString FirstLines(TTemplate which) const { return TemplateLines(which).join('|'); }
    const QString &BaseDir() const { return Scheme.BaseDir; }
    void SetBaseDir(const QString &base) { Scheme.BaseDir = base; }
    const QStringList &MoreBases() const { return Scheme.MoreBases; }
    void SetMoreBases(const QStringList &bases) { Scheme.MoreBases = bases; }
    bool Encode() const { return Scheme.Encode; }
    // Reads the same field as Encode(), since this window has no check box with a state of its
    // own. SetEncodeChecked() therefore changes both results at once.
    bool EncodeChecked() const { return Scheme.Encode; }
    void SetEncodeChecked(bool checked) { Scheme.Encode = checked; }
    bool UnixLineBreaksChecked() const { return Scheme.UnixLineBreaks; }

    const QStringList &Schemes() const { return Settings.Schemes(); }
    void SetSchemes(const QStringList &names) { Settings.SetSchemes(names); }

    // As the window's labels show the current scheme's name and a loaded scheme.
    void CurrentSchemeNamed(const QString &name) override { FSchemeLabel = name; }
    const QString &SchemeLabel() const { return FSchemeLabel; }
    // The text is taken at the moment of the call. A later SetBaseDir() or SetMoreBases() leaves
    // FolderLabel() as it was until the next SchemeLoaded().
    void SchemeLoaded() override { FFolderLabel = Scheme.BaseLabelText(); }
    const QString &FolderLabel() const { return FFolderLabel; }

private:
    // Starts as a text that no test expects as a scheme name, so a check of SchemeLabel() passes
    // only if CurrentSchemeNamed() was really called.
    QString FSchemeLabel = "LabelCurrentScheme";
    QString FFolderLabel;
};

// Qt Test runs the private slots in the order they are declared and calls a slot ending in _data
// first to fill the table for the test of the same name. A new test needs its slot declared here
// and a file name that no other test uses, because all slots work on the same object and folder.
class TestSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void readBool_data();
    void readBool();
    void manySchemes();
    void edits_data();
    void edits();
    void firstStart();
    void firstEnd();
    void roundTrip();
    void lineBreak_data();
    void lineBreak();
    void moreBases_data();
    void moreBases();
    void shorterListsLoadShorter();
    void schemeListFromFile();
    void windows1252File();
    void handEditedFileSurvives();
    void longStoredValue();
    void deleteScheme();
    void schemeSharingASection();
    void emptyCurrentScheme();
    void schemeNamesRoundTrip_data();
    void schemeNamesRoundTrip();
    void unfitSchemeNameKeepsTheRest();
    void deleteSchemeNamedSchemes();
    void saveMakesTheFolder();
    void settingsFileName_data();
    void settingsFileName();
    void failedWritesLeaveFile();

private:
    // Only joins the names; neither the file nor a folder in between is created.
    QString Path(const QString &name) const { return FDir.filePath(name); }
    // Lives as long as the test object and removes the folder with its contents when destroyed.
    QTemporaryDir FDir;
};

void TestSettings::initTestCase()
{
    // Qt Test calls this slot once before the other tests, so they all run with the same LC_ALL.
    qputenv("LC_ALL", "en_US.UTF-8");
}

// Each value is read twice, with opposite defaults. Equal results mean that the text was
// understood as a number; false followed by true means that it was rejected and the default came
// through. So "0" gives false twice, while "yes" gives false and then true.
void TestSettings::readBool_data()
{
    QTest::addColumn<QByteArray>("value");
    QTest::addColumn<bool>("whenFalse"); // the result with the default false
    QTest::addColumn<bool>("whenTrue");  // and with the default true

    QTest::newRow("1") << QByteArray("1") << true << true;
    QTest::newRow("0") << QByteArray("0") << false << false;
    QTest::newRow("0x1") << QByteArray("0x1") << true << true;
    QTest::newRow("0X0") << QByteArray("0X0") << false << false;
    QTest::newRow("$1") << QByteArray("$1") << true << true;
    // Hexadecimal values may use all 32 bits: $ffffffff still counts as a number, while $100000000
    // in the next row needs a 33rd bit and falls back to the default.
    QTest::newRow("$ffffffff") << QByteArray("$ffffffff") << true << true;
    QTest::newRow("$100000000") << QByteArray("$100000000") << false << true;
    // A sign is accepted before decimal digits, as in "-2147483648" and "+0" below, but not before
    // a hexadecimal prefix.
    QTest::newRow("-$1") << QByteArray("-$1") << false << true;
    QTest::newRow("0x alone") << QByteArray("0x") << false << true;
    QTest::newRow("$ alone") << QByteArray("$") << false << true;
    QTest::newRow("yes") << QByteArray("yes") << false << true;
    // Decimal values must fit a signed 32-bit integer. 2147483647 is the largest that does, so one
    // more gives the default; at the lower end -2147483648 is accepted and one less is not.
    QTest::newRow("2147483647") << QByteArray("2147483647") << true << true;
    QTest::newRow("2147483648") << QByteArray("2147483648") << false << true;
    QTest::newRow("-2147483648") << QByteArray("-2147483648") << true << true;
    QTest::newRow("-2147483649") << QByteArray("-2147483649") << false << true;
    QTest::newRow("+0") << QByteArray("+0") << false << false;
    QTest::newRow("sign alone") << QByteArray("-") << false << true;
    QTest::newRow("trailing text") << QByteArray("1x") << false << true;
    // The surrounding quotes are taken off before the number is read.
    QTest::newRow("quoted") << QByteArray("\"1\"") << true << true;
    // This array is empty but not null, which is how readBool() tells a key without a value from
    // the next row, where the key is missing altogether. Both give the default.
    QTest::newRow("empty") << QByteArray("") << false << true;
    QTest::newRow("absent") << QByteArray() << false << true;
}

void TestSettings::readBool()
{
    QFETCH(QByteArray, value);
    QFETCH(bool, whenFalse);
    QFETCH(bool, whenTrue);
    const QString path = Path("bool.ini");
    // A null value leaves the key out of the file; an empty one still writes "Encode=" with
    // nothing behind it.
    WriteBytes(path, value.isNull() ? QByteArray("[S]\r\n") : "[S]\r\nEncode=" + value + "\r\n");
    const TProfileFile file(path);
    QCOMPARE(file.ReadBool("S", "Encode", false), whenFalse);
    QCOMPARE(file.ReadBool("S", "Encode", true), whenTrue);
}

// Each row holds a file's bytes, an edit and the exact bytes expected after saving. A null
// "before" means that there is no file at the start, which differs from an empty file.
void TestSettings::edits_data()
{
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<TEdit>("edit");
    QTest::addColumn<QByteArray>("after");

    // Section and key are found whatever their case, so "s" and "K" reach k in [S]. The whole line
    // is replaced, which drops its blanks and takes the caller's spelling of the key, while k in
    // [T] stays untouched.
    QTest::newRow("replace keeps the rest")
        << QByteArray("; top\r\n[S]\r\n  k = 1 \r\nx=2\r\n\r\n[T]\r\nk=3\r\n")
        << TEdit([](TProfileFile &f) { f.WriteString("s", "K", "5"); })
        << QByteArray("; top\r\n[S]\r\nK=5\r\nx=2\r\n\r\n[T]\r\nk=3\r\n");
    // The new line goes directly behind the section's last key, not at the section's end.
    // Otherwise n=2 would land below "; about B" and part that comment from the section it
    // describes.
    QTest::newRow("new key behind the last key")
        << QByteArray("[A]\nk=1\n; about B\n\n[B]\n")
        << TEdit([](TProfileFile &f) { f.WriteString("A", "n", "2"); })
        << QByteArray("[A]\nk=1\nn=2\n; about B\n\n[B]\n");
    // With no key to follow, the line goes right under the header, and it takes the CR LF that the
    // file already uses.
    QTest::newRow("new key in an empty section")
        << QByteArray("[A]\r\n[B]\r\n") << TEdit([](TProfileFile &f) { f.WriteString("A", "n", "2"); })
        << QByteArray("[A]\r\nn=2\r\n[B]\r\n");
    // The last line has no line break, so one is added before the new header; without it the
    // header would be glued to "k=1".
    QTest::newRow("new section at the end")
        << QByteArray("[A]\nk=1") << TEdit([](TProfileFile &f) { f.WriteString("B", "n", "2"); })
        << QByteArray("[A]\nk=1\n[B]\nn=2\n");
    // The second write has to find the section that the first one created in memory, as nothing is
    // saved in between.
    QTest::newRow("new file gets LF") << QByteArray() << TEdit([](TProfileFile &f) {
        f.WriteString("S", "a", "1");
        f.WriteString("S", "b", "2");
    }) << QByteArray("[S]\na=1\nb=2\n");
    QTest::newRow("lone CR kept") << QByteArray("[S]\rk=1\r")
                                  << TEdit([](TProfileFile &f) { f.WriteString("S", "n", "2"); })
                                  << QByteArray("[S]\rk=1\rn=2\r");
    // The mark must not be taken as part of the first line, or [S] would not be found and a second
    // [S] would be added.
    QTest::newRow("byte-order mark kept") << QByteArray("\xEF\xBB\xBF[S]\nk=1\n")
                                          << TEdit([](TProfileFile &f) { f.WriteString("S", "k", "2"); })
                                          << QByteArray("\xEF\xBB\xBF[S]\nk=2\n");
    // Reading strips blanks at both ends and then one pair of matching quotes, so a value that
    // would lose something gets an extra pair: "q" with its quotes is stored as ""q"". A single
    // quote character, quotes inside a text and an empty value read back unchanged and are written
    // bare.
    QTest::newRow("quotes where reading would change the value")
        << QByteArray("[S]\n") << TEdit([](TProfileFile &f) {
               f.WriteString("S", "a", " lead");
               f.WriteString("S", "b", "trail\t");
               f.WriteString("S", "c", "\"q\"");
               f.WriteString("S", "d", "'q'");
               f.WriteString("S", "e", "\"");
               f.WriteString("S", "f", "a \"b\" c");
               f.WriteString("S", "g", "");
           })
        << QByteArray("[S]\na=\" lead\"\nb=\"trail\t\"\nc=\"\"q\"\"\nd=\"'q'\"\ne=\"\nf=a \"b\" c\ng=\n");
    // Both [S] and [s] go, each with everything up to the next header, including the comment
    // between them.
    QTest::newRow("erase every section of the name")
        << QByteArray("[A]\na=1\n[S]\nk=1\n;c\n[B]\nb=1\n[s]\nk=2\n")
        << TEdit([](TProfileFile &f) { f.EraseSection("S"); }) << QByteArray("[A]\na=1\n[B]\nb=1\n");
    // Not even the missing line break at the end of the file is added.
    QTest::newRow("erase a missing section changes nothing")
        << QByteArray("[A]\r\na=1") << TEdit([](TProfileFile &f) { f.EraseSection("S"); })
        << QByteArray("[A]\r\na=1");
    // Numbers from 1 up are erased, so M1, M10 and m2 go and M0 stays. M01 is kept because of its
    // leading zero, Mx and N1 because they are not M with a number, and M1 in [T] because it is in
    // another section.
    QTest::newRow("erase numbered keys")
        << QByteArray("[S]\nM0=a\nM1=b\n;c\nM10=c\nM01=d\nMx=e\nm2=f\nN1=g\n[T]\nM1=h\n")
        << TEdit([](TProfileFile &f) { f.EraseNumberedKeys("S", "M", 1); })
        << QByteArray("[S]\nM0=a\n;c\nM01=d\nMx=e\nN1=g\n[T]\nM1=h\n");
    // Long s folds to "s" in Unicode but is not matched so by name: "\u017Fcheme1" is a key of its
    // own, not Scheme1. Indexes run to 18 digits.
    QTest::newRow("erase numbered keys as names match")
        << QByteArray("[S]\nScheme0=a\nScheme1=b\n\xC5\xBF"
                      "cheme1=c\nSCHEME2222222222221=d\n")
        << TEdit([](TProfileFile &f) { f.EraseNumberedKeys("S", "Scheme", 1); })
        << QByteArray("[S]\nScheme0=a\n\xC5\xBF"
                      "cheme1=c\n");
    // The save converts the old line as well as writing the new one, so FC DF becomes C3 BC C3 9F
    // and the file ends up in a single encoding.
    QTest::newRow("Windows-1252 becomes UTF-8")
        << QByteArray("[S]\r\nold=Gr\xFC\xDF"
                      "e\r\n")
        << TEdit([](TProfileFile &f) { f.WriteString("S", "new", "Öl"); })
        << QByteArray("[S]\r\nold=Gr\xC3\xBC\xC3\x9F"
                      "e\r\nnew=\xC3\x96l\r\n");
    // Blanks around a name are dropped both for searching and for writing: " SP " finds [sp], and
    // the new section and key are written as [new] and n.
    QTest::newRow("blanks around a section name asked for")
        << QByteArray("[sp]\nk=1\n") << TEdit([](TProfileFile &f) {
               f.WriteString(" SP ", "k", "2");
               f.WriteString("\tnew\t", " n ", "3");
           })
        << QByteArray("[sp]\nk=2\n[new]\nn=3\n");
    QTest::newRow("erase a section named with blanks")
        << QByteArray("[sp]\nk=1\n[T]\n") << TEdit([](TProfileFile &f) { f.EraseSection(" sp "); })
        << QByteArray("[T]\n");
    // All lines with that key in the section are erased, in either case. Had K=3 been left,
    // reading k would still give a value.
    QTest::newRow("erase a key, repeated ones too")
        << QByteArray("[S]\nk=1\nx=2\nK=3\n[T]\nk=4\n")
        << TEdit([](TProfileFile &f) { f.EraseKey("s", "k"); }) << QByteArray("[S]\nx=2\n[T]\nk=4\n");
    // The length 22 is given because the text contains zero bytes, at the first of which a plain C
    // string would end: 2 bytes of byte-order mark and 10 characters of 2 bytes each. The saved
    // file has no byte-order mark.
    QTest::newRow("UTF-16 file written back as UTF-8")
        << QByteArray("\xFF\xFE[\0S\0]\0\r\0\n\0k\0=\0\xFC\0\r\0\n\0", 22) << TEdit([](TProfileFile &f) {
               // On a mismatch QCOMPARE returns from this lambda only; the failure is recorded and
               // edits() goes on to save and compare.
               QCOMPARE(f.ReadString("S", "k", "?"), QString("ü"));
               f.WriteString("S", "n", "2");
           })
        << QByteArray("[S]\r\nk=\xC3\xBC\r\nn=2\r\n");
}

void TestSettings::edits()
{
    QFETCH(QByteArray, before);
    QFETCH(TEdit, edit);
    QFETCH(QByteArray, after);
    const QString path = Path("edit.ini");
    // The rows share one file, and a row with a null "before" needs it to be absent, not left over
    // from the row before.
    QFile::remove(path);
    if (!before.isNull())
        WriteBytes(path, before);
    TProfileFile file(path);
    edit(file);
    file.Save();
    QCOMPARE(ReadBytes(path), after);
}

void TestSettings::firstStart()
{
    // The folder "first" does not exist either, so this load has nothing at all to read.
    TSettingsWindow window(Path("first/none.ini"));
    window.LoadScheme();
    QCOMPARE(window.CurrentScheme(), QString("Default"));
    QCOMPARE(window.SchemeLabel(), QString("Default"));
    QVERIFY(window.Schemes().isEmpty());
    QCOMPARE(window.BaseDir(), QString());
    QVERIFY(!window.EncodeChecked());
    QVERIFY(!window.Encode());
    for (TTemplate which : {TTemplate::Header, TTemplate::Footer, TTemplate::FolderHeader,
                            TTemplate::FolderFooter, TTemplate::UrlData})
        QVERIFY(window.TemplateLines(which).isEmpty());
    // Loading must not write: a first start that is only looked at leaves no file behind.
    QVERIFY(!QFile::exists(Path("first/none.ini")));
}

void TestSettings::firstEnd()
{
    const QString path = Path("firstend.ini");
    TSettingsWindow window(path);
    window.LoadScheme();
    window.SetTemplateLines(TTemplate::Header, {"<html>", "<body>"});
    window.SetTemplateLines(TTemplate::UrlData, {"<a href=\"$url\">$title1</a>"});
    window.SaveScheme();
    // There is no [Schemes] section because the list is empty, and no MemoFooter key because that
    // template has no lines. BaseDir and Encode are written even with nothing to say.
    QCOMPARE(ReadBytes(path), QByteArray("[Common]\nScheme=Default\n[Default]\nBaseDir=\nEncode=0\n"
                                         "MemoHeader0=<html>\nMemoHeader1=<body>\n"
                                         "MemoUrlData0=<a href=\"$url\">$title1</a>\n"));
}

void TestSettings::roundTrip()
{
    const QString path = Path("roundtrip.ini");
    // Each entry is one that trimming, unquoting, parsing or a length limit could damage. The last
    // line is empty on purpose: it is stored as a present key without a value, MemoHeader12, and
    // must not be taken for the missing key that ends the list, so that 13 lines come back.
    const QStringList header{"  leading",
                             "trailing  ",
                             " both ",
                             "\"quoted\"",
                             "'single'",
                             "\"",
                             "",
                             "Grüße Ölmühle €",
                             QString(1023, u'ß'),
                             "a=b;c",
                             "[not a section]",
                             QChar(0xFEFF) + QString("x"),
                             ""};
    {
        // This window ends with the block, so the second one below can get its values only from
        // the file.
        TSettingsWindow window(path);
        window.LoadScheme();
        window.SetCurrentScheme("Müll & <Co>");
        window.SetBaseDir("/home/user/Favorites/ Spaces ");
        window.SetEncodeChecked(true);
        window.SetTemplateLines(TTemplate::Header, header);
        // A lone tab is all blank and would come back as an empty line if it were saved without
        // quotes.
        window.SetTemplateLines(TTemplate::Footer, {"\t"});
        window.SaveScheme();
    }
    TSettingsWindow window(path);
    window.LoadScheme();
    QCOMPARE(window.CurrentScheme(), QString("Müll & <Co>"));
    QCOMPARE(window.BaseDir(), QString("/home/user/Favorites/ Spaces "));
    QVERIFY(window.EncodeChecked());
    QVERIFY(window.Encode());
    QCOMPARE(window.TemplateLines(TTemplate::Header), header);
    QCOMPARE(window.TemplateLines(TTemplate::Footer), QStringList{"\t"});
    QVERIFY(window.TemplateLines(TTemplate::UrlData).isEmpty());
}

void TestSettings::lineBreak_data()
{
    // A scheme's LineBreak: "LF" (any case) checks "Unix line breaks"; absent, "CRLF" or anything
    // else leaves it clear. Saved, it is written only when checked, so older schemes stay as they
    // were.
    QTest::addColumn<QByteArray>("stored"); // the key's line in [S], or empty
    QTest::addColumn<bool>("checked");
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("absent") << QByteArray() << false << QByteArray("[S]\nBaseDir=/b\nEncode=0\n");
    QTest::newRow("LF") << QByteArray("LineBreak=LF\n") << true
                        << QByteArray("[S]\nBaseDir=/b\nLineBreak=LF\nEncode=0\n");
    QTest::newRow("lf") << QByteArray("LineBreak=lf\n") << true
                        << QByteArray("[S]\nBaseDir=/b\nLineBreak=LF\nEncode=0\n");
    // The stored key is taken out of the file at the save, not merely left unwritten.
    QTest::newRow("CRLF") << QByteArray("LineBreak=CRLF\n") << false
                          << QByteArray("[S]\nBaseDir=/b\nEncode=0\n");
}

void TestSettings::lineBreak()
{
    QFETCH(QByteArray, stored);
    QFETCH(bool, checked);
    QFETCH(QByteArray, saved);
    const QString path = Path(QString("linebreak-%1.ini").arg(QTest::currentDataTag()));
    WriteBytes(path, "[Common]\nScheme=S\n[S]\nBaseDir=/b\n" + stored);
    TSettingsWindow window(path);
    window.LoadScheme();
    QCOMPARE(window.UnixLineBreaksChecked(), checked);
    window.SaveScheme();
    // The expected text begins at [S] and must end the file, which also proves that no further key
    // follows it. On a failure the whole file is printed.
    QVERIFY2(ReadBytes(path).endsWith(saved), ReadBytes(path));
}

void TestSettings::moreBases_data()
{
    // Further sources: BaseDir2, BaseDir3... up to the first missing number. Saved, the keys follow
    // the list and those beyond it go, so that a source removed stays removed.
    QTest::addColumn<QByteArray>("stored"); // the keys after BaseDir=/b in [S]
    QTest::addColumn<QStringList>("loaded");
    QTest::addColumn<QStringList>("kept"); // the list when the scheme is saved
    QTest::addColumn<QByteArray>("saved");
    QTest::newRow("none") << QByteArray() << QStringList() << QStringList()
                          << QByteArray("[S]\nBaseDir=/b\nEncode=0\n");
    // Loading stops at the missing BaseDir4, so /f never reaches the window, and the save then
    // erases BaseDir5 as it lies beyond the list.
    QTest::newRow("two, and one beyond a gap")
        << QByteArray("BaseDir2=/c\nBaseDir3=/d\nBaseDir5=/f\n") << QStringList({"/c", "/d"})
        << QStringList({"/c", "/d"}) << QByteArray("[S]\nBaseDir=/b\nBaseDir2=/c\nBaseDir3=/d\nEncode=0\n");
    // The rest of the list moves up: /d was BaseDir3 and is now BaseDir2, and BaseDir3 is erased.
    // Left in place, it would load as a second /d.
    QTest::newRow("one removed") << QByteArray("BaseDir2=/c\nBaseDir3=/d\n") << QStringList({"/c", "/d"})
                                 << QStringList({"/d"})
                                 << QByteArray("[S]\nBaseDir=/b\nBaseDir2=/d\nEncode=0\n");
    QTest::newRow("all removed") << QByteArray("BaseDir2=/c\n") << QStringList({"/c"}) << QStringList()
                                 << QByteArray("[S]\nBaseDir=/b\nEncode=0\n");
    QTest::newRow("one added") << QByteArray() << QStringList() << QStringList({"/n"})
                               << QByteArray("[S]\nBaseDir=/b\nBaseDir2=/n\nEncode=0\n");
}

void TestSettings::moreBases()
{
    QFETCH(QByteArray, stored);
    QFETCH(QStringList, loaded);
    QFETCH(QStringList, kept);
    QFETCH(QByteArray, saved);
    const QString path = Path(QString("morebases-%1.ini").arg(QTest::currentDataTag()));
    WriteBytes(path, "[Common]\nScheme=S\n[S]\nBaseDir=/b\n" + stored);
    TSettingsWindow window(path);
    window.LoadScheme();
    QCOMPARE(window.MoreBases(), loaded);
    // The label shows the first folder and the number of further ones, so /c and /d give "/b + 2
    // more". It is checked before SetMoreBases(), as it tells what was loaded.
    QCOMPARE(window.FolderLabel(),
             loaded.isEmpty() ? QString("/b") : QString("/b + %1 more").arg(loaded.size()));
    window.SetMoreBases(kept);
    window.SaveScheme();
    QVERIFY2(ReadBytes(path).endsWith(saved), ReadBytes(path));
}

void TestSettings::shorterListsLoadShorter()
{
    const QString path = Path("shorter.ini");
    TSettingsWindow window(path);
    window.LoadScheme();
    window.SetSchemes({"A", "B", "C"});
    window.SetTemplateLines(TTemplate::Header, {"1", "2", "3", "4", "5"});
    window.SaveScheme();
    // The second save has to erase what the first left beyond the shorter lists, that is 1 and 2
    // in [Schemes] and MemoHeader2 to MemoHeader4. Lists are read until a number is missing, so
    // those leftovers would otherwise come back at the next load.
    window.SetSchemes({"B"});
    window.SetTemplateLines(TTemplate::Header, {"1", "2"});
    window.SaveScheme();
    QCOMPARE(ReadBytes(path), QByteArray("[Common]\nScheme=Default\n[Schemes]\n0=B\n[Default]\nBaseDir=\n"
                                         "Encode=0\nMemoHeader0=1\nMemoHeader1=2\n"));
    TSettingsWindow again(path);
    again.LoadScheme();
    QCOMPARE(again.TemplateLines(TTemplate::Header), QStringList({"1", "2"}));
    QCOMPARE(again.Schemes(), QStringList{"B"});
}

void TestSettings::schemeListFromFile()
{
    const QString path = Path("list.ini");
    // A value of END-OF-DATA ends a numbered list like a missing key does, so "hidden" and "y" are
    // not loaded. The names arrive unsorted and are sorted by the load, and [BETA] is found for
    // the scheme "beta".
    WriteBytes(path, "[Schemes]\n0=zeta\n1=Alpha\n2=beta\n3=END-OF-DATA\n4=hidden\n[Common]\nScheme=beta\n"
                     "[BETA]\nMemoUrlData0=x\nMemoUrlData1=END-OF-DATA\nMemoUrlData2=y\n");
    TSettingsWindow window(path);
    window.LoadScheme();
    QCOMPARE(window.Schemes(), QStringList({"Alpha", "beta", "zeta"}));
    QCOMPARE(window.CurrentScheme(), QString("beta"));
    QCOMPARE(window.SchemeLabel(), QString("beta"));
    QCOMPARE(window.TemplateLines(TTemplate::UrlData), QStringList{"x"});
}

void TestSettings::windows1252File()
{
    // As another program writes it on Windows: Windows-1252, CR LF.
    const QString path = Path("cp1252.ini");
    // The section name differs from the scheme name in the case of a letter outside ASCII, so
    // matching has to fold Ü as well as the plain letters. Byte 80 is the euro sign in
    // Windows-1252. MemoHeader1 loses its outer blanks first and then its quotes.
    WriteBytes(path, "[Common]\r\nScheme=Gr\xFC\xDF"
                     "e\r\n[Schemes]\r\n0=Gr\xFC\xDF"
                     "e\r\n"
                     "[GR\xDC\xDF"
                     "E]\r\nBaseDir=C:\\Dokumente\\Favoriten\r\nEncode=1\r\n"
                     "MemoHeader0=<h1>\xDC"
                     "bersicht \x80</h1>\r\nMemoHeader1=  \"zitiert\"  \r\n");
    TSettingsWindow window(path);
    window.LoadScheme();
    QCOMPARE(window.CurrentScheme(), QString("Grüße"));
    QCOMPARE(window.Schemes(), QStringList{"Grüße"});
    QCOMPARE(window.BaseDir(), QString("C:\\Dokumente\\Favoriten"));
    QVERIFY(window.Encode());
    QCOMPARE(window.TemplateLines(TTemplate::Header), QStringList({"<h1>Übersicht €</h1>", "zitiert"}));
    window.SetTemplateLines(TTemplate::Footer, {"Tschüß"});
    window.SaveScheme();
    const QByteArray saved = ReadBytes(path);
    QVERIFY(saved.contains("MemoFooter0=Tsch\xC3\xBC\xC3\x9F\r\n"));
    // The added line must end in CR LF like the rest; a bare LF behind the new value would mix the
    // line endings.
    QVERIFY(!saved.contains("\n\n") && !saved.contains("=Tsch\xC3\xBC\xC3\x9F\n"));
    TSettingsWindow again(path);
    again.LoadScheme();
    QCOMPARE(again.TemplateLines(TTemplate::Header), QStringList({"<h1>Übersicht €</h1>", "zitiert"}));
    QCOMPARE(again.TemplateLines(TTemplate::Footer), QStringList{"Tschüß"});

    // A UTF-8 file into which a line of Windows-1252 was pasted: each line as it was written.
    WriteBytes(path, "[Common]\nScheme=S\n[S]\nMemoHeader0=Gr\xC3\xBC\xC3\x9F"
                     "e\nMemoHeader1=Gr\xFC\xDF"
                     "e\n");
    TSettingsWindow mixed(path);
    mixed.LoadScheme();
    // The encoding is decided line by line. C3 BC C3 9F is valid UTF-8 and is read as such; FC DF
    // is not, so that line alone is read as Windows-1252, and both give the same word.
    QCOMPARE(mixed.TemplateLines(TTemplate::Header), QStringList({"Grüße", "Grüße"}));
}

void TestSettings::manySchemes()
{
    // 20,000 schemes in no order: the list holds them sorted, and a save writes them in the list's
    // order, each once, with the current scheme's settings.
    QStringList names;
    QByteArray content = "[Common]\nScheme=S 7\n[Schemes]\n";
    for (int i = 0; i < 20000; ++i) {
        // 7919 has no factor in common with 20000, so the products run through all the numbers
        // from 0 to 19999 once each, in a scattered order: 0, 7919, 15838, 3757 and so on. No name
        // is repeated, which the size check below relies on.
        names.append(QString("S %1").arg((i * 7919) % 20000));
        content += QByteArray::number(i) + '=' + names.last().toUtf8() + '\n';
    }
    const QString path = Path("many.ini");
    WriteBytes(path, content + "[S 7]\nMemoHeader0=h\n");
    TSettingsWindow window(path);
    window.LoadScheme();
    QCOMPARE(window.Schemes().size(), 20000);
    QCOMPARE(window.Schemes(), SortedSchemeNames(names));
    QCOMPARE(window.TemplateLines(TTemplate::Header), QStringList{"h"});
    window.SetTemplateLines(TTemplate::Header, {"h", "i"});
    window.SaveScheme();
    // Reads the file without a window, because loading sorts the list and would hide a wrong order
    // in the file. The keys in [Schemes] are bare numbers, hence the empty prefix.
    const TProfileFile saved(path);
    QCOMPARE(ReadNumberedList(saved, "Schemes", QString()), window.Schemes());
    QCOMPARE(ReadNumberedList(saved, "S 7", "MemoHeader"), QStringList({"h", "i"}));
}

void TestSettings::handEditedFileSurvives()
{
    const QString path = Path("hand.ini");
    WriteBytes(path,
               "; my settings\r\n\r\n[Common]\r\nScheme=News\r\n; keep me\r\n\r\n[Extra]\r\nmine=1\r\n\r\n"
               "[News]\r\nBaseDir=/fav\r\nEncode=0\r\nMemoHeader0=old\r\n; header done\r\n");
    TSettingsWindow window(path);
    window.LoadScheme();
    window.SetTemplateLines(TTemplate::Header, {"new"});
    window.SetTemplateLines(TTemplate::Footer, {"end"});
    window.SaveScheme();
    // The footer goes in behind the last MemoHeader key and ahead of "; header done". Comments,
    // blank lines and the unknown [Extra] section are still where they were.
    QCOMPARE(ReadBytes(path),
             QByteArray("; my settings\r\n\r\n[Common]\r\nScheme=News\r\n; keep me\r\n\r\n[Extra]\r\n"
                        "mine=1\r\n\r\n[News]\r\nBaseDir=/fav\r\nEncode=0\r\nMemoHeader0=new\r\n"
                        "MemoFooter0=end\r\n; header done\r\n"));
}

void TestSettings::longStoredValue()
{
    // A template line is saved as typed, however long, and comes back whole; so do other values,
    // which the Windows profile functions cut at 1023 characters.
    const QString path = Path("long.ini");
    // Both values are longer than 1023 characters, the folder with 1101 and the header line with
    // 1030.
    WriteBytes(path, "[Common]\nScheme=S\n[S]\nBaseDir=/" + QByteArray(1100, 'b') +
                         "\nMemoHeader0=" + QByteArray(1030, 'x') + "\n");
    {
        TSettingsWindow window(path);
        window.LoadScheme();
        QCOMPARE(window.TemplateLines(TTemplate::Header), QStringList{QString(1030, 'x')});
        QCOMPARE(window.BaseDir(), "/" + QString(1100, 'b'));
        // These 5000 letters take 10000 bytes in UTF-8. The short second line shows that the list
        // goes on behind a very long value.
        window.SetTemplateLines(TTemplate::Footer, {QString(5000, u'ß'), "y"});
        window.SaveScheme();
    }
    TSettingsWindow window(path);
    window.LoadScheme();
    QCOMPARE(window.TemplateLines(TTemplate::Footer), QStringList({QString(5000, u'ß'), "y"}));
}

void TestSettings::deleteScheme()
{
    const QString path = Path("delete.ini");
    WriteBytes(path, "[Common]\nScheme=B\n[Schemes]\n0=A\n1=B\n[A]\nBaseDir=/a\n[B]\nBaseDir=/b\n");
    TSettingsWindow window(path);
    window.LoadScheme();
    window.DeleteSchemeSettings();
    // The whole [Schemes] section goes together with [B], not just the entry 1=B, while [Common]
    // still names the deleted scheme.
    QCOMPARE(ReadBytes(path), QByteArray("[Common]\nScheme=B\n[A]\nBaseDir=/a\n"));
}

void TestSettings::schemeSharingASection()
{
    const QString path = Path("common.ini");
    // As names match in any case, the scheme COMMON has its settings in [Common], next to the
    // Scheme key that belongs to the file itself.
    WriteBytes(path, "[Common]\nScheme=COMMON\n[Other]\nx=1\n");
    TSettingsWindow window(path);
    window.LoadScheme();
    window.SetTemplateLines(TTemplate::Header, {"h"});
    window.SaveScheme();
    // The scheme's keys join the existing section under its old spelling; no second [COMMON] is
    // added.
    QCOMPARE(ReadBytes(path), QByteArray("[Common]\nScheme=COMMON\nBaseDir=\nEncode=0\nMemoHeader0=h\n"
                                         "[Other]\nx=1\n"));
    // Deleting the scheme takes its own keys out of [Common], never the file's current scheme.
    window.DeleteSchemeSettings();
    QCOMPARE(ReadBytes(path), QByteArray("[Common]\nScheme=COMMON\n[Other]\nx=1\n"));
}

void TestSettings::emptyCurrentScheme()
{
    const QString path = Path("empty.ini");
    {
        TSettingsWindow window(path);
        window.LoadScheme();
        window.SetSchemes({"Kept"});
        window.SetBaseDir("/somewhere");
        window.SetCurrentScheme(QString());
        window.SaveScheme();
    }
    // An empty name has no section to hold settings, so /somewhere is dropped, while the name and
    // the list are still saved.
    QCOMPARE(ReadBytes(path), QByteArray("[Common]\nScheme=\n[Schemes]\n0=Kept\n"));
    TSettingsWindow window(path);
    window.LoadScheme();
    // A Scheme key that is present but empty gives an empty name, unlike a missing file, which
    // gives "Default" in firstStart().
    QCOMPARE(window.CurrentScheme(), QString());
    QCOMPARE(window.SchemeLabel(), QString());
    QCOMPARE(window.BaseDir(), QString());
    QVERIFY(window.TemplateLines(TTemplate::Header).isEmpty());
}

void TestSettings::schemeNamesRoundTrip_data()
{
    QTest::addColumn<QString>("saved");
    QTest::addColumn<QString>("loaded");
    QTest::newRow("blanks around") << " sp "
                                   << "SP";
    QTest::newRow("tab before") << "\tsp"
                                << "sp";
    QTest::newRow("bracket at the start") << "[x"
                                          << "[X";
}

void TestSettings::schemeNamesRoundTrip()
{
    // A scheme is saved where reading finds it, and saving it again adds no section.
    QFETCH(QString, saved);
    QFETCH(QString, loaded);
    const QString path = Path("roundtrip-" + QString(QTest::currentDataTag()) + ".ini");
    TSettingsWindow window(path);
    window.LoadScheme();
    window.SetCurrentScheme(saved);
    window.SetBaseDir("/base");
    window.SetTemplateLines(TTemplate::UrlData, {"$url"});
    window.SaveScheme();
    const QByteArray once = ReadBytes(path);
    // If a save failed to find the section that the previous one wrote, it would append another,
    // and the file would grow each time.
    window.SaveScheme();
    window.SaveScheme();
    QCOMPARE(ReadBytes(path), once);
    TSettingsWindow other(path);
    other.SetCurrentScheme(loaded);
    other.LoadScheme();
    QCOMPARE(other.BaseDir(), QString("/base"));
    QCOMPARE(other.FirstLines(TTemplate::UrlData), QString("$url"));
    other.DeleteSchemeSettings();
    // Deleting has to find the section by the same matching as loading; a BaseDir left in the file
    // means that it did not.
    QVERIFY2(!ReadBytes(path).contains("BaseDir"), ReadBytes(path));
}

void TestSettings::unfitSchemeNameKeepsTheRest()
{
    // "x]y" from an old file: no section can hold it. Saving keeps the current name and the list,
    // adds no section header that would read as another name, and says so.
    const QString path = Path("unfit.ini");
    WriteBytes(path, "[Common]\nScheme=x]y\n[Schemes]\n0=x]y\n1=x\n[x]\nBaseDir=/x\n");
    TSettingsWindow window(path);
    window.LoadScheme();
    // The folder /x belongs to the scheme "x" and must not show up here, which it would if the
    // name were cut at the bracket.
    QCOMPARE(window.BaseDir(), QString());
    window.SetTemplateLines(TTemplate::Header, {"h"});
    // The second round starts from the file that the first one left, and must report the same
    // error without adding anything.
    for (int i = 0; i < 2; ++i) {
        try {
            window.SaveScheme();
            // QFAIL returns from the test and throws nothing, so the handler below sees only the
            // error of SaveScheme().
            QFAIL("no error");
        } catch (const EPulmekError &error) {
            QVERIFY2(error.Message().startsWith("The settings of scheme \"x]y\" cannot be saved"),
                     qPrintable(error.Message()));
        }
    }
    // The list was written although the save ended in an error: it is now in sorted order, which
    // swaps the two entries. The header line "h" is not stored anywhere.
    QCOMPARE(ReadBytes(path), QByteArray("[Common]\nScheme=x]y\n[Schemes]\n0=x\n1=x]y\n[x]\nBaseDir=/x\n"));
}

void TestSettings::deleteSchemeNamedSchemes()
{
    // A scheme named like the scheme list's section loses its own keys only; the list is written
    // back from the window at the next save, as for any delete.
    const QString path = Path("named-schemes.ini");
    // Here [Schemes] holds two things at once, the numbered scheme list and the settings of the
    // scheme called "schemes".
    WriteBytes(path, "[Common]\nScheme=schemes\nOther=1\n[Schemes]\n0=schemes\n1=B\nBaseDir=/s\nEncode=1\n"
                     "MemoHeader0=h\nMemoHeader1=h\n[B]\nBaseDir=/b\n");
    TSettingsWindow window(path);
    window.LoadScheme();
    QCOMPARE(window.BaseDir(), QString("/s"));
    window.DeleteSchemeSettings();
    // The list's numbers and the scheme's own keys were all that [Schemes] held, so its header is
    // gone too. The other sections are unchanged.
    QCOMPARE(ReadBytes(path), QByteArray("[Common]\nScheme=schemes\nOther=1\n[B]\nBaseDir=/b\n"));
}

void TestSettings::saveMakesTheFolder()
{
    // Neither "config" nor the folder inside it exists yet, so the save has to create two levels.
    const QString path = Path("config/pulmek/pulmek.ini");
    TSettingsWindow window(path);
    window.LoadScheme();
    window.SaveScheme();
    QVERIFY(ReadBytes(path).startsWith("[Common]\nScheme=Default\n"));
}

void TestSettings::settingsFileName_data()
{
    // Paths below the test folder; <config> is $XDG_CONFIG_HOME, <none> leaves it unset.
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("existing"); // a settings file that exists beside the program, or ""
    QTest::addColumn<QString>("config");
    QTest::addColumn<QString>("settings");
    QTest::newRow("beside, plain") << "opt/Pulmek/pulmek"
                                   << "opt/Pulmek/pulmek.ini"
                                   << "config"
                                   << "opt/Pulmek/pulmek.ini";
    // The ending .exe is cut off in any case before .ini is added; in the next row another ending
    // stays part of the name, which gives pulmek.bin.ini.
    QTest::newRow("beside, exe any case") << "opt/Pulmek/Pulmek.EXE"
                                          << "opt/Pulmek/Pulmek.ini"
                                          << "config"
                                          << "opt/Pulmek/Pulmek.ini";
    QTest::newRow("beside, other extension") << "opt/pulmek.bin"
                                             << "opt/pulmek.bin.ini"
                                             << "config"
                                             << "opt/pulmek.bin.ini";
    QTest::newRow("installed: XDG_CONFIG_HOME") << "usr/bin/pulmek"
                                                << ""
                                                << "config"
                                                << "config/pulmek/pulmek.ini";
    QTest::newRow("installed: no XDG_CONFIG_HOME") << "usr/bin/pulmek"
                                                   << ""
                                                   << "<none>"
                                                   << "home/.config/pulmek/pulmek.ini";
    // The file beside the program counts only under the program's own name, so pulmek-cli.ini does
    // not keep pulmek from using the configuration folder.
    QTest::newRow("another file beside does not count") << "usr/bin/pulmek"
                                                        << "usr/bin/pulmek-cli.ini"
                                                        << "config"
                                                        << "config/pulmek/pulmek.ini";
}

void TestSettings::settingsFileName()
{
    QFETCH(QString, program);
    QFETCH(QString, existing);
    QFETCH(QString, config);
    QFETCH(QString, settings);
    // The environment belongs to the whole process, so both variables are put back for the tests
    // that follow.
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    QTemporaryDir dir;
    qputenv("HOME", QFile::encodeName(dir.filePath("home")));
    if (config == "<none>")
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.filePath(config)));
    if (!existing.isEmpty())
        WriteBytes(dir.filePath(existing), "");
    TSettingsWindow window;
    window.Settings.SetProgramFilePath(dir.filePath(program));
    // The name is worked out while the changed variables are in force, but compared only after
    // they are restored: a failing QCOMPARE returns at once and would otherwise leave them
    // changed.
    const QString name = window.SettingsFileName();
    qputenv("HOME", oldHome);
    qputenv("XDG_CONFIG_HOME", oldConfig);
    // qputenv with a null array leaves the variable set but empty. One that was unset before has
    // to be removed again.
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    QCOMPARE(name, dir.filePath(settings));
}

void TestSettings::failedWritesLeaveFile()
{
    // A settings path whose folder is a regular file.
    WriteBytes(Path("plainfile"), "x");
    // The parent in this path is a file, so no folder can be made there. This fails for the
    // superuser too, which a write-protected folder would not.
    TSettingsWindow blocked(Path("plainfile/pulmek.ini"));
    blocked.LoadScheme();
    try {
        blocked.SaveScheme();
        QFAIL("no error");
    } catch (const EPulmekError &error) {
        QCOMPARE(error.Message(),
                 QString("Cannot write to %1: Not a directory").arg(Path("plainfile/pulmek.ini")));
    }
    // A short write under a file-size limit: the old file stays as it was.
    const QString path = Path("limited.ini");
    const QByteArray old = "[Common]\nScheme=S\n[S]\nMemoHeader0=old\n";
    WriteBytes(path, old);
    // The body gives its outcome as a number, since the checking macros return without a value: 0
    // for the expected message, 1 if the save raised no error and 2 for another message.
    const int code = testutil::WithFileSizeLimit(4096, [&] {
        TSettingsWindow window(path);
        window.LoadScheme();
        // 200 lines of 100 characters make at least 20000 bytes, well over the limit of 4096, so
        // the write breaks off partway.
        window.SetTemplateLines(TTemplate::Header, QStringList(200, QString(100, 'n')));
        try {
            window.SaveScheme();
            return 1;
        } catch (const EPulmekError &error) {
            return error.Message() == QString("Cannot write to %1: File too large").arg(path) ? 0 : 2;
        }
    });
    QCOMPARE(code, 0);
    QCOMPARE(ReadBytes(path), old);
    // Counts the files whose names begin with "limited.ini", hidden ones included. More than one
    // would mean that the failed save left a partly written copy beside the original.
    QCOMPARE(QDir(FDir.path()).entryList({"limited.ini*"}, QDir::Files | QDir::Hidden).size(), 1);
}

// Runs without a graphical application object, so no display is needed. The moc file is included
// below because the class with Q_OBJECT is declared in this source file and not in a header.
QTEST_GUILESS_MAIN(TestSettings)
#include "TestSettings.moc"
