#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTemporaryFile>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include "cli/clirun.h"
#include "cli/commands.h"
#include "cli/options.h"
#include "clitest.h"
#include "generation/fields.h"
#include "generation/placeholders.h"
#include "generation/textops.h"
#include "httpserver.h"
#include "testutil.h"

using TFileMap = QMap<QString, QByteArray>;

using testutil::ReadBytes;
using testutil::Shortcut;
using testutil::WriteBytes;

class TestCli : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void usageErrors_data();
    void usageErrors();
    void help();
    void pageBytes();
    void standardOutputMatchesFile();
    void encodeAndDate();
    void templateFiles_data();
    void templateFiles();
    void templateFromPipe();
    void failures_data();
    void failures();
    void languageByLocale_data();
    void languageByLocale();
    void shortWriteKeepsOutput_data();
    void shortWriteKeepsOutput();
    void schemes_data();
    void schemes();
    void outputTargets();
    void listSources_data();
    void listSources();
    void listsOnATerminal();
    void listedSourceAsBase();
    void longPageStreamed();
    void noSettings();
    void templatesOut();
    void fieldNamesAlmostRight();
    void byteOrderMark_data();
    void byteOrderMark();
    void baseByItsBytes();
    void procSelfEnds();
    void summaryOnTerminal();
    void partsNotRead();
    void optionsDescribedAlike();
    void placeholdersInReadme();
    void fieldsAndFiltersInReadme();
    void completion_data();
    void completion();
    void firstDay();
    void allTemplatesEmpty();
    void lineBreaks_data();
    void lineBreaks();
    void checkLinks();
    void watchChecksOnlyNewLinks();
    void signalDuringLinkCheck();
    void signalLeavesNoCopy_data();
    void signalLeavesNoCopy();
    void severalSources();
    void theBaseOfThePage_data();
    void theBaseOfThePage();
    void watch_data();
    void watch();
    void watchNamesNotUtf8();
    void watchInputs_data();
    void watchInputs();
    void ownPageRefused();
    void closedStreams_data();
    void closedStreams();
    void boundedMemory_data();
    void boundedMemory();

private:
    // How a run ended: the exit code with what was written to standard output and standard error.
    // A started program that crashed or ran out of time has code -1, which no test expects, so
    // either one fails the first comparison of Code.
    struct TResult
    {
        int Code;
        QByteArray Out;
        QByteArray Err;
    };
    TResult Run(const QStringList &args, const std::function<void()> &childSetup = nullptr);
    QStringList TemplateArgs() const;

    // One temporary folder for the whole test object. Its path differs from run to run, so data
    // rows write <dir> or <home> where they mean it, and the tests put the real path in before
    // use.
    testutil::TTempDir FDir;
    // The folder tree Fav in FDir, the base of most tests; set in initTestCase().
    QString FBase;
};

// Arguments that name settings, a scheme or the list of schemes are passed on as they are; others
// get --no-settings in front, so that the result does not hang on the machine. A childSetup is
// what decides between the two ways of running: without one the call stays in this process and
// shares its environment, which is why tests may steer it with qputenv().
TestCli::TResult TestCli::Run(const QStringList &args, const std::function<void()> &childSetup)
{
    // Never the settings file beside the program of the build tree, nor the user's own.
    const QStringList settings = args.contains("--settings") || args.contains("--no-settings") ||
                                         args.contains("--scheme") || args.contains("--list-schemes")
                                     ? QStringList{}
                                     : QStringList{"--no-settings"};
    // A file size limit, another working folder or a replaced descriptor would hit the test itself
    // if the program ran in this process, so a call with a setup goes on to a child below.
    if (!childSetup) {
        const TCliResult result = RunCliInProcess(settings + args);
        return {result.Code, result.Out, result.Err};
    }
    QProcess process;
    // The setup runs in the child between fork and exec: what it changes there is inherited by the
    // program and leaves the test's own process as it was. It should keep to plain system calls,
    // as the present ones do.
    process.setChildProcessModifier(childSetup);
    process.start(PULMEK_CLI, settings + args);
    // Two minutes are a bound against a hang, not an expected time. On a timeout the result reads
    // "timeout" as its standard error, and the QProcess kills the child when it goes out of scope.
    if (!process.waitForFinished(120000))
        return {-1, {}, "timeout"};
    // exitCode() means something only after a normal exit, so a crash is turned into -1 here
    // instead of a number that could pass for a real code.
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

// Called once before the first test. The tree has two bookmarks in the base, one in the subfolder
// Müll and an empty subfolder Zeta; together they cover characters to escape, a name outside ASCII
// and a folder without entries.
void TestCli::initTestCase()
{
    // The order of names in a user's locale, as pulmek-cli is run here.
    qputenv("LC_ALL", "en_US.UTF-8");
    FBase = FDir.filePath("Fav");
    WriteBytes(FBase + "/b.url", Shortcut("http://b/"));
    // Angle brackets stand both in the file name, which becomes the title, and in the URL, so that
    // encodeAndDate() can tell apart what --encode escapes and what it leaves.
    WriteBytes(FBase + "/A <1>.url", Shortcut("http://a/?x=<y>"));
    WriteBytes(FBase + "/Müll/x.url", Shortcut("http://x/"));
    // Empty on purpose of several tests: with Zeta as the base and no folder templates, the page
    // is just the header and footer, so templates can be compared byte for byte.
    QDir().mkpath(FBase + "/Zeta");
    // This header has CR LF breaks, while the footer below has a bare LF and no break at its end.
    // The pages are expected with one kind of break throughout and a break after the last line.
    WriteBytes(FDir.filePath("t/header"), "<html>\r\n<body>\r\n");
    WriteBytes(FDir.filePath("t/footer"), "</body>\n</html>");
    WriteBytes(FDir.filePath("t/fheader"), "<h1>$title1</h1>\n");
    WriteBytes(FDir.filePath("t/ffooter"), "<!-- $title0 -->\n");
    // Three lines for each bookmark. The date is written from $day, $month and $year without
    // leading zeros: 2026-07-09 comes out as 9.7.2026. For a bookmark right in the base both path
    // placeholders are empty, which leaves a line of two blanks and the bar.
    WriteBytes(FDir.filePath("t/url"), "<a href=\"$url\">$title1</a>\n  $path1|$path2\n$day.$month.$year\n");
    // Used by the row in failures_data() that gives a link to a device as a template; the link
    // itself looks like any other name in the folder.
    QFile::link("/dev/zero", FDir.filePath("zero.tpl"));
}

// The five template options with the fixture's files. Callers put their own options after these,
// so that a --header of a row in failures_data() comes later than the one here and is the one that
// counts.
QStringList TestCli::TemplateArgs() const
{
    return {"--header",        FDir.filePath("t/header"),  "--footer",        FDir.filePath("t/footer"),
            "--folder-header", FDir.filePath("t/fheader"), "--folder-footer", FDir.filePath("t/ffooter"),
            "--url-data",      FDir.filePath("t/url")};
}

void TestCli::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("no base") << QStringList{} << "no folder to walk";
    QTest::newRow("unknown option") << QStringList{"--base", "x", "--frobnicate"}
                                    << "unknown option 'frobnicate'";
    QTest::newRow("missing argument") << QStringList{"--base"} << "missing value after '--base'";
    QTest::newRow("missing output argument")
        << QStringList{"--base", "x", "-o"} << "missing value after '-o'";
    QTest::newRow("empty output") << QStringList{"--base", "x", "-o", ""}
                                  << "option '--output' needs a file name";
    QTest::newRow("watch without a file")
        << QStringList{"--base", "x", "--watch"} << "option '--watch' needs '-o FILE'";
    QTest::newRow("watch on standard output")
        << QStringList{"--base", "x", "--watch", "-o", "-"} << "option '--watch' needs '-o FILE'";
    QTest::newRow("impossible date") << QStringList{"--base", "x", "--date", "2026-02-30"} << "invalid date";
    QTest::newRow("short date") << QStringList{"--base", "x", "--date", "2026-2-3"} << "invalid date";
    QTest::newRow("flag with value") << QStringList{"--base", "x", "--encode=1"}
                                     << "unexpected value after '--encode'";
    QTest::newRow("stray argument") << QStringList{"--base", "x", "extra"} << "unexpected argument 'extra'";
    QTest::newRow("empty base") << QStringList{"--base", ""} << "option '--base' needs a folder";
    QTest::newRow("empty base, inline") << QStringList{"--base="} << "option '--base' needs a folder";
    QTest::newRow("encode and no-encode") << QStringList{"--base", "x", "--encode", "--no-encode"}
                                          << "'--encode' and '--no-encode' exclude each other";
    QTest::newRow("no-settings with settings")
        << QStringList{"--no-settings", "--settings", "x.ini", "--base", "x"} << "'--no-settings' excludes";
    QTest::newRow("no-settings with scheme")
        << QStringList{"--no-settings", "--scheme", "S", "--base", "x"} << "'--no-settings' excludes";
    QTest::newRow("unknown dead links") << QStringList{"--base", "x", "--dead-links", "hide"}
                                        << "invalid dead links 'hide', expected keep, mark or drop";
}

// A usage error writes nothing to standard output and exactly two lines to standard error: the
// message, with the program's name before it, and a pointer to --help. The message is looked for
// within the first line, so rows may give just a part of it.
void TestCli::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const TResult result = Run(args);
    QCOMPARE(result.Code, 2);
    QVERIFY(result.Out.isEmpty());
    const QList<QByteArray> lines = result.Err.trimmed().split('\n');
    QCOMPARE(lines.size(), 2);
    QVERIFY2(lines[0].startsWith("pulmek-cli: ") && lines[0].contains(message.toUtf8()), result.Err);
    QVERIFY(lines[1].contains("--help"));
}

void TestCli::help()
{
    const TResult result = Run({"--help"});
    QCOMPARE(result.Code, 0);
    QVERIFY(result.Out.startsWith("Usage: pulmek-cli"));
    QVERIFY(result.Err.isEmpty());
    const TResult version = Run({"--version"});
    QCOMPARE(version.Code, 0);
    // PULMEK_VERSION is a string literal joined to its neighbours by the preprocessor, so the test
    // follows the version it was built with and needs no change when that moves.
    QCOMPARE(version.Out, QByteArray("pulmek-cli " PULMEK_VERSION "\n"));
}

// The whole page for the fixture tree, byte for byte. A change to a template or file in
// initTestCase() has to be carried over into the text expected here.
void TestCli::pageBytes()
{
    const QString out = FDir.filePath("page.htm");
    const TResult result =
        Run(TemplateArgs() + QStringList{"--base", FBase, "--date", "2026-07-09", "-o", out});
    QCOMPARE(result.Code, 0);
    QVERIFY(result.Out.isEmpty());
    QVERIFY(result.Err.isEmpty()); // no progress on a redirected standard error
    // Traced for A <1>: $url and $title1 give the first line unescaped, as --encode is not set;
    // the bookmark is in the base, so its path line is just the bar; then the date. Inside Müll
    // both path placeholders give Müll. Zeta has no bookmarks but still its header and footer, and
    // the footer of Fav closes the tree before the page's own footer.
    const QByteArray expected = "<html>\r\n<body>\r\n"
                                "<h1>Fav</h1>\r\n"
                                "<a href=\"http://a/?x=<y>\">A <1></a>\r\n  |\r\n9.7.2026\r\n"
                                "<a href=\"http://b/\">b</a>\r\n  |\r\n9.7.2026\r\n"
                                "<h1>M\xC3\xBCll</h1>\r\n"
                                "<a href=\"http://x/\">x</a>\r\n  M\xC3\xBCll|M\xC3\xBCll\r\n9.7.2026\r\n"
                                "<!-- M\xC3\xBCll -->\r\n"
                                "<h1>Zeta</h1>\r\n<!-- Zeta -->\r\n"
                                "<!-- Fav -->\r\n"
                                "</body>\r\n</html>\r\n";
    QCOMPARE(ReadBytes(out), expected);
}

// A file and standard output must get the same bytes. The date is fixed, since two runs around
// midnight would otherwise differ without any fault.
void TestCli::standardOutputMatchesFile()
{
    const QString out = FDir.filePath("same.htm");
    const QStringList args = TemplateArgs() + QStringList{"--base", FBase, "--date", "2026-01-02"};
    const TResult toFile = Run(args + QStringList{"--output", out});
    const TResult toStdout = Run(args);
    QCOMPARE(toFile.Code, 0);
    QCOMPARE(toStdout.Code, 0);
    QCOMPARE(toStdout.Out, ReadBytes(out));
}

// With --encode the placeholders $title1, $path1 and $path2 are written with entities, while $url
// and $title0 stay as they are. So Müll shows up as M&uuml;ll in the heading but as plain Müll in
// the folder footer's comment, and <y> in the address is left alone.
void TestCli::encodeAndDate()
{
    const TResult result =
        Run(TemplateArgs() + QStringList{"--base", FBase, "--encode", "--date=2026-12-31"});
    QCOMPARE(result.Code, 0);
    QVERIFY(result.Out.contains("<h1>M&uuml;ll</h1>"));
    QVERIFY(result.Out.contains("<a href=\"http://a/?x=<y>\">A &lt;1&gt;</a>"));
    QVERIFY(result.Out.contains("  M&uuml;ll|M&uuml;ll\r\n31.12.2026"));
    QVERIFY(result.Out.contains("<!-- Müll -->"));
}

// Each row gives the bytes of a header template and the page they must make. Lines are read from
// the file and written with CR LF, so the rows differ in how lines end and in how the text is
// encoded.
void TestCli::templateFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("page");

    QTest::newRow("final break") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
    // The first LF ends the line a, the second ends an empty line: two lines, so two breaks on the
    // page. Compare the row above, where a final LF adds no empty line.
    QTest::newRow("empty last line counts") << QByteArray("a\n\n") << QByteArray("a\r\n\r\n");
    QTest::newRow("empty file") << QByteArray() << QByteArray();
    QTest::newRow("CR LF") << QByteArray("a \r\n b\r\n") << QByteArray("a \r\n b\r\n");
    // The bytes FC and DF are no valid UTF-8 here, so the text has to be taken as Windows-1252 and
    // appears on the page as UTF-8. The literal is split before the e because C++ would read that
    // letter as one more hex digit of \xDF.
    QTest::newRow("Windows-1252") << QByteArray("Gr\xFC\xDF"
                                                "e\n")
                                  << QByteArray("Gr\xC3\xBC\xC3\x9F"
                                                "e\r\n");
    QTest::newRow("byte-order mark dropped") << QByteArray("\xEF\xBB\xBF"
                                                           "a\n")
                                             << QByteArray("a\r\n");
    // Each CR counts as a break when no LF follows it. The text falls into a, b, an empty line and
    // c: four lines, the last of which gets a break too.
    QTest::newRow("lone CR ends a line") << QByteArray("a\rb\r\rc") << QByteArray("a\r\nb\r\n\r\nc\r\n");
}

// The base is the empty folder Zeta and the header is the one template given, so standard output
// holds nothing but the header as the program read it.
void TestCli::templateFiles()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, page);
    const QString header = FDir.filePath("header.tpl");
    WriteBytes(header, content);
    const TResult result = Run({"--base", FDir.filePath("Fav/Zeta"), "--header", header});
    QCOMPARE(result.Code, 0);
    QCOMPARE(result.Out, page);
}

void TestCli::templateFromPipe()
{
    // A template from a pipe, as a shell's "<(...)" gives it: read to its end. A FIFO without a
    // writer holds no template, and never stalls the program.
    const QString fifo = FDir.filePath("pipe.tpl");
    QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    // This call runs inside the test's process, so a blocking open of the FIFO would stop the test
    // as well. Expected are code 0 and an empty page.
    const TResult alone = Run({"--base", FDir.filePath("Fav/Zeta"), "--header", fifo});
    QCOMPARE(alone.Code, 0);
    QCOMPARE(alone.Out, QByteArray());
    QProcess process;
    // The sleep leaves the pipe open but empty when the program comes to it, so a reader that took
    // "nothing there yet" for the end would make an empty page. Process substitution is a feature
    // of bash, hence bash and not /bin/sh.
    process.start("bash",
                  {"-c", "exec \"$0\" --no-settings --base \"$1\" --header <(sleep 0.2; printf 'piped\\n')",
                   PULMEK_CLI, FDir.filePath("Fav/Zeta")});
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(), QByteArray("piped\r\n"));
}

// Runs that start well formed but cannot be carried out. In arguments and messages alike <dir>
// stands for the temporary folder, and most rows name kept.htm as the output so that failures()
// can see it left alone.
void TestCli::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing template") << QStringList{"--url-data", "<dir>/none.tpl", "-o", "<dir>/kept.htm"}
                                      << "cannot read template <dir>/none.tpl";
    QTest::newRow("template is a folder")
        << QStringList{"--header", "<dir>/Fav", "-o", "<dir>/kept.htm"} << "cannot read template <dir>/Fav";
    // A device is never read: /dev/zero would never end.
    QTest::newRow("template is a link to a device")
        << QStringList{"--header", "<dir>/zero.tpl", "-o", "<dir>/kept.htm"}
        << "cannot read template <dir>/zero.tpl: it is not a regular file";
    // kept.htm is a regular file by the time the program runs, so a path that goes through it as a
    // folder fails with the system's "Not a directory".
    QTest::newRow("output parent is a file") << QStringList{"-o", "<dir>/kept.htm/page.htm"}
                                             << "Cannot create file <dir>/kept.htm/page.htm: Not a directory";
    QTest::newRow("base missing") << QStringList{"--base", "<dir>/none", "-o", "<dir>/kept.htm"}
                                  << "The folder <dir>/none cannot be read: No such file or directory";
    QTest::newRow("base is a file") << QStringList{"--base", "<dir>/t/footer", "-o", "<dir>/kept.htm"}
                                    << "The bookmarks file <dir>/t/footer cannot be read: it is no folder";
    QTest::newRow("settings file missing")
        << QStringList{"--settings", "<dir>/none.ini", "-o", "<dir>/kept.htm"}
        << "cannot read settings file <dir>/none.ini: No such file or directory";
    QTest::newRow("settings file is a folder")
        << QStringList{"--settings", "<dir>/Fav", "-o", "<dir>/kept.htm"}
        << "cannot read settings file <dir>/Fav: not a file";
    QTest::newRow("list schemes of a missing settings file")
        << QStringList{"--settings", "<dir>/none.ini", "--list-schemes"}
        << "cannot read settings file <dir>/none.ini";
    // /dev/full accepts an open and fails the write with "No space left on device". This is the
    // row where the failure comes after the output has been opened.
    QTest::newRow("full device") << QStringList{"-o", "/dev/full"}
                                 << "Stream write error: No space left on device";
}

// Code 1, nothing on standard output, a message that starts with the expected text, and the former
// page untouched. The comparison is by the start of the message, so that rows may leave off its
// end.
void TestCli::failures()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const QString kept = FDir.filePath("kept.htm");
    // Written for every row anew: a row that did overwrite the page must not make the following
    // rows fail or pass.
    WriteBytes(kept, "old");
    args.replaceInStrings("<dir>", FDir.path());
    message.replace("<dir>", FDir.path());
    // A row about templates or settings needs a base that can be read, or the wrong failure would
    // be reported; rows about the base bring their own.
    if (!args.contains("--base"))
        args += QStringList{"--base", FBase};
    const TResult result = Run(TemplateArgs() + args);
    QCOMPARE(result.Code, 1);
    QVERIFY(result.Out.isEmpty());
    QVERIFY2(result.Err.startsWith(("pulmek-cli: " + message).toUtf8()), result.Err);
    QCOMPARE(ReadBytes(kept), QByteArray("old"));
}

// Locale variables, the arguments of a failing command and the start of its message in the
// language that must be chosen. LC_ALL goes before LC_MESSAGES and that before LANG, as is usual
// on POSIX systems; rows set two of them to different languages to show which one wins.
void TestCli::languageByLocale_data()
{
    QTest::addColumn<QStringList>("environment");
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");
    // The output's parent is a regular file, so the command fails with a message that exists in
    // both languages. The system's own reason after the colon is left out of the comparison.
    const QStringList cannotCreate{"-o", "<dir>/kept.htm/page.htm"};
    const QString english = "Cannot create file <dir>/kept.htm/page.htm: ";
    const QString german = "Datei <dir>/kept.htm/page.htm kann nicht erstellt werden: ";
    QTest::newRow("no locale") << QStringList{} << cannotCreate << english;
    QTest::newRow("LANG German") << QStringList{"LANG=de_DE.UTF-8"} << cannotCreate << german;
    QTest::newRow("LANG English") << QStringList{"LANG=en_GB.UTF-8"} << cannotCreate << english;
    // LANG alone would give English here. de_AT also shows that the language counts, not the
    // country: the text is the same as for de_DE.
    QTest::newRow("LC_MESSAGES over LANG")
        << QStringList{"LANG=en_US.UTF-8", "LC_MESSAGES=de_AT.UTF-8"} << cannotCreate << german;
    QTest::newRow("LC_ALL over LC_MESSAGES")
        << QStringList{"LC_ALL=en_US.UTF-8", "LC_MESSAGES=de_DE.UTF-8"} << cannotCreate << english;
    QTest::newRow("a language without translation")
        << QStringList{"LANG=fr_FR.UTF-8"} << cannotCreate << english;
    QTest::newRow("usage error")
        << QStringList{"LANG=de_DE.UTF-8"} << QStringList{"--date", "x"}
        << "ungültiges Datum 'x', erwartet: JJJJ-MM-TT\n»pulmek-cli --help« zeigt mehr.";
    QTest::newRow("Qt's own text") << QStringList{"LANG=de_DE.UTF-8"} << QStringList{"--bogus"}
                                   << "unbekannte Option 'bogus'";
}

// Starts the real program, since its language depends on the environment it begins with. Each row
// gets a clean set of locale variables and then its own.
void TestCli::languageByLocale()
{
    QFETCH(QStringList, environment);
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    args.replaceInStrings("<dir>", FDir.path());
    message.replace("<dir>", FDir.path());
    WriteBytes(FDir.filePath("kept.htm"), "old");
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // initTestCase() has put LC_ALL to English for this process, and the child would inherit it;
    // it stands over the other variables, so the German rows would turn English if it were left
    // in.
    for (const char *name : {"LANG", "LANGUAGE", "LC_ALL", "LC_MESSAGES"})
        env.remove(name);
    // Splits at the first equals sign: LANG=de_DE.UTF-8 becomes the name LANG and the value
    // de_DE.UTF-8, and further equals signs would stay in the value.
    for (const QString &setting : environment)
        env.insert(setting.section('=', 0, 0), setting.section('=', 1));
    QProcess process;
    process.setProcessEnvironment(env);
    process.start(PULMEK_CLI, QStringList{"--no-settings", "--base", FBase} + args);
    QVERIFY(process.waitForFinished(60000));
    // The rows mix usage errors and failed runs, which have different codes; all that matters here
    // is that the command failed and in what language it said so.
    QVERIFY(process.exitCode() != 0);
    const QString err = QString::fromUtf8(process.readAllStandardError());
    QVERIFY2(err.startsWith("pulmek-cli: " + message), qPrintable(err));
}

// How many bytes a file may hold, and roughly how large the page is. The limit is below the page
// size in both rows, 64 KiB of 200 KiB and 9 MiB of 12 MiB, so that writing fails partway: once
// early, once late.
void TestCli::shortWriteKeepsOutput_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("pageSize");
    QTest::newRow("in the first block") << 64 * 1024 << 200 * 1024;
    // Past the point where the first MiBs were sent on to the disk.
    QTest::newRow("after many MiB") << 9 * 1024 * 1024 << 12 * 1024 * 1024;
}

// A page that cannot be written to its end must leave the old one in place and no partial file
// beside it.
void TestCli::shortWriteKeepsOutput()
{
    QFETCH(int, limit);
    QFETCH(int, pageSize);
    const QString out = FDir.filePath("limited.htm");
    WriteBytes(out, "old");
    // For the first row 200 * 1024 / 4096 gives 50 lines of 4095 letters and an LF. On the page
    // each has one byte more, for the CR, so the page is a little larger than pageSize and surely
    // above the limit.
    const QString bigHeader = FDir.filePath("big.tpl");
    // Lines of 4 KiB: the page goes out in blocks as it is made.
    WriteBytes(bigHeader, (QByteArray(4095, 'x') + "\n").repeated(pageSize / 4096));
    const TResult result = Run({"--base", FBase, "--header", bigHeader, "-o", out}, [limit] {
        // A write beyond the limit raises SIGXFSZ, which kills a process by default. Ignored
        // signals stay ignored across exec, so the program gets the error "File too large" from
        // write() instead and can report it.
        std::signal(SIGXFSZ, SIG_IGN);
        // Soft and hard limit are the same, so the program could not raise its limit again without
        // privileges.
        const rlimit fileSize{rlim_t(limit), rlim_t(limit)};
        ::setrlimit(RLIMIT_FSIZE, &fileSize);
    });
    QCOMPARE(result.Code, 1);
    QCOMPARE(result.Err, QByteArray("pulmek-cli: Stream write error: File too large\n"));
    QCOMPARE(ReadBytes(out), QByteArray("old"));
    // The one entry left is limited.htm itself. The pattern also takes names that continue after
    // it, and hidden files count too, so an unfinished copy with such a name would make the number
    // 2.
    QCOMPARE(QDir(FDir.path()).entryList({"limited.htm*"}, QDir::Files | QDir::Hidden).size(), 1);
}

// Arguments added to --settings, the exit code and the page or list on standard output. The rows
// refer to the settings file that schemes() writes: News is the current scheme, Bare has no
// BaseDir, Empty has one without a value, and Hidden is missing from the list of schemes.
void TestCli::schemes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("out");

    QTest::newRow("current scheme") << QStringList{} << 0
                                    << QByteArray("[M&uuml;ll]\r\nx=http://x/\r\n(Müll)\r\n");
    // The scheme is asked for as other, listed as Other and kept in a section [OTHER], and must
    // still be found.
    QTest::newRow("scheme named, any case")
        << QStringList{"--scheme", "other"} << 0 << QByteArray("Other: Zeta\r\n");
    QTest::newRow("no-encode overrides")
        << QStringList{"--no-encode"} << 0 << QByteArray("[Müll]\r\nx=http://x/\r\n(Müll)\r\n");
    QTest::newRow("base overrides") << QStringList{"--base", "<dir>/Fav/Zeta"} << 0
                                    << QByteArray("[Zeta]\r\n(Zeta)\r\n");
    // One template comes from a file and the rest from the scheme: the folder header is now the
    // comment line from t/ffooter, while the bookmark line and the folder footer remain those of
    // News.
    QTest::newRow("template file overrides") << QStringList{"--folder-header", "<dir>/t/ffooter"} << 0
                                             << QByteArray("<!-- Müll -->\r\nx=http://x/\r\n(Müll)\r\n");
    // The list is in order of names, not in the file's order of Other, News, Bare. The star marks
    // the scheme that would be used, here the one under [Common]; in the next row --scheme moves
    // it to Other.
    QTest::newRow("list") << QStringList{"--list-schemes"} << 0 << QByteArray("  Bare\n* News\n  Other\n");
    QTest::newRow("list with another scheme")
        << QStringList{"--list-schemes", "--scheme", "Other"} << 0 << QByteArray("  Bare\n  News\n* Other\n");
    // No BaseDir at all counts as a base not given, a usage error with code 2. In the next row
    // BaseDir is there but empty, and that is a failed run with code 1 whose message names the
    // scheme.
    QTest::newRow("scheme without base folder") << QStringList{"--scheme", "Bare"} << 2 << QByteArray();
    QTest::newRow("scheme with an empty base folder")
        << QStringList{"--scheme", "Empty"} << 1 << QByteArray();
    QTest::newRow("empty base folder, base given")
        << QStringList{"--scheme", "Empty", "--base", "<dir>/Fav/Zeta"} << 0 << QByteArray("[Zeta]\r\n");
    // A scheme that does not exist fails the run even when, as in the row after this, --base would
    // have been enough to make a page.
    QTest::newRow("unknown scheme") << QStringList{"--scheme", "Nowhere"} << 1 << QByteArray();
    QTest::newRow("unknown scheme with base")
        << QStringList{"--scheme", "Nowhere", "--base", "<dir>/Fav/Zeta"} << 1 << QByteArray();
    // Blanks around the name and its case do not matter, and a section that [Schemes] does not
    // list can still be used. The --list-schemes rows show that it is left out of the list.
    QTest::newRow("scheme only as a section")
        << QStringList{"--scheme", "  hidden "} << 0 << QByteArray("hidden\r\n");
}

// Writes the settings file, runs with it and checks code and output. The News scheme gives
// [M&uuml;ll] from $title1 under Encode=1 and (Müll) from $title0, which stays unescaped.
void TestCli::schemes()
{
    QFETCH(QStringList, args);
    QFETCH(int, code);
    QFETCH(QByteArray, out);
    const QString settings = FDir.filePath("schemes.ini");
    // The base folders are the fixture's subfolders, so that the pages stay small.
    const QByteArray content = "[Common]\r\nScheme=News\r\n[Schemes]\r\n0=Other\r\n1=News\r\n2=Bare\r\n"
                               "[News]\r\nBaseDir=" +
                               FBase.toUtf8() +
                               "/Müll\r\nEncode=1\r\n"
                               "MemoFolderHeader0=[$title1]\r\nMemoFolderFooter0=($title0)\r\n"
                               "MemoUrlData0=$title1=$url\r\n"
                               "[OTHER]\r\nBaseDir=" +
                               FBase.toUtf8() +
                               "/Zeta\r\nMemoFolderHeader0=Other: $title0\r\n"
                               "[Bare]\r\nMemoHeader0=bare\r\n"
                               "[Empty]\r\nBaseDir=\r\nMemoFolderHeader0=[$title0]\r\n"
                               "[Hidden]\r\nBaseDir=" +
                               FBase.toUtf8() + "/Zeta\r\nMemoHeader0=hidden\r\n";
    WriteBytes(settings, content);
    args.replaceInStrings("<dir>", FDir.path());
    const TResult result = Run(QStringList{"--settings", settings} + args);
    QCOMPARE(result.Code, code);
    QCOMPARE(result.Out, out);
    // Each row with code 1 names a scheme, so the argument after --scheme exists. A new row that
    // fails with 1 for another reason would need a --scheme too, or this lookup would take the
    // first argument.
    if (code == 1) {
        // The message names the scheme and the settings file.
        const QString scheme = args.at(args.indexOf("--scheme") + 1);
        QVERIFY2(result.Err.contains(("\"" + scheme + "\"").toUtf8()) &&
                     result.Err.contains(settings.toUtf8()),
                 result.Err);
    }
    QCOMPARE(ReadBytes(settings), content); // never written
}

void TestCli::listSources_data()
{
    // Home folders as users have them; <home> stands for the row's own. Files: path below the home
    // folder, content.
    QTest::addColumn<TFileMap>("files");
    QTest::addColumn<QString>("config"); // $XDG_CONFIG_HOME below the home folder; empty: unset
    QTest::addColumn<QString>("listed");
    const QByteArray profile = "[General]\nStartWithLastProfile=1\n[Profile0]\nName=default\nIsRelative=1\n";
    QTest::newRow("each kind") << TFileMap{{".mozilla/firefox/profiles.ini",
                                            profile + "Path=ab.default\n[Profile1]\nName=gone\nIsRelative=1\n"
                                                      "Path=gone.default\n"},
                                           {".mozilla/firefox/ab.default/places.sqlite", ""},
                                           {".config/chromium/Default/Bookmarks", "{}"},
                                           {".config/chromium/Profile 2/Preferences", "{}"},
                                           {".var/app/com.brave.Browser/config/BraveSoftware/Brave-Browser/"
                                            "Default/Bookmarks",
                                            "{}"},
                                           {"Favorites/a.url", ""}}
                               << ""
                               << "Firefox\t<home>/.mozilla/firefox/ab.default/places.sqlite\tdefault\n"
                                  "Chromium\t<home>/.config/chromium/Default/Bookmarks\tDefault\n"
                                  "Brave (flatpak)\t<home>/.var/app/com.brave.Browser/config/BraveSoftware/"
                                  "Brave-Browser/Default/Bookmarks\tDefault\n"
                                  "Favorites\t<home>/Favorites\tFavorites\n";
    // Debian's current firefox-esr keeps its profiles in the configuration folder.
    QTest::newRow("firefox-esr and LibreWolf")
        << TFileMap{{".config/mozilla/firefox/profiles.ini", profile + "Path=x.default-esr\n"},
                    {".config/mozilla/firefox/x.default-esr/places.sqlite", ""},
                    {".librewolf/profiles.ini", profile + "Path=w.default-default\n"},
                    {".librewolf/w.default-default/places.sqlite", ""}}
        << ""
        << "Firefox\t<home>/.config/mozilla/firefox/x.default-esr/places.sqlite\tdefault\n"
           "LibreWolf\t<home>/.librewolf/w.default-default/places.sqlite\tdefault\n";
    QTest::newRow("configuration folder elsewhere")
        << TFileMap{{"cfg/mozilla/firefox/profiles.ini", profile + "Path=y.default-esr\n"},
                    {"cfg/mozilla/firefox/y.default-esr/places.sqlite", ""},
                    {"cfg/chromium/Default/Bookmarks", "{}"},
                    {".config/chromium/Default/Bookmarks", "{}"}}
        << "cfg"
        << "Firefox\t<home>/cfg/mozilla/firefox/y.default-esr/places.sqlite\tdefault\n"
           "Chromium\t<home>/cfg/chromium/Default/Bookmarks\tDefault\n";
    QTest::newRow("a comma in a profile's path")
        << TFileMap{{".mozilla/firefox/profiles.ini", profile + "Path=a,b.default\n"},
                    {".mozilla/firefox/a,b.default/places.sqlite", ""}}
        << ""
        << "Firefox\t<home>/.mozilla/firefox/a,b.default/places.sqlite\tdefault\n";
    // A path that would break the list's lines is left out of it.
    QTest::newRow("a line break in a profile folder")
        << TFileMap{{".config/chromium/Pro\nfile/Bookmarks", "{}"},
                    {".config/chromium/Default/Bookmarks", "{}"}}
        << ""
        << "Chromium\t<home>/.config/chromium/Default/Bookmarks\tDefault\n";
    // Two profiles of one browser are told apart by the names the browser shows; a profile it
    // names nowhere by its folder's name; a tab in a name is written as "\t", so that it cannot
    // end the field.
    QTest::newRow("profile names")
        << TFileMap{{".config/chromium/Local State",
                     R"({"profile": {"info_cache": {"Default": {"name": "Ann"}, "Profile 1": {"name": "Work\ttabs"},)"
                     R"( "Profile 2": {"name": ""}}}})"},
                    {".config/chromium/Default/Bookmarks", "{}"},
                    {".config/chromium/Profile 1/Bookmarks", "{}"},
                    {".config/chromium/Profile 2/Bookmarks", "{}"},
                    {".config/chromium/Profile 3/Bookmarks", "{}"},
                    {".mozilla/firefox/profiles.ini", "[Profile0]\nName=Ann's\nIsRelative=1\nPath=a.default\n"
                                                      "[Profile1]\nIsRelative=1\nPath=b.default\n"},
                    {".mozilla/firefox/a.default/places.sqlite", ""},
                    {".mozilla/firefox/b.default/places.sqlite", ""}}
        << ""
        << "Firefox\t<home>/.mozilla/firefox/a.default/places.sqlite\tAnn's\n"
           "Firefox\t<home>/.mozilla/firefox/b.default/places.sqlite\tb.default\n"
           "Chromium\t<home>/.config/chromium/Default/Bookmarks\tAnn\n"
           "Chromium\t<home>/.config/chromium/Profile 1/Bookmarks\tWork\\ttabs\n"
           "Chromium\t<home>/.config/chromium/Profile 2/Bookmarks\tProfile 2\n"
           "Chromium\t<home>/.config/chromium/Profile 3/Bookmarks\tProfile 3\n";
    // What stands as "Local State" is read only when it is a regular file: a FIFO would wait for a
    // writer, a link to /dev/zero never end.
    QTest::newRow("Local State a FIFO")
        << TFileMap{{".config/chromium/Local State", "<fifo>"}, {".config/chromium/Default/Bookmarks", "{}"}}
        << ""
        << "Chromium\t<home>/.config/chromium/Default/Bookmarks\tDefault\n";
    QTest::newRow("Local State a link to /dev/zero")
        << TFileMap{{".config/chromium/Local State", "<link /dev/zero>"},
                    {".config/chromium/Default/Bookmarks", "{}"}}
        << ""
        << "Chromium\t<home>/.config/chromium/Default/Bookmarks\tDefault\n";
    // The other browsers of Linux, where they keep their bookmarks, their flatpak and snap homes
    // too.
    QTest::newRow("more browsers")
        << TFileMap{{".waterfox/profiles.ini", profile + "Path=w.default\n"},
                    {".waterfox/w.default/places.sqlite", ""},
                    {".moonchild productions/pale moon/profiles.ini", profile + "Path=p.default\n"},
                    {".moonchild productions/pale moon/p.default/places.sqlite", ""},
                    {".mozilla/seamonkey/profiles.ini", profile + "Path=s.default\n"},
                    {".mozilla/seamonkey/s.default/places.sqlite", ""},
                    {"snap/chromium/common/chromium/Default/Bookmarks", "{}"},
                    {".config/yandex-browser/Default/Bookmarks", "{}"},
                    {".config/opera/Bookmarks", "{}"},
                    {".var/app/com.opera.Opera/config/opera-beta/Bookmarks", "{}"},
                    {".config/falkon/profiles/default/bookmarks.json", "{}"},
                    {".config/qutebrowser/bookmarks/urls", "https://a/ A\n"},
                    {".config/qutebrowser/quickmarks", "a https://a/\n"},
                    {".local/share/qutebrowser/bookmarks/urls", "https://b/ B\n"},
                    {".local/share/konqueror/bookmarks.xml", "<xbel/>"},
                    {".var/app/org.kde.konqueror/data/konqueror/bookmarks.xml", "<xbel/>"}}
        << ""
        << "Waterfox\t<home>/.waterfox/w.default/places.sqlite\tdefault\n"
           "Pale Moon\t<home>/.moonchild productions/pale moon/p.default/places.sqlite\tdefault\n"
           "SeaMonkey\t<home>/.mozilla/seamonkey/s.default/places.sqlite\tdefault\n"
           "Chromium (snap)\t<home>/snap/chromium/common/chromium/Default/Bookmarks\tDefault\n"
           "Yandex\t<home>/.config/yandex-browser/Default/Bookmarks\tDefault\n"
           "Opera\t<home>/.config/opera/Bookmarks\topera\n"
           "Opera (beta) (flatpak)\t<home>/.var/app/com.opera.Opera/config/opera-beta/Bookmarks\topera-beta\n"
           "Falkon\t<home>/.config/falkon/profiles/default/bookmarks.json\tdefault\n"
           "qutebrowser\t<home>/.config/qutebrowser/bookmarks/urls\tbookmarks\n"
           "qutebrowser\t<home>/.config/qutebrowser/quickmarks\tquickmarks\n"
           "qutebrowser\t<home>/.local/share/qutebrowser/bookmarks/urls\tbookmarks\n"
           "Konqueror\t<home>/.local/share/konqueror/bookmarks.xml\tbookmarks\n"
           "Konqueror (flatpak)\t<home>/.var/app/org.kde.konqueror/data/konqueror/bookmarks.xml\tbookmarks\n";
    // Windows, seen from Linux (the system's folders below a root of the test's own): under WSL
    // every drive, on any machine a Windows partition mounted; Windows' own folders in Users are no
    // one's home, and no mount of another kind is looked into (a network share that hangs would
    // hold the search).
    const QString edge = "AppData/Local/Microsoft/Edge/User Data/";
    QTest::newRow("Windows under WSL")
        << TFileMap{{"root/proc/sys/fs/binfmt_misc/WSLInterop", "enabled\n"},
                    {"root/proc/self/mounts", "rootfs / ext4 rw 0 0\nC:\\134 /mnt/c 9p rw,dirsync 0 0\n"
                                              "D:\\134 /mnt/d 9p rw 0 0\n"},
                    {"root/mnt/c/Users/anna/Favorites/News.url", "[InternetShortcut]\nURL=http://n/\n"},
                    {"root/mnt/c/Users/anna/" + edge + "Default/Bookmarks", "{}"},
                    {"root/mnt/c/Users/anna/" + edge + "Local State",
                     R"({"profile": {"info_cache": {"Default": {"name": "Anna"}}}})"},
                    {"root/mnt/c/Users/anna/AppData/Roaming/Mozilla/Firefox/profiles.ini",
                     "[Profile0]\nName=default-release\nIsRelative=1\nPath=Profiles/x.default-release\n"},
                    {"root/mnt/c/Users/anna/AppData/Roaming/Mozilla/Firefox/Profiles/x.default-release/"
                     "places.sqlite",
                     ""},
                    {"root/mnt/c/Users/anna/AppData/Roaming/Opera Software/Opera Stable/Bookmarks", "{}"},
                    {"root/mnt/c/Users/Public/Favorites/x.url", ""},
                    {"root/mnt/d/Users/bob/Favorites/y.url", ""}}
        << ""
        << "Favorites (Windows: anna)\t<home>/root/mnt/c/Users/anna/Favorites\tFavorites\n"
           "Microsoft Edge (Windows: anna)\t<home>/root/mnt/c/Users/anna/" +
               edge +
               "Default/Bookmarks\tAnna\n"
               "Opera (Windows: anna)\t<home>/root/mnt/c/Users/anna/AppData/Roaming/Opera Software/Opera "
               "Stable/"
               "Bookmarks\tOpera Stable\n"
               "Firefox (Windows: "
               "anna)\t<home>/root/mnt/c/Users/anna/AppData/Roaming/Mozilla/Firefox/Profiles/"
               "x.default-release/places.sqlite\tdefault-release\n"
               "Favorites (Windows: bob)\t<home>/root/mnt/d/Users/bob/Favorites\tFavorites\n";
    QTest::newRow("a Windows partition mounted")
        << TFileMap{{"root/proc/self/mounts", "/dev/sda3 /media/ann/Windows\\040C ntfs3 rw 0 0\n"
                                              "/dev/sdb1 /run/media/ann/Data exfat rw 0 0\n"
                                              "srv:/home /mnt/share nfs rw 0 0\nC:\\134 /mnt/c 9p rw 0 0\n"},
                    {"root/media/ann/Windows C/Users/carl/Favorites/a.url", ""},
                    {"root/run/media/ann/Data/Users/dora/AppData/Local/Google/Chrome/User Data/Profile "
                     "1/Bookmarks",
                     "{}"},
                    {"root/mnt/share/Users/eve/Favorites/b.url", ""},
                    {"root/mnt/c/Users/fred/Favorites/c.url", ""}}
        << ""
        << "Favorites (Windows: carl)\t<home>/root/media/ann/Windows C/Users/carl/Favorites\tFavorites\n"
           "Google Chrome (Windows: "
           "dora)\t<home>/root/run/media/ann/Data/Users/dora/AppData/Local/Google/Chrome/"
           "User Data/Profile 1/Bookmarks\tProfile 1\n";
}

void TestCli::listSources()
{
    QFETCH(TFileMap, files);
    QFETCH(QString, config);
    QFETCH(QString, listed);
    const QString home =
        FDir.filePath("home-" + QString::fromLatin1(QTest::currentDataTag()).replace(' ', '-'));
    for (auto it = files.begin(); it != files.end(); ++it) {
        const QString path = home + "/" + it.key();
        if (it.value() == "<fifo>") {
            QDir().mkpath(QFileInfo(path).path());
            QCOMPARE(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (it.value().startsWith("<link ")) {
            QDir().mkpath(QFileInfo(path).path());
            QVERIFY(QFile::link(QString::fromUtf8(it.value().mid(6).chopped(1)), path));
        } else {
            WriteBytes(path, it.value());
        }
    }
    const QByteArray oldHome = qgetenv("HOME");
    const QByteArray oldConfig = qgetenv("XDG_CONFIG_HOME");
    qputenv("HOME", QFile::encodeName(home));
    // The system's folders are those the test made, whatever this machine mounts.
    qputenv("PULMEK_SYSTEM_ROOT", QFile::encodeName(home + "/root"));
    const auto root = qScopeGuard([] { qunsetenv("PULMEK_SYSTEM_ROOT"); });
    if (config.isEmpty())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(home + "/" + config));
    const TResult result = Run({"--list-sources"});
    qputenv("HOME", oldHome);
    if (oldConfig.isNull())
        qunsetenv("XDG_CONFIG_HOME");
    else
        qputenv("XDG_CONFIG_HOME", oldConfig);
    QCOMPARE(result.Code, 0);
    QCOMPARE(QString::fromUtf8(result.Out), listed.replace("<home>", home));
}

void TestCli::listsOnATerminal()
{
    // Names may hold what acts on a terminal: escape sequences, C1 controls, a right-to-left
    // override. On a terminal they are written as escapes; a script reading through a pipe gets
    // them as they are.
    const QString settings = FDir.filePath("terminal.ini");
    // The literals are broken after \xAE and \x9B, since the letter e or the digit 2 that follows
    // would otherwise be read as part of the hex escape. U+202E is E2 80 AE in UTF-8, and the
    // control character U+009B is C2 9B.
    WriteBytes(settings, "[Common]\nScheme=b\xE2\x80\xAE"
                         "evil\n[Schemes]\n0=a\x1B[31mred\n1=b\xE2\x80\xAE"
                         "evil\n2=c\xC2\x9B"
                         "2J\n");
    const QStringList args{"pulmek-cli", "--settings", settings, "--list-schemes"};
    const TCliResult piped = RunCliInProcess(args.mid(1));
    QCOMPARE(piped.Code, 0);
    // The names reach a pipe with their control characters unchanged, so that a script can hand a
    // name back to --scheme exactly as it was listed.
    QCOMPARE(piped.Out, QByteArray("  a\x1B[31mred\n* b\xE2\x80\xAE"
                                   "evil\n  c\xC2\x9B"
                                   "2J\n"));
    const TCliResult terminal = RunCliInProcess(args.mid(1), true);
    QCOMPARE(terminal.Code, 0);
    QCOMPARE(terminal.Out, QByteArray("  a\\x1b[31mred\n* b\\u202eevil\n  c\\x9b2J\n"));
}

// A Bookmarks file given by its path, in the form --list-sources prints it, works as a base. No
// browser names the profile here, so the top folder takes the name of the folder that holds the
// file, listed.
void TestCli::listedSourceAsBase()
{
    const QString bookmarks = FDir.filePath("listed/Bookmarks");
    WriteBytes(bookmarks, "{\"roots\": {\"bookmark_bar\": {\"type\": \"folder\", \"name\": \"Bar\", "
                          "\"children\": [{\"type\": \"url\", \"name\": \"N\", \"url\": \"http://n/\"}]}}}");
    const TResult page = Run({"--base", bookmarks, "--url-data", FDir.filePath("t/url"), "--folder-header",
                              FDir.filePath("t/fheader"), "--date", "2026-01-02"});
    QCOMPARE(page.Code, 0);
    // The path line reads Bar|Bar: the folders below the base count, the base itself does not.
    // There are no footer lines, as just two of the templates are given.
    QCOMPARE(page.Out, QByteArray("<h1>listed</h1>\r\n<h1>Bar</h1>\r\n<a href=\"http://n/\">N</a>\r\n"
                                  "  Bar|Bar\r\n2.1.2026\r\n"));
}

// The output may be something other than a plain file. Links, FIFOs and devices must still be what
// they were after the run, with the page in the place they lead to.
void TestCli::outputTargets()
{
    const QStringList args = TemplateArgs() + QStringList{"--base", FBase};
    // The page as standard output gives it serves as the measure for the other targets; the check
    // below it makes sure that it is not empty.
    const QByteArray page = Run(args).Out;
    QVERIFY(page.contains("http://x/"));
    // Uses lstat() and not stat(), so that a symbolic link is seen as a link and not as what it
    // points to. A name that does not exist gives 0, which equals none of the types compared.
    const auto type = [](const QString &path) {
        struct stat st;
        return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_mode & S_IFMT : 0;
    };
    const QString dir = FDir.filePath("targets");
    QDir().mkpath(dir);

    // "-" is standard output.
    QCOMPARE(Run(args + QStringList{"-o", "-"}).Out, page);

    // A link to a regular file stays a link; its target gets the page.
    WriteBytes(dir + "/real.htm", "old");
    // The target is relative and so counts from the link's own folder, not from the working folder
    // of the program, which is elsewhere.
    QCOMPARE(::symlink("real.htm", QFile::encodeName(dir + "/link.htm").constData()), 0);
    QCOMPARE(Run(args + QStringList{"-o", dir + "/link.htm"}).Code, 0);
    QCOMPARE(type(dir + "/link.htm"), mode_t(S_IFLNK));
    QCOMPARE(ReadBytes(dir + "/real.htm"), page);

    // A FIFO is written into, not replaced; with nobody reading it, that is said at once.
    const QByteArray fifo = QFile::encodeName(dir + "/fifo");
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    // No process has the FIFO open for reading. An open for writing that does not wait then fails
    // with "No such device or address"; a waiting one would hang this test, as the run is in its
    // own process.
    const TResult unread = Run(args + QStringList{"-o", dir + "/fifo"});
    QCOMPARE(unread.Code, 1);
    QVERIFY2(unread.Err.contains("Cannot create file " + QFile::encodeName(dir) +
                                 "/fifo: No such device or address"),
             unread.Err);
    // Opened without waiting, since there is no writer yet. From here on the FIFO has a reader,
    // and the page is small enough to stay in the pipe's buffer until it is read below, after the
    // run.
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    QCOMPARE(Run(args + QStringList{"-o", dir + "/fifo"}).Code, 0);
    // Ten bytes more than the page: if anything was written beyond it, read() returns a larger
    // count and the next line fails.
    QByteArray fromFifo(page.size() + 10, 0);
    QCOMPARE(::read(reader, fromFifo.data(), fromFifo.size()), page.size());
    ::close(reader);
    QCOMPARE(fromFifo.left(page.size()), page);
    QCOMPARE(type(dir + "/fifo"), mode_t(S_IFIFO));

    // Devices: private nodes of /dev/null and /dev/full, directly and through a link.
    const QByteArray null = QFile::encodeName(dir + "/null");
    const QByteArray full = QFile::encodeName(dir + "/full");
    // Making device nodes needs privileges that an ordinary user lacks, so the rest of the test is
    // skipped there. With nodes of its own, a run that wrongly replaced its target would destroy
    // these and not the system's devices.
    if (::mknod(null.constData(), S_IFCHR | 0666, makedev(1, 3)) != 0 ||
        ::mknod(full.constData(), S_IFCHR | 0666, makedev(1, 7)) != 0)
        QSKIP("device nodes cannot be made here");
    QCOMPARE(::symlink("null", QFile::encodeName(dir + "/to-null").constData()), 0);
    QCOMPARE(Run(args + QStringList{"-o", dir + "/null"}).Code, 0);
    QCOMPARE(Run(args + QStringList{"-o", dir + "/to-null"}).Code, 0);
    // The write fails, and the node must survive that as well: the types are checked after the
    // failed run too.
    const TResult onFull = Run(args + QStringList{"-o", dir + "/full"});
    QCOMPARE(onFull.Code, 1);
    QCOMPARE(onFull.Err, QByteArray("pulmek-cli: Stream write error: No space left on device\n"));
    QCOMPARE(type(dir + "/null"), mode_t(S_IFCHR));
    QCOMPARE(type(dir + "/full"), mode_t(S_IFCHR));
    QCOMPARE(type(dir + "/to-null"), mode_t(S_IFLNK));
}

// Lines are numbered, so a block that was lost, doubled or written out of order would show in the
// comparison.
void TestCli::longPageStreamed()
{
    // A page of several of the blocks it is written in: whole and in order, to a file and to
    // standard output.
    QByteArray header, expected;
    // About 205 bytes a line and 4000 lines make some 800 KB, and the template is used twice.
    for (int i = 0; i < 4000; ++i) {
        const QByteArray line = QByteArray::number(i) + ' ' + QByteArray(200, char('a' + i % 26));
        header += line + '\n';
        expected += line + "\r\n";
    }
    WriteBytes(FDir.filePath("long.tpl"), header);
    const QString out = FDir.filePath("long.htm");
    WriteBytes(out, "old");
    // The same file is header and footer, and the base has no bookmarks, so the page is this text
    // two times over with nothing between.
    const QStringList args{"--base",   FBase + "/Zeta",          "--header", FDir.filePath("long.tpl"),
                           "--footer", FDir.filePath("long.tpl")};
    QCOMPARE(Run(args + QStringList{"-o", out}).Code, 0);
    QCOMPARE(ReadBytes(out), expected + expected);
    QCOMPARE(Run(args).Out, expected + expected);
}

void TestCli::noSettings()
{
    // Independent of any settings file: empty templates unless given, no escaping.
    const QString settings = FDir.filePath("nosettings.ini");
    WriteBytes(settings, "[Common]\nScheme=S\n[S]\nEncode=1\nMemoHeader0=from the scheme\n");
    // Without templates there is nothing to write, and the page is empty although the tree has
    // bookmarks.
    QCOMPARE(Run({"--no-settings", "--base", FBase}).Out, QByteArray());
    const TResult result =
        Run({"--no-settings", "--base", FBase + "/Müll", "--folder-header", FDir.filePath("t/fheader")});
    QCOMPARE(result.Code, 0);
    QCOMPARE(result.Out, QByteArray("<h1>Müll</h1>\r\n"));
    // With no settings there is no scheme to supply a base folder, so the base has to be given,
    // and leaving it out is a usage error.
    QCOMPARE(Run({"--no-settings"}).Code, 2);
}

void TestCli::templatesOut()
{
    // A scheme's templates written out, and given back as files, make the scheme's page; a folder
    // that cannot be made is an error, and nothing else is read meanwhile.
    const QString settings = FDir.filePath("out.ini");
    WriteBytes(settings, "[Common]\nScheme=S\n[S]\nBaseDir=/no/such/folder\nMemoHeader0=\"  head \"\n"
                         "MemoHeader1=\nMemoFolderHeader0=<h1>$title1 ${title|md}</h1>\nMemoUrlData0=$url\n");
    const QString folder = FDir.filePath("templates/of/S");
    const TResult written = Run({"--settings", settings, "--templates-out", folder});
    QCOMPARE(written.Code, 0);
    QCOMPARE(ReadBytes(folder + "/header"), QByteArray("  head \n\n"));
    QCOMPARE(ReadBytes(folder + "/footer"), QByteArray());
    QCOMPARE(ReadBytes(folder + "/url-data"), QByteArray("$url\n"));
    const QStringList base{"--base", FBase, "--date", "2026-01-02"};
    const TResult fromScheme = Run(QStringList{"--settings", settings} + base);
    QStringList files{"--no-settings"};
    for (const char *name : {"header", "footer", "folder-header", "folder-footer", "url-data"})
        files << QString("--%1").arg(name) << folder + "/" + name;
    const TResult fromFiles = Run(files + base);
    QCOMPARE(fromFiles.Code, 0);
    QCOMPARE(fromFiles.Out, fromScheme.Out);
    QVERIFY(fromScheme.Out.startsWith("  head \r\n\r\n<h1>"));

    WriteBytes(FDir.filePath("templates/file"), "x");
    const TResult refused =
        Run({"--settings", settings, "--templates-out", FDir.filePath("templates/file/in")});
    QCOMPARE(refused.Code, 1);
    QVERIFY2(refused.Err.contains("templates/file/in"), refused.Err.constData());
}

void TestCli::fieldNamesAlmostRight()
{
    // A name that is almost a field's is said once, naming the field meant; the page is made as
    // the template is written.
    WriteBytes(FDir.filePath("t/near"), "${Title}|${ url }|${title}|${a.b}\n");
    const TResult result = Run({"--base", FBase + "/Müll", "--url-data", FDir.filePath("t/near")});
    QCOMPARE(result.Code, 0);
    QCOMPARE(result.Err,
             QByteArray("pulmek-cli: warning: ${Title} (Url Data, line 1) is no field; ${title} is "
                        "meant?\npulmek-cli: warning: ${ url } (Url Data, line 1) is no field; "
                        "${url} is meant?\n"));
    QVERIFY(result.Out.startsWith("${Title}|${ url }|"));
}

void TestCli::byteOrderMark_data()
{
    QTest::addColumn<QByteArray>("scheme"); // the scheme's settings beside its template
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<bool>("mark");
    QTest::newRow("none by default") << QByteArray() << QStringList() << false;
    QTest::newRow("the scheme's") << QByteArray("BOM=1\n") << QStringList() << true;
    QTest::newRow("--bom") << QByteArray() << QStringList{"--bom"} << true;
    QTest::newRow("--no-bom over the scheme's") << QByteArray("BOM=1\n") << QStringList{"--no-bom"} << false;
}

void TestCli::byteOrderMark()
{
    QFETCH(QByteArray, scheme);
    QFETCH(QStringList, args);
    QFETCH(bool, mark);
    const QString settings = FDir.filePath("bom.ini");
    WriteBytes(settings, "[Common]\nScheme=S\n[S]\n" + scheme + "MemoHeader0=Folder,Title\n");
    const TResult result = Run(QStringList{"--settings", settings, "--base", FBase} + args);
    QCOMPARE(result.Code, 0);
    QCOMPARE(result.Out, (mark ? QByteArray("\xEF\xBB\xBF") : QByteArray()) + "Folder,Title\r\n");
}

void TestCli::baseByItsBytes()
{
    // A base folder whose own name is not valid UTF-8, given as bytes on the command line.
    const QByteArray native = QFile::encodeName(FDir.path()) + "/Fav\xFC";
    // The name ends in the single byte FC, which is ü in Latin-1 but no valid UTF-8. It is made
    // with the system call, since a QString could not carry the byte.
    QCOMPARE(::mkdir(native.constData(), 0700), 0);
    const int fd = ::open((native + "/x.url").constData(), O_WRONLY | O_CREAT, 0600);
    QVERIFY(fd >= 0);
    // 19 bytes for the section line and 18 for the URL line make the 37 given here; a changed text
    // needs a changed number.
    QCOMPARE(::write(fd, "[InternetShortcut]\nURL=http://bytes/\n", 37), 37);
    ::close(fd);
    QProcess process;
    // The arguments of a QProcess are text and could not hold the byte either. The shell makes it
    // from printf's octal \374, which is FC, and passes it on as it is.
    process.start("/bin/sh",
                  {"-c", "exec \"$0\" --no-settings --base \"$1/$(printf 'Fav\\374')\" --url-data \"$2\"",
                   PULMEK_CLI, FDir.path(), FDir.filePath("t/url")});
    QVERIFY(process.waitForFinished(60000));
    QCOMPARE(process.exitCode(), 0);
    QVERIFY2(process.readAllStandardOutput().startsWith("<a href=\"http://bytes/\">x</a>\r\n"),
             process.readAllStandardError());
}

void TestCli::procSelfEnds()
{
    // Pseudo-files that never end, links to "/" and to the working folder: the run simply ends.
    const QByteArray work = QFile::encodeName(FDir.filePath("Fav/Zeta"));
    // The setup makes this a process of its own, so /proc/self is the program's and not the
    // test's. Its working folder is set to the empty Zeta, which keeps /proc/self/cwd from leading
    // into a large tree.
    const TResult result = Run({"--base", "/proc/self", "--folder-header", FDir.filePath("t/fheader")},
                               [work] { (void)::chdir(work.constData()); });
    // Descriptors the program itself has closed since the listing are named as not read (3).
    QVERIFY2(result.Code == 0 || result.Code == 3, result.Err);
    // fdinfo is a folder below /proc/self; its heading shows that the walk went into the tree and
    // did not just end early.
    QVERIFY(result.Out.contains("<h1>fdinfo</h1>"));
}

// The test opens a pseudo-terminal and gives the program its terminal side as standard error; what
// the program shows there is then read from the master side.
void TestCli::summaryOnTerminal()
{
    // Standard error on a terminal: a summary line at the end.
    const int master = ::posix_openpt(O_RDWR | O_NOCTTY);
    QVERIFY(master >= 0);
    QVERIFY(::grantpt(master) == 0 && ::unlockpt(master) == 0);
    // O_NOCTTY keeps the pseudo-terminal from becoming the controlling terminal of the test
    // process, which could otherwise be sent a hangup signal when it is closed.
    const int terminal = ::open(::ptsname(master), O_RDWR | O_NOCTTY);
    QVERIFY(terminal >= 0);
    const QString out = FDir.filePath("summary.htm");
    // A shortcut without a URL line is the fourth bookmark and the one counted as having no URL.
    // The three folders are Fav, Müll and Zeta, so the base is counted as well.
    WriteBytes(FBase + "/Zeta/nourl.url", "[InternetShortcut]\n");
    const TResult result =
        Run(TemplateArgs() + QStringList{"--base", FBase, "-o", out}, [terminal] { ::dup2(terminal, 2); });
    ::close(terminal);
    // Taken away before the first check, which might leave the function: other tests count on Zeta
    // being empty.
    QFile::remove(FBase + "/Zeta/nourl.url");
    // A bookmark without a URL was read in full, so it is no part left unread and the code stays
    // 0, not 3.
    QCOMPARE(result.Code, 0);
    QByteArray shown(4096, 0);
    const ssize_t n = ::read(master, shown.data(), shown.size());
    ::close(master);
    QVERIFY(n > 0);
    shown.truncate(n);
    QVERIFY2(shown.contains(("3 folders, 4 bookmarks, 1 without a URL; page written to " + out).toUtf8()),
             shown);
}

void TestCli::partsNotRead()
{
    // What cannot be read is named on standard error; the page is written without it; exit 3.
    const QString base = FDir.filePath("Parts");
    WriteBytes(base + "/a.url", Shortcut("http://a/"));
    // A link whose target does not exist: the folder lists the name, but the file cannot be
    // opened.
    QCOMPARE(::symlink("nowhere", QFile::encodeName(base + "/gone.url").constData()), 0);
    const QString page = FDir.filePath("parts.htm");
    const TResult result = Run({"--base", base, "--url-data", FDir.filePath("t/url"), "-o", page});
    QCOMPARE(result.Code, 3);
    QCOMPARE(result.Err,
             ("pulmek-cli: cannot read " + base + "/gone.url: No such file or directory\n").toUtf8());
    QVERIFY(ReadBytes(page).contains("http://a/"));
    // The bookmark that could not be read still has its line on the page, with the title taken
    // from the file name; what is missing is its address.
    QVERIFY(ReadBytes(page).contains("\">gone</a>"));
}

void TestCli::checkLinks()
{
    // Checked links fill the fields; nothing of the check reaches standard error where it is no
    // terminal (no progress line), a password least of all; what was found is in the user's
    // cache folder.
    THttpTestServer server;
    QTemporaryDir cache;
    const QString bookmarks = FDir.filePath("links.html");
    const QString refused = QStringLiteral("http://user:secret@127.0.0.1:%1/x").arg([] {
        QTcpServer closed;
        closed.listen(QHostAddress::LocalHost);
        return closed.serverPort();
    }());
    WriteBytes(bookmarks, "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"" +
                              server.Url("/ok").toUtf8() + "\">a</A>\n<DT><A HREF=\"" +
                              server.Url("/gone").toUtf8() + "\">b</A>\n<DT><A HREF=\"" + refused.toUtf8() +
                              "\">c</A>\n</DL><p>\n");
    WriteBytes(FDir.filePath("t/status"), "$title0 ${status} ${status_code}\n");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CACHE_HOME", cache.path());
    process.setProcessEnvironment(env);
    const QStringList args{"--no-settings",           "--base",        bookmarks,      "--url-data",
                           FDir.filePath("t/status"), "--check-links", "--dead-links", "drop"};
    process.start(PULMEK_CLI, args);
    QVERIFY(process.waitForFinished(30000));
    const QByteArray err = process.readAllStandardError();
    QCOMPARE(process.exitCode(), 0);
    QCOMPARE(process.readAllStandardOutput(), QByteArray("a ok 200\r\n"));
    QVERIFY2(!err.contains('\r') && !err.contains("secret"), err.constData());
    QVERIFY(QFile::exists(cache.filePath("pulmek/links.sqlite")));
    // The second run asks nothing: the cache knows every link.
    const size_t asked = server.Requests().size();
    process.start(PULMEK_CLI, args);
    QVERIFY(process.waitForFinished(30000));
    QCOMPARE(process.readAllStandardOutput(), QByteArray("a ok 200\r\n"));
    QCOMPARE(server.Requests().size(), asked);
}

void TestCli::watchChecksOnlyNewLinks()
{
    // With --watch, a page made again asks only the links the cache does not know, --recheck or
    // not.
    THttpTestServer server;
    QTemporaryDir cache;
    const QString dir = FDir.filePath("watch-links");
    QDir().mkpath(dir);
    const QString bookmarks = dir + "/bookmarks.html";
    const auto writeBookmarks = [&](const QStringList &paths) {
        QByteArray links;
        for (const QString &path : paths)
            links += "<DT><A HREF=\"" + server.Url(path).toUtf8() + "\">" + path.toUtf8() + "</A>\n";
        WriteBytes(bookmarks + ".new",
                   "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n" + links + "</DL><p>\n");
        QVERIFY(::rename(QFile::encodeName(bookmarks + ".new"), QFile::encodeName(bookmarks)) == 0);
    };
    writeBookmarks({"/ok", "/gone"});
    WriteBytes(dir + "/url.tpl", "$title0 ${status}");
    const QString page = dir + "/page.txt";
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CACHE_HOME", cache.path());
    process.setProcessEnvironment(env);
    process.start(PULMEK_CLI, {"--no-settings", "--base", bookmarks, "--url-data", dir + "/url.tpl",
                               "--line-break", "lf", "--check-links", "--recheck", "-o", page, "--watch"});
    QVERIFY(process.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(ReadBytes(page), QByteArray("/ok ok\n/gone gone\n"), 20000);
    QCOMPARE(server.Requests().size(), size_t(2));
    writeBookmarks({"/ok", "/gone", "/error"});
    QTRY_COMPARE_WITH_TIMEOUT(ReadBytes(page), QByteArray("/ok ok\n/gone gone\n/error error\n"), 20000);
    // HEAD, then GET of the error: only the new link was asked.
    QCOMPARE(server.Requests().size(), size_t(4));
    QCOMPARE(server.Requests().back().Path, QByteArray("/error"));
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(10000));
    QCOMPARE(process.exitCode(), 0);
}

void TestCli::signalDuringLinkCheck()
{
    // A signal while links are checked ends the check at once: no page is written, and what was
    // found by then is kept for the next run.
    THttpTestServer server;
    QTemporaryDir cache;
    const QString bookmarks = FDir.filePath("hanging-links.html");
    WriteBytes(bookmarks, "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"" +
                              server.Url("/ok").toUtf8() + "\">a</A>\n<DT><A HREF=\"" +
                              server.Url("/hang").toUtf8() + "\">b</A>\n</DL><p>\n");
    const QString page = FDir.filePath("checked.htm");
    WriteBytes(page, "old");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("XDG_CACHE_HOME", cache.path());
    process.setProcessEnvironment(env);
    process.start(PULMEK_CLI, {"--no-settings", "--base", bookmarks, "--check-links", "-o", page});
    QVERIFY(process.waitForStarted());
    QTRY_VERIFY_WITH_TIMEOUT(server.Requests().size() == 2, 10000);
    QThread::msleep(200); // the answer of /ok taken
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(5000));
    QCOMPARE(process.exitCode(), 128 + SIGTERM);
    QCOMPARE(ReadBytes(page), QByteArray("old"));
    sqlite3 *db = nullptr;
    QCOMPARE(sqlite3_open(cache.filePath("pulmek/links.sqlite").toUtf8().constData(), &db), SQLITE_OK);
    sqlite3_stmt *statement = nullptr;
    sqlite3_prepare_v2(db, "SELECT url FROM links", -1, &statement, nullptr);
    QStringList kept;
    while (sqlite3_step(statement) == SQLITE_ROW)
        kept << QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    sqlite3_finalize(statement);
    sqlite3_close(db);
    QCOMPARE(kept, QStringList{server.Url("/ok")});
}

// The three signals that commonly end a program from outside. signalLeavesNoCopy() expects the
// same clean end for each, with a code that tells which one it was.
void TestCli::signalLeavesNoCopy_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGINT") << SIGINT;
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGHUP") << SIGHUP; // a closed terminal
}

void TestCli::signalLeavesNoCopy()
{
    // A signal while a browser's database is copied or read ends the run: no copy of the user's
    // database stays behind, and the page is not written.
    QFETCH(int, signal);
    const QString places = FDir.filePath("big/places.sqlite");
    // The database is large, so the first row makes it and the others use it again; the runs only
    // read from it.
    if (!QFile::exists(places)) {
        QDir().mkpath(FDir.filePath("big"));
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "big");
        db.setDatabaseName(places);
        QVERIFY(db.open());
        QSqlQuery q(db);
        for (const QString &statement : testutil::FirefoxPlacesSchema())
            QVERIFY2(q.exec(statement), qPrintable(statement));
        QVERIFY(q.exec("CREATE TABLE history (b BLOB)")); // what makes a real database large
        // zeroblob() makes 200 MiB without building the value in this process. Copying that much
        // takes long enough for the signal to arrive while the copy is under way.
        QVERIFY(q.exec("INSERT INTO history VALUES (zeroblob(200 * 1024 * 1024))"));
        db.close();
        db = QSqlDatabase();
        QSqlDatabase::removeDatabase("big");
    }
    // The program's temporary files go to a folder of this row's own, where the start of the copy
    // can be seen and anything left behind shows at the end.
    QTemporaryDir temp;
    const QString page = FDir.filePath("signalled.htm");
    WriteBytes(page, "old");
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("TMPDIR", temp.path());
    process.setProcessEnvironment(env);
    process.start(PULMEK_CLI, {"--no-settings", "--base", places, "-o", page});
    QVERIFY(process.waitForStarted());
    // As soon as the copy is there, while it is being written.
    const QDir tempDir(temp.path());
    // Looks every 200 microseconds for the first entry in the temporary folder. The loop also ends
    // when the program does, so a run that makes no copy cannot keep it going.
    while (process.state() == QProcess::Running &&
           tempDir.entryList(QDir::NoDotAndDotDot | QDir::AllEntries).isEmpty())
        QThread::usleep(200);
    // If the run was over before the signal, the rest would prove nothing, so that is a failure
    // with a message of its own.
    QVERIFY2(process.state() == QProcess::Running, "the run ended before it could be signalled");
    ::kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(60000));
    // The program must catch the signal, clean up and leave by itself. Its code follows the
    // shell's custom of 128 plus the signal's number: 130 for SIGINT, 143 for SIGTERM, 129 for
    // SIGHUP.
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 128 + signal);
    QCOMPARE(tempDir.entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList());
    QCOMPARE(ReadBytes(page), QByteArray("old"));
}

void TestCli::theBaseOfThePage_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("page");
    // ${base} names the folder the page is made of: the base of its one source, or of the sources
    // merged, and none where several sources each have a base of their own; |notbase leaves it out.
    QTest::newRow("one source") << QStringList{"--base", "<a>"} << QByteArray("[true] \n[] s\nx\n");
    QTest::newRow("two sources") << QStringList{"--base", "<a>", "--base", "<b>"}
                                 << QByteArray("[] a\n[] s\nx\n[] b\n[] s\ny\n");
    QTest::newRow("two sources merged")
        << QStringList{"--base", "<a>", "--base", "<b>", "--merge"} << QByteArray("[true] \n[] s\nx\ny\n");
}

void TestCli::theBaseOfThePage()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, page);
    const QString a = FDir.filePath("base/a.html"), b = FDir.filePath("base/b.html");
    WriteBytes(a, "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<H1>a</H1>\n<DL><p>\n<DT><H3>s</H3>\n<DL><p>\n"
                  "<DT><A HREF=\"http://x/\">x</A>\n</DL><p>\n</DL><p>\n");
    WriteBytes(b, "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<H1>b</H1>\n<DL><p>\n<DT><H3>s</H3>\n<DL><p>\n"
                  "<DT><A HREF=\"http://y/\">y</A>\n</DL><p>\n</DL><p>\n");
    WriteBytes(FDir.filePath("base/fh"), "[${base}] ${title|notbase}\n");
    WriteBytes(FDir.filePath("base/ud"), "${title}\n");
    args.replaceInStrings("<a>", a).replaceInStrings("<b>", b);
    const TResult result = Run(args + QStringList{"--folder-header", FDir.filePath("base/fh"), "--url-data",
                                                  FDir.filePath("base/ud"), "--line-break", "lf"});
    QCOMPARE(result.Code, 0);
    QCOMPARE(result.Out, page);
}

void TestCli::severalSources()
{
    // A scheme's further sources, replaced by --base given more than once; an icon store that
    // cannot be read is said once on standard error and is no failure.
    const QString chromium = FDir.filePath("several/Default/Bookmarks");
    // No Favicons database is put beside this file, so a run that wants icons from it has
    // something to report.
    WriteBytes(chromium, R"({"roots": {"bookmark_bar": {"type": "folder", "name": "Bar", "children": [
        {"type": "url", "name": "c1", "url": "http://c1/"}, {"type": "url", "name": "c2", "url": "http://c2/"}]}}})");
    const QString netscape = FDir.filePath("several/exported.html");
    WriteBytes(netscape,
               "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"http://n/\">n</A>\n</DL><p>\n");
    const QString settings = FDir.filePath("several/pulmek.ini");
    // BaseDir2 names the second source. The bookmark template asks for $icon, which is what makes
    // the run look for icon stores at all.
    WriteBytes(settings, ("[Common]\nScheme=S\n[S]\nBaseDir=" + FBase + "\nBaseDir2=" + netscape +
                          "\nMemoFolderHeader0=FH $level $title0\nMemoUrlData0=$title0|$icon\n")
                             .toUtf8());
    const TResult fromScheme = Run({"--settings", settings, "--line-break", "lf"});
    QCOMPARE(fromScheme.Code, 0);
    // Each source begins again at level 1 with its own top folder, and they follow in the order of
    // BaseDir and BaseDir2. $icon is empty throughout, so lines end in the bar.
    QCOMPARE(fromScheme.Out,
             QByteArray("FH 1 Fav\nA <1>|\nb|\nFH 2 Müll\nx|\nFH 2 Zeta\nFH 1 Bookmarks\nn|\n"));
    QCOMPARE(fromScheme.Err, QByteArray());

    const TResult given =
        Run({"--settings", settings, "--line-break", "lf", "--base", chromium, "--base", netscape});
    QCOMPARE(given.Code, 0);
    // Neither Fav nor any other folder of the scheme is left: the sources on the command line
    // replace the scheme's, they are not added to them. The templates still come from the scheme.
    QCOMPARE(given.Out, QByteArray("FH 1 Default\nFH 2 Bar\nc1|\nc2|\nFH 1 Bookmarks\nn|\n"));
    // Two bookmarks of that source have no icon, yet the store is reported a single time.
    QCOMPARE(given.Err.count("icons could not be read"), 1);
    QVERIFY2(given.Err.startsWith("pulmek-cli: icons could not be read from " +
                                  QFile::encodeName(FDir.filePath("several/Default/Favicons")) + ": "),
             given.Err);

    // One that cannot be read fails the run before anything is written.
    const TResult failed =
        Run({"--settings", settings, "--base", netscape, "--base", FDir.filePath("several/none")});
    // The first source is fine and could have given its steps; nothing may be written all the
    // same, because sources are opened before the page begins.
    QCOMPARE(failed.Code, 1);
    QCOMPARE(failed.Out, QByteArray());
    QVERIFY2(failed.Err.contains("cannot be read"), failed.Err);
}

// Ending --watch by a signal is the normal way out and gives code 0, unlike a signal during a
// single run, which gives 128 plus its number.
void TestCli::watch_data()
{
    QTest::addColumn<int>("signal");
    QTest::newRow("SIGTERM") << SIGTERM;
    QTest::newRow("SIGINT") << SIGINT;
}

// One program runs through the whole test while its three sources are changed in turn. After each
// change the test waits until the page has the expected text before it makes the next, so the
// steps cannot overtake one another.
void TestCli::watch()
{
    QFETCH(int, signal);
    // A page kept current from a folder tree, a Netscape file replaced as a browser replaces it,
    // and a Firefox database whose log a browser writes; a run that fails keeps the last page.
    const QString dir = FDir.filePath(QString("watch-%1").arg(signal));
    const QString tree = dir + "/Fav";
    WriteBytes(tree + "/a.url", Shortcut("http://a/"));
    QDir().mkpath(tree + "/Sub");
    const QString netscape = dir + "/exported.html";
    const auto writeNetscape = [&](const QByteArray &links) {
        // A new file moved over the old one, as browsers save.
        WriteBytes(netscape + ".new",
                   "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n" + links + "</DL><p>\n");
        QVERIFY(::rename(QFile::encodeName(netscape + ".new"), QFile::encodeName(netscape)) == 0);
    };
    writeNetscape("<DT><A HREF=\"http://n/\">n</A>\n");
    const QString places = dir + "/places.sqlite";
    QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", places);
    db.setDatabaseName(places);
    QVERIFY(db.open());
    QSqlQuery q(db);
    // In WAL mode with automatic checkpoints off, new rows stay in places.sqlite-wal and the main
    // file does not change. The test also keeps its connection open, as closing the last one would
    // move the log's content into the main file. A program that watched just the database file
    // would miss the change.
    for (const QString &statement :
         QStringList{"PRAGMA journal_mode = WAL", "PRAGMA wal_autocheckpoint = 0"} +
             testutil::FirefoxPlacesSchema() +
             QStringList{"INSERT INTO moz_places (id, url) VALUES (100, 'http://f/')",
                         "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) VALUES "
                         "(100, 1, 100, "
                         "2, 0, 'f', 'g100')"})
        QVERIFY2(q.exec(statement), qPrintable(statement));
    const QString url = dir + "/url.tpl";
    WriteBytes(url, "$title0");
    const QString page = dir + "/out/page.txt";
    // The page gets a folder to itself, so that the listing at the end can show whether anything
    // but the page was left in it.
    QDir().mkpath(dir + "/out");

    QProcess process;
    process.start(PULMEK_CLI, {"--no-settings", "--base", tree, "--base", netscape, "--base", places,
                               "--url-data", url, "--line-break", "lf", "-o", page, "--watch"});
    QVERIFY(process.waitForStarted());
    // Within a generous bound: the program gathers changes for a second before it writes.
    const auto pageBecomes = [&](const QByteArray &expected) {
        // Reads the page again and again for up to 20 seconds and goes on as soon as it fits.
        // Between reads Qt's events are handled. On a failure the macro leaves this lambda, not
        // the whole test.
        QTRY_COMPARE_WITH_TIMEOUT(ReadBytes(page), expected, 20000);
    };
    // One title a line, in the order of the sources on the command line: the folder tree, the
    // Netscape file, the database.
    pageBecomes("a\nn\nf\n");
    // Sub was there but empty when the program started; a file that appears in a subfolder must be
    // noticed too.
    WriteBytes(tree + "/Sub/b.url", Shortcut("http://b/"));
    pageBecomes("a\nb\nn\nf\n");
    WriteBytes(tree + "/a.url", Shortcut("http://a2/")); // changed in place
    writeNetscape("<DT><A HREF=\"http://n/\">n</A>\n<DT><A HREF=\"http://m/\">m</A>\n");
    pageBecomes("a\nb\nn\nm\nf\n");
    QVERIFY(q.exec("INSERT INTO moz_places (id, url) VALUES (101, 'http://g/')"));
    QVERIFY(q.exec(
        "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) VALUES (101, 1, 101, 2, "
        "1, 'g', 'g101')"));
    // Confirms that the new rows are in the log, which is the case this step is about.
    QVERIFY(QFile::exists(places + "-wal"));
    pageBecomes("a\nb\nn\nm\nf\ng\n");
    // A file caught half written: the run fails, the page stays, and the next change is made.
    WriteBytes(netscape, "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"http://x/\">x</A>\n");
    QByteArray err;
    // Each call of readAllStandardError() takes away what has arrived so far, so the pieces are
    // gathered in err; the message may come in more than one.
    QTRY_VERIFY_WITH_TIMEOUT((err += process.readAllStandardError()).contains("the last page stays"), 20000);
    QVERIFY2(err.contains("exported.html cannot be read"), err);
    QCOMPARE(ReadBytes(page), QByteArray("a\nb\nn\nm\nf\ng\n"));
    // A complete file again. The page follows without a restart, which shows that the failed run
    // did not end the watching; n and m are gone as the new file holds just x.
    writeNetscape("<DT><A HREF=\"http://x/\">x</A>\n");
    pageBecomes("a\nb\nx\nf\ng\n");

    ::kill(pid_t(process.processId()), signal);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitStatus(), QProcess::NormalExit);
    QCOMPARE(process.exitCode(), 0);
    // The page is the single entry left: no unfinished copy survived the runs or the signal.
    QCOMPARE(QDir(dir + "/out").entryList(QDir::NoDotAndDotDot | QDir::AllEntries), QStringList{"page.txt"});
    q.finish();
    db.close();
    db = QSqlDatabase();
    QSqlDatabase::removeDatabase(places);
}

void TestCli::watchNamesNotUtf8()
{
    // Folders whose names are no valid UTF-8 are watched by their bytes, each on its own (the two
    // names differ only in their invalid byte).
    const QByteArray tree = QFile::encodeName(FDir.filePath("watch-names"));
    QVERIFY(::mkdir(tree.constData(), 0700) == 0);
    // Writes a shortcut with system calls that take the path as bytes. QFile would need the name
    // as a QString, in which the invalid byte could not be kept.
    const auto write = [](const QByteArray &path, const QByteArray &url) {
        const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        const QByteArray bytes = Shortcut(url);
        QVERIFY(fd >= 0 && ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size());
        ::close(fd);
    };
    // Index 2 is the byte after "/x", the one in which the two names differ; it decides which
    // address goes into the file, so the page tells the folders apart.
    for (const char *folder : {"/x\xFE", "/x\xFF"}) {
        QVERIFY(::mkdir(tree + folder, 0700) == 0);
        write(tree + folder + "/a.url", QByteArray("http://") + (folder[2] == '\xFE' ? "fe" : "ff") + "/");
    }
    const QString url = FDir.filePath("watch-names.tpl");
    WriteBytes(url, "$url");
    const QString page = FDir.filePath("watch-names.txt");
    QProcess process;
    // The names in the order of their bytes.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The test's own locale is en_US, which says nothing useful about invalid bytes; in the C
    // locale FE comes before FF, which fixes the order of the two lines.
    env.insert("LC_ALL", "C");
    process.setProcessEnvironment(env);
    process.start(PULMEK_CLI, {"--no-settings", "--base", QFile::decodeName(tree), "--url-data", url,
                               "--line-break", "lf", "-o", page, "--watch"});
    QVERIFY(process.waitForStarted());
    QTRY_COMPARE_WITH_TIMEOUT(ReadBytes(page), QByteArray("http://fe/\nhttp://ff/\n"), 20000);
    // Changed one after the other, with the page checked in between. If both names had been turned
    // into the same replacement text, one of the two changes would go unnoticed or be looked for
    // in the wrong folder.
    write(tree + "/x\xFE/a.url", "http://fe2/");
    QTRY_COMPARE_WITH_TIMEOUT(ReadBytes(page), QByteArray("http://fe2/\nhttp://ff/\n"), 20000);
    write(tree + "/x\xFF/a.url", "http://ff2/");
    QTRY_COMPARE_WITH_TIMEOUT(ReadBytes(page), QByteArray("http://fe2/\nhttp://ff2/\n"), 20000);
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray err = process.readAllStandardError();
    // This message would mean that the program had fallen back to looking at intervals; the page
    // would be right then too, so it has to be ruled out by itself.
    QVERIFY2(!err.contains("looking for changes every"), err);
    // Removed by their bytes: the temporary folder cannot name them as text.
    for (const char *folder : {"/x\xFE", "/x\xFF"}) {
        QVERIFY(::unlink(tree + folder + "/a.url") == 0);
        QVERIFY(::rmdir(tree + folder) == 0);
    }
}

// A database made from a schema file of tests/data and statements of the test's own.
static void MakeDatabase(const QString &path, const QString &schema, const QStringList &statements)
{
    {
        // The braces around this part end the connection and its query before removeDatabase() is
        // called below, which needs the connection to be out of use. The name "made" can then be
        // taken again by the next call.
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "made");
        db.setDatabaseName(path);
        QVERIFY(db.open());
        QSqlQuery q(db);
        // With an empty schema name just the statements are run, which is how a database made
        // earlier is changed. Otherwise the tables are created first, from the schema file.
        const QStringList all =
            (schema.isEmpty()
                 ? QStringList()
                 : testutil::SqlStatements(QString::fromUtf8(ReadBytes(PULMEK_TEST_DATA "/" + schema)))) +
            statements;
        for (const QString &statement : all)
            QVERIFY2(q.exec(statement), qPrintable(statement + ": " + q.lastError().text()));
    }
    QSqlDatabase::removeDatabase("made");
}

// A one-pixel PNG, as browsers keep small icons.
static const QByteArray OnePixelPng = QByteArray::fromHex(
    "89504e470d0a1a0a0000000d49484452000000010000000108060000001f15c4890000000d49444154789c63f8cfc0f01f"
    "00050001ff89993d1d0000000049454e44ae426082");

void TestCli::watchInputs_data()
{
    // Each kind of source as --watch keeps its page current, a change of each thing it reads, and
    // what the page becomes: "" for a bookmark without an icon, "icon" for one with.
    QTest::addColumn<QString>("kind");
    // The page at the start and after the change. Lines are title|icon for most rows; for the
    // moved subfolder, folder headers and footers are shown as FH and FF lines too.
    QTest::addColumn<QByteArray>("before");
    QTest::addColumn<QByteArray>("after");
    QTest::newRow("a folder tree, a shortcut changed in place")
        << "tree" << QByteArray("a|\n") << QByteArray("a2|\n");
    QTest::newRow("an XBEL file written in place") << "xbel" << QByteArray("x|\n") << QByteArray("y|\n");
    // The icon store maps only the address of c, so after the file is replaced the bookmark d has
    // none.
    QTest::newRow("a Chromium file replaced") << "chromium" << QByteArray("c|icon\n") << QByteArray("d|\n");
    // The bookmarks file stays as it is and the icon's entry is deleted from the store: the store
    // has to be watched as an input of its own.
    QTest::newRow("an icon gone from Chromium's store")
        << "chromium icon" << QByteArray("c|icon\n") << QByteArray("c|\n");
    QTest::newRow("Firefox's log written")
        << "firefox" << QByteArray("f|icon\n") << QByteArray("f|icon\ng|\n");
    QTest::newRow("an icon gone from Firefox's store")
        << "firefox icon" << QByteArray("f|icon\n") << QByteArray("f|\n");
    // A base given relative to the working folder, gone for a moment and made again.
    QTest::newRow("a relative base made again") << "relative" << QByteArray("r|\n") << QByteArray("r2|\n");
    // A folder base removed and made again: no word of the system's limits.
    QTest::newRow("a folder base made again") << "folder again" << QByteArray("a|\n") << QByteArray("z|\n");
    // A link as the base, given another target.
    QTest::newRow("a link given another target") << "link" << QByteArray("l1|\n") << QByteArray("l2|\n");
    // A subfolder moved away and made again: what comes into the new one is seen (a watch would
    // follow the one moved away).
    QTest::newRow("a subfolder moved away and made again")
        << "moved" << QByteArray("FH Fav\nFH sub\ns|\nFF sub\nFF Fav\n")
        << QByteArray("FH Fav\nFH sub\nn|\nFF sub\nFF Fav\n");
    // A page whose name begins the source's: the source's changes are no page's own.
    QTest::newRow("a page named as the start of its source's name")
        << "page prefix" << QByteArray("p1|\n") << QByteArray("p2|\n");
    // A source written again every 0.4 s: its page comes all the same, at most 10 s after the first
    // change.
    QTest::newRow("a source that never rests") << "busy" << QByteArray("x|\n") << QByteArray("y|\n");
}

// Each kind sets up its source and stores in change what is to happen later. The common part at
// the end starts --watch, waits for the first page, calls change and waits for the second.
void TestCli::watchInputs()
{
    QFETCH(QString, kind);
    QFETCH(QByteArray, before);
    QFETCH(QByteArray, after);
    const QString dir = FDir.filePath("watch-inputs-" + kind).replace(' ', '-');
    QDir().mkpath(dir);
    // Saves as a browser does, with a finished file moved over the old one. The path then belongs
    // to a new file, and a watch on the old one would see nothing of later changes.
    const auto netscape = [](const QString &path, const QByteArray &title) {
        WriteBytes(path + ".new", "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"http://" +
                                      title + "/\">" + title + "</A>\n</DL><p>\n");
        QVERIFY(::rename(QFile::encodeName(path + ".new"), QFile::encodeName(path)) == 0);
    };
    QString base;
    QString workingFolder = dir;
    // Not const, because one kind puts the page beside its source. Lambdas that read the page take
    // this variable by reference.
    QString page = dir + "/out/page.txt";
    // Called once the page shows the starting state. Most of the lambdas copy what they use, so
    // they do not depend on locals of their branch.
    std::function<void()> change;
    QTimer busy;
    if (kind == "moved") {
        base = dir + "/Fav";
        WriteBytes(base + "/sub/s.url", Shortcut("http://s/"));
        change = [=, &page] {
            QVERIFY(::rename(QFile::encodeName(base + "/sub"), QFile::encodeName(dir + "/old")) == 0);
            QVERIFY(QDir().mkpath(base + "/sub"));
            // Waits until the new, empty subfolder is on the page before a file is put into it.
            // Without this the move and the new file could fall into one update, and it would not
            // show whether the new folder is watched.
            QTRY_COMPARE_WITH_TIMEOUT(ReadBytes(page), QByteArray("FH Fav\nFH sub\nFF sub\nFF Fav\n"), 20000);
            WriteBytes(base + "/sub/n.url", Shortcut("http://n/"));
        };
    } else if (kind == "page prefix") {
        base = dir + "/bookmarks.html";
        // bookmarks.htm is the start of bookmarks.html. If changes were told apart by how a name
        // begins, those of the source would be taken for the page's own and ignored.
        page = dir + "/bookmarks.htm";
        netscape(base, "p1");
        change = [=] { netscape(base, "p2"); };
    } else if (kind == "busy") {
        base = dir + "/bookmarks.xbel";
        const auto xbel = [](const QByteArray &title) {
            return "<?xml version=\"1.0\"?>\n<xbel><bookmark href=\"http://" + title + "/\"><title>" + title +
                   "</title></bookmark></xbel>\n";
        };
        WriteBytes(base, xbel("x"));
        // The timer needs Qt's event loop, which the waiting macro further down keeps going; so
        // the file is written again and again while the test waits for the page.
        QObject::connect(&busy, &QTimer::timeout, [=] { WriteBytes(base, xbel("y")); });
        change = [&busy] { busy.start(400); };
    } else if (kind == "tree" || kind == "folder again") {
        base = dir + "/Fav";
        WriteBytes(base + "/a.url", Shortcut("http://a/"));
        change = [=] {
            if (kind == "tree") {
                WriteBytes(base + "/a.url", Shortcut("http://a2/"));
                // The template shows titles, and a title comes from the file's name, so the
                // changed address alone would not be seen on the page; the new name makes it
                // visible.
                QFile::rename(base + "/a.url", base + "/a2.url");
            } else {
                QDir(base).removeRecursively();
                // A pause between removal and return, so that the program can notice the base
                // missing before it is there again. WriteBytes() makes the folder along with the
                // file.
                QThread::msleep(300);
                WriteBytes(base + "/z.url", Shortcut("http://z/"));
            }
        };
    } else if (kind == "xbel") {
        base = dir + "/bookmarks.xbel";
        const auto xbel = [](const QByteArray &title) {
            return "<?xml version=\"1.0\"?>\n<xbel><bookmark href=\"http://" + title + "/\"><title>" + title +
                   "</title></bookmark></xbel>\n";
        };
        WriteBytes(base, xbel("x"));
        change = [=] { WriteBytes(base, xbel("y")); };
    } else if (kind.startsWith("chromium")) {
        base = dir + "/Default/Bookmarks";
        const auto bookmarks = [](const QByteArray &title) {
            return R"({"roots": {"bookmark_bar": {"type": "folder", "name": "Bar", "children": [{"type": "url", "name": ")" +
                   title + R"(", "url": "http://)" + title + R"(/"}]}}})";
        };
        WriteBytes(base, bookmarks("c"));
        // One icon, mapped to the address of c. The file is named Favicons and lies beside
        // Bookmarks, where the browser keeps it.
        MakeDatabase(
            dir + "/Default/Favicons", "chromium-favicons.sql",
            {"INSERT INTO favicons (id, url) VALUES (1, 'http://c/favicon.ico')",
             "INSERT INTO icon_mapping (page_url, icon_id) VALUES ('http://c/', 1)",
             QString("INSERT INTO favicon_bitmaps (icon_id, image_data, width, height) VALUES (1, X'%1', 16, "
                     "16)")
                 .arg(QString::fromLatin1(OnePixelPng.toHex()))});
        change = [=] {
            if (kind == "chromium") {
                // Written under another name, then put in the old one's place; QFile::rename()
                // does not overwrite, so the old file is removed first and is missing for a
                // moment.
                WriteBytes(base + ".new", bookmarks("d"));
                QFile::remove(base);
                QFile::rename(base + ".new", base);
            } else {
                MakeDatabase(dir + "/Default/Favicons", QString(), {"DELETE FROM icon_mapping"});
            }
        };
    } else if (kind.startsWith("firefox")) {
        base = dir + "/profile/places.sqlite";
        QDir().mkpath(dir + "/profile");
        MakeDatabase(base, "firefox-places.sql",
                     {"PRAGMA journal_mode = WAL",
                      "INSERT INTO moz_places (id, url) VALUES (100, 'http://f/')",
                      "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) VALUES (100, "
                      "1, 100, 2, 0, "
                      "'f', 'g100')"});
        // The icon store is a database apart from places.sqlite, with a table that joins pages and
        // icons; deleting from that table takes the icon from the page while the bookmark stays.
        MakeDatabase(
            dir + "/profile/favicons.sqlite", "firefox-favicons.sql",
            {"PRAGMA journal_mode = WAL",
             "INSERT INTO moz_pages_w_icons (id, page_url, page_url_hash) VALUES (1, 'http://f/', 0)",
             QString("INSERT INTO moz_icons (id, icon_url, fixed_icon_url_hash, width, data) VALUES (1, "
                     "'http://f/favicon.ico', 0, 16, X'%1')")
                 .arg(QString::fromLatin1(OnePixelPng.toHex())),
             "INSERT INTO moz_icons_to_pages (page_id, icon_id) VALUES (1, 1)"});
        // The second connection is opened and closed again for the change. The new bookmark has
        // position 1 and so follows f; no icon is stored for it.
        change = [=] {
            if (kind == "firefox")
                MakeDatabase(base, QString(),
                             {"INSERT INTO moz_places (id, url) VALUES (101, 'http://g/')",
                              "INSERT INTO moz_bookmarks (id, type, fk, parent, position, title, guid) "
                              "VALUES (101, 1, "
                              "101, 2, 1, 'g', 'g101')"});
            else
                MakeDatabase(dir + "/profile/favicons.sqlite", QString(), {"DELETE FROM moz_icons_to_pages"});
        };
    } else if (kind == "relative") {
        // The base counts from the working folder the program is given below. The test's own
        // working folder is another one, so it writes the same file by its full path.
        base = "wn/b.html";
        netscape(dir + "/wn/b.html", "r");
        change = [=] {
            QDir(dir + "/wn").removeRecursively();
            QThread::msleep(300);
            QDir().mkpath(dir + "/wn");
            netscape(dir + "/wn/b.html", "r2");
        };
    } else if (kind == "link") {
        netscape(dir + "/one.html", "l1");
        netscape(dir + "/two.html", "l2");
        base = dir + "/current.html";
        QVERIFY(QFile::link("one.html", base));
        change = [=] {
            // As ln -sfn does it: a new link moved over the old one.
            QVERIFY(QFile::link("two.html", base + ".tmp"));
            QVERIFY(::rename(QFile::encodeName(base + ".tmp"), QFile::encodeName(base)) == 0);
        };
    }
    const QString url = dir + "/url.tpl";
    WriteBytes(url, "$title0|$icon");
    QDir().mkpath(dir + "/out");
    // The page with each icon's URI as "icon".
    const auto shown = [&page] {
        // Takes the whole data: URI of an icon, so that the expected pages need not hold the
        // image. Latin-1 maps each byte to one character and back, so the rest of the page passes
        // through unchanged.
        static const QRegularExpression icon("data:image/png;base64,[A-Za-z0-9+/=]*");
        return QString::fromLatin1(ReadBytes(page)).replace(icon, "icon").toLatin1();
    };
    QProcess process;
    process.setWorkingDirectory(workingFolder);
    QStringList folders;
    if (kind == "moved") { // the folders' own lines, to see the new one empty
        WriteBytes(dir + "/fh.tpl", "FH $title0");
        WriteBytes(dir + "/ff.tpl", "FF $title0");
        folders = QStringList{"--folder-header", dir + "/fh.tpl", "--folder-footer", dir + "/ff.tpl"};
    }
    process.start(PULMEK_CLI, QStringList{"--no-settings", "--base", base, "--url-data", url, "--line-break",
                                          "lf", "-o", page, "--watch"} +
                                  folders);
    QVERIFY(process.waitForStarted());
    // The change must not come before this first page is there, or the program might read the
    // changed source straight away and nothing would have been watched.
    QTRY_COMPARE_WITH_TIMEOUT(shown(), before, 20000);
    change();
    QTRY_COMPARE_WITH_TIMEOUT(shown(), after, 20000);
    busy.stop();
    ::kill(pid_t(process.processId()), SIGTERM);
    QVERIFY(process.waitForFinished(20000));
    QCOMPARE(process.exitCode(), 0);
    const QByteArray err = process.readAllStandardError();
    // Having been told of limits would mean that a source was no longer watched as it should be.
    // The check stands for each kind, as most of them remove or replace something that is being
    // watched.
    QVERIFY2(!err.contains("more than the system lets a program watch"), err);
}

void TestCli::closedStreams_data()
{
    // Redirections that the test appends to the shell's command. With descriptors 1 and 2 free,
    // the next files that the program opens could be given those numbers.
    QTest::addColumn<QString>("closing"); // as the shell closes them
    QTest::newRow("standard output and error closed") << ">&- 2>&-";
    QTest::newRow("all three closed") << "<&- >&- 2>&-";
}

void TestCli::closedStreams()
{
    // A program started with its standard streams closed: what it says (a part it cannot read)
    // goes nowhere, never into the page, which would otherwise take the number of a closed stream.
    QFETCH(QString, closing);
    const QString tree = FDir.filePath("closed/Fav");
    WriteBytes(tree + "/a.url", Shortcut("http://a/"));
    // The target does not exist, so the program has a message to write to standard error while the
    // page is being made.
    QFile::link(tree + "/nowhere", tree + "/gone.url");
    const QString page = FDir.filePath("closed/page.txt");
    // The second row uses the same path; without this a page left by the first could pass for its
    // own.
    QFile::remove(page);
    QProcess process;
    // The shell replaces itself with the program: $0 is its path and "$@" the arguments after it,
    // passed on without being split. QProcess by itself could not start a program with closed
    // streams.
    process.start("/bin/sh", QStringList{"-c", "exec \"$0\" \"$@\" " + closing, PULMEK_CLI} +
                                 QStringList{"--no-settings", "--base", tree, "--url-data",
                                             FDir.filePath("t/url"), "--date", "2026-03-04", "-o", page});
    QVERIFY(process.waitForFinished(30000));
    // The part not read is still counted in the exit code although nobody could be told of it.
    QCOMPARE(process.exitCode(), 3);
    QCOMPARE(ReadBytes(page),
             QByteArray("<a href=\"http://a/\">a</a>\r\n  |\r\n4.3.2026\r\n<a href=\"???\">gone</a>\r\n"
                        "  |\r\n4.3.2026\r\n"));
}

void TestCli::ownPageRefused()
{
    // The page as one of its own sources would be read and replaced, again and again with
    // --watch: refused, and the file stays as it was.
    const QString exported = FDir.filePath("own/exported.html");
    const QByteArray bytes =
        "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"http://o/\">o</A>\n</DL><p>\n";
    WriteBytes(exported, bytes);
    // Refused with and without --watch. The second run is made in this process too and would not
    // come back if it were not refused.
    for (const QStringList &watch : {QStringList{}, QStringList{"--watch"}}) {
        const TResult result = Run(QStringList{"--base", exported, "-o", exported} + watch);
        QCOMPARE(result.Code, 1);
        QVERIFY2(result.Err.contains("is one of its own sources"), result.Err);
        QCOMPARE(ReadBytes(exported), bytes);
    }
}

void TestCli::optionsDescribedAlike()
{
    // The help, the man page and the bash completion name the same options.
    const TResult help = Run({"--help"});
    QCOMPARE(help.Code, 0);
    // The part in front rules out a hyphen inside a word, so that neither pulmek-cli nor the
    // second hyphen in --line-break starts a match. One or two hyphens and a lower-case letter
    // begin an option.
    static const QRegularExpression option("(?<![\\w-])--?[a-z][a-z-]*");
    const auto options = [](const QString &text) {
        QSet<QString> found;
        for (auto it = option.globalMatch(text); it.hasNext();)
            found.insert(it.next().captured());
        return found;
    };
    const QSet<QString> inHelp = options(QString::fromUtf8(help.Out));
    // A sample that must be there: with an empty set the loops below would have nothing to compare
    // and pass.
    QVERIFY(inHelp.contains("--list-sources"));
    QString man = QString::fromUtf8(ReadBytes(PULMEK_CLI_MAN));
    // Manual pages write a hyphen that is to stay a plain one as \-; undone here so that the names
    // compare equal.
    man.replace("\\-", "-");
    const QString completion = QString::fromUtf8(ReadBytes(PULMEK_CLI_COMPLETION));
    const qsizetype words = completion.indexOf("compgen -W \"--settings");
    QVERIFY(words > 0);
    // The list stands in quotes after compgen -W. The opening quote is the last of the first 12
    // characters, so the search for the closing one starts just behind it.
    const QSet<QString> completed =
        options(completion.mid(words, completion.indexOf('"', words + 12) - words));
    const QSet<QString> inMan = options(man);
    for (const QString &name : inHelp) {
        QVERIFY2(inMan.contains(name), qPrintable(name + " is not in the man page"));
        // The short form -h is in the help and the manual page, but is not expected to be offered
        // as a completion.
        QVERIFY2(completed.contains(name) || name == "-h", qPrintable(name + " is not completed"));
    }
    // The other direction for the completion: an option that was removed from the program must not
    // be offered any longer.
    for (const QString &name : completed)
        QVERIFY2(inHelp.contains(name), qPrintable(name + " is completed, not in the help"));
}

// Reads the table from the README and ticks off the placeholders the program knows. It fails on
// one that is missing, listed twice, described with the wrong templates or unknown to the program.
void TestCli::placeholdersInReadme()
{
    // The README's table names every placeholder once, with the templates that know it.
    const QString readme = QString::fromUtf8(ReadBytes(PULMEK_README));
    const qsizetype start = readme.indexOf("| Placeholder | In |");
    QVERIFY(start >= 0);
    // The table goes up to the next blank line; its first two lines are the headings and the rule
    // below them.
    const QStringList rows = readme.mid(start, readme.indexOf("\n\n", start) - start).split('\n').mid(2);
    std::map<QString, QString> listed; // name: the templates as the README names them
    static const QRegularExpression name("`(\\$[a-z0-9]+)`");
    for (const QString &row : rows) {
        const QStringList cells = row.split('|');
        // A row starts and ends with a bar, so the split gives an empty text first and last:
        // cells[1] holds the names and cells[2] the templates.
        QVERIFY2(cells.size() >= 4, qPrintable(row));
        // One row may name several placeholders, which then share its templates. emplace() reports
        // false for a name already there, so a placeholder listed twice fails here.
        for (auto it = name.globalMatch(cells[1]); it.hasNext();)
            QVERIFY2(listed.emplace(it.next().captured(1), cells[2].trimmed()).second, qPrintable(row));
    }
    for (const TPlaceholderInfo &info : Placeholders) {
        // Turns the program's own value into the words used in the README. A new combination of
        // templates would fall into the last case and needs a branch and a wording of its own.
        const QString in = info.KnownIn == EveryTemplate ? "every template"
                           : info.KnownIn == UrlData     ? "url data"
                                                         : "folder header and footer, url data";
        QVERIFY2(listed.count(info.Name), info.Name);
        QCOMPARE(listed[info.Name], in);
        // What is found is taken out, so whatever remains after the loop is in the README but not
        // in the program.
        listed.erase(info.Name);
    }
    const QString extra = listed.empty() ? QString() : listed.begin()->first;
    QVERIFY2(extra.isEmpty(), qPrintable(extra + " is no placeholder"));
}

void TestCli::fieldsAndFiltersInReadme()
{
    // The README's tables name every field and every filter, once each, and nothing else.
    const QString readme = QString::fromUtf8(ReadBytes(PULMEK_README));
    const auto names = [&readme](const QString &head, const QString &pattern) {
        const qsizetype start = readme.indexOf(head);
        const QStringList rows = readme.mid(start, readme.indexOf("\n\n", start) - start).split('\n').mid(2);
        QStringList found;
        for (const QString &row : rows)
            for (auto it = QRegularExpression(pattern).globalMatch(row.section('|', 1, 1)); it.hasNext();)
                found << it.next().captured(1);
        return found;
    };
    QStringList fields, filters;
    for (const TFieldInfo &info : Fields)
        fields << QString::fromLatin1(info.Name);
    for (const TFilterInfo &info : Filters)
        filters << QString::fromLatin1(info.Name);
    QCOMPARE(names("| Field | In |", "`\\$\\{([a-z_]+)\\}`"), fields);
    // A filter that takes a text is named with it: `repeat:TEXT`.
    QCOMPARE(names("| Filter | Makes |", "`([a-z]+)(?::TEXT)?`"), filters);
}

void TestCli::completion_data()
{
    QTest::addColumn<QStringList>("words"); // the command line so far, the last word being completed
    QTest::addColumn<QStringList>("offered");
    QTest::newRow("options") << QStringList{"pulmek-cli", "--list"}
                             << QStringList{"--list-schemes", "--list-sources"};
    QTest::newRow("schemes of the settings file named")
        << QStringList{"pulmek-cli", "--settings", "<dir>/completion.ini", "--scheme", ""}
        << QStringList{"My\\ scheme", "Other"};
    // Both kinds of file are offered for --base, as the completion goes by the name typed so far
    // and not by what a file holds.
    QTest::newRow("a bookmarks file as base") << QStringList{"pulmek-cli", "--base", "<dir>/completion."}
                                              << QStringList{"<dir>/completion.html", "<dir>/completion.ini"};
    // A name that holds blanks stays one name.
    QTest::newRow("a path with spaces") << QStringList{"pulmek-cli", "--base", "<dir>/Profile"}
                                        << QStringList{"<dir>/Profile 1", "<dir>/Profile 2"};
    // The home folder is <dir> here.
    QTest::newRow("a path below ~") << QStringList{"pulmek-cli", "--base", "~/completion."}
                                    << QStringList{"~/completion.html", "~/completion.ini"};
    // The settings file is given with ~, which the shell has not expanded while the line is being
    // typed; the script has to do it to find the schemes.
    QTest::newRow("schemes of a settings file below ~")
        << QStringList{"pulmek-cli", "--settings", "~/completion.ini", "--scheme", "M"}
        << QStringList{"My\\ scheme"};
}

// Calls the completion function in a bash of its own, with the variables bash would set when Tab
// is pressed, and reads the offers it leaves in COMPREPLY.
void TestCli::completion()
{
    QFETCH(QStringList, words);
    QFETCH(QStringList, offered);
    WriteBytes(FDir.filePath("completion.ini"), "[Schemes]\n0=My scheme\n1=Other\n");
    WriteBytes(FDir.filePath("completion.html"), "");
    QDir().mkpath(FDir.filePath("Profile 1"));
    QDir().mkpath(FDir.filePath("Profile 2"));
    words.replaceInStrings("<dir>", FDir.path());
    offered.replaceInStrings("<dir>", FDir.path());
    QStringList quoted;
    // In single quotes each word reaches the script as it was typed: blanks do not split it and ~
    // stays as it is. A word with a single quote of its own would break this.
    for (const QString &word : words)
        quoted << "'" + word + "'";
    QProcess bash;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The folder of the built program goes first, so that pulmek-cli called by name is this build
    // and not an installed one.
    env.insert("PATH", QFileInfo(PULMEK_CLI).path() + ":" + env.value("PATH"));
    env.insert("HOME", FDir.path());
    bash.setProcessEnvironment(env);
    // COMP_CWORD is the index of the word being completed, the last one: for pulmek-cli --list it
    // is 1. printf puts one offer on a line.
    bash.start("bash", {"-c", QString("source '%1'; COMP_WORDS=(%2); COMP_CWORD=%3; _pulmek_cli; "
                                      "printf '%s\\n' \"${COMPREPLY[@]}\"")
                                  .arg(PULMEK_CLI_COMPLETION, quoted.join(' '))
                                  .arg(words.size() - 1)});
    QVERIFY(bash.waitForFinished());
    QStringList got = QString::fromUtf8(bash.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    // The order in which offers come does not matter; the rows list theirs sorted.
    got.sort();
    QCOMPARE(got, offered);
}

void TestCli::firstDay()
{
    // No settings file of the user's yet: the example schemes stand in, as in the window.
    const QString config = FDir.filePath("first-day-config");
    QDir().mkpath(config);
    const QByteArray old = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(config));
    // Each of the three calls has --scheme or --list-schemes, so Run() does not add --no-settings
    // and the program looks for the settings file in the empty folder.
    const TResult list = Run({"--list-schemes"});
    const TResult page = Run({"--scheme", "HTML page", "--base", FBase});
    const TResult unknown = Run({"--scheme", "NONE", "--base", FBase});
    // Put back before the first check, so that a failure here does not leave later tests with this
    // folder.
    qputenv("XDG_CONFIG_HOME", old);
    // A scheme not found is said of the file that was read: the examples, not the missing file.
    QCOMPARE(unknown.Code, 1);
    QCOMPARE(QString::fromUtf8(unknown.Err),
             QString("pulmek-cli: no scheme \"NONE\" in settings file %1\n").arg(FindExamplesFile()));
    QCOMPARE(list.Code, 0);
    QVERIFY2(list.Out.contains("  HTML page\n"), list.Out);
    QCOMPARE(page.Code, 0);
    QVERIFY2(page.Out.contains("http://b/"), page.Out);
    QVERIFY(page.Err.isEmpty());
    // Using the examples must not create a settings file: the user's folder is as empty as before.
    QVERIFY(QDir(config).isEmpty()); // nothing written
}

// An empty page is allowed and the code is 0, but on its own it would puzzle a user; standard
// error therefore says why it is empty.
void TestCli::allTemplatesEmpty()
{
    const TResult result = Run({"--base", FBase});
    QCOMPARE(result.Code, 0);
    QVERIFY(result.Out.isEmpty());
    QCOMPARE(result.Err,
             QByteArray("pulmek-cli: all five templates are empty: choose a scheme with --scheme or "
                        "give template files\n"));
}

// The value of --line-break is taken in any case, as lf and CRLF show. The templates have bare LF
// breaks, so the CR in the other rows comes from the program.
void TestCli::lineBreaks_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QByteArray>("page");
    QTest::newRow("CR LF by default") << QStringList{} << QByteArray("<b>\r\n</b>\r\n");
    QTest::newRow("--line-break lf") << QStringList{"--line-break", "lf"} << QByteArray("<b>\n</b>\n");
    QTest::newRow("--line-break CRLF")
        << QStringList{"--line-break", "CRLF"} << QByteArray("<b>\r\n</b>\r\n");
}

void TestCli::lineBreaks()
{
    QFETCH(QStringList, args);
    QFETCH(QByteArray, page);
    WriteBytes(FDir.filePath("t/b-open"), "<b>\n");
    WriteBytes(FDir.filePath("t/b-close"), "</b>\n");
    const TResult result = Run(QStringList{"--base", FBase, "--header", FDir.filePath("t/b-open"), "--footer",
                                           FDir.filePath("t/b-close")} +
                               args);
    QCOMPARE(result.Code, 0);
    QCOMPARE(result.Out, page);
    // A lone CR is no choice the option knows: a usage error, not a page with some other break.
    QCOMPARE(Run({"--base", FBase, "--line-break", "cr"}).Code, 2);
}

void TestCli::boundedMemory_data()
{
    // Files made to cost memory, each read at two sizes: what pulmek-cli holds grows at most by
    // growth times what the file grew by (0: it stays flat), and stays within the larger file's
    // size and 64 MB.
    QTest::addColumn<QString>("kind");
    QTest::addColumn<int>("small");
    QTest::addColumn<int>("large");
    QTest::addColumn<double>("growth");
    QTest::newRow("Netscape, folders nested 9,990 deep") << "netscape-deep" << 2500 << 9990 << 0.0;
    QTest::newRow("XBEL, folders nested 9,990 deep") << "xbel-deep" << 2500 << 9990 << 0.0;
    QTest::newRow("Chromium, folders nested 9,990 deep") << "chromium-deep" << 2500 << 9990 << 0.0;
    QTest::newRow("Chromium, a folder of empty objects") << "chromium-empty" << 1000000 << 4000000 << 0.0;
    QTest::newRow("Chromium, empty folders") << "chromium-folders" << 250000 << 1000000 << 1.0;
    QTest::newRow("XBEL, elements nested deep that are no folders")
        << "xbel-elements" << 1000000 << 4000000 << 0.0;
    QTest::newRow("Netscape, a flat export") << "netscape-flat" << 50000 << 200000 << 0.0;
    QTest::newRow("Safari XML, a flat list") << "plist-flat" << 50000 << 200000 << 0.0;
    QTest::newRow("Safari XML, elements nested deep that are no folders")
        << "plist-elements" << 1000000 << 4000000 << 0.0;
    QTest::newRow("qutebrowser, a flat list") << "qutebrowser-flat" << 100000 << 400000 << 0.0;
    // One text of megabytes: it may cost three bytes for each of its bytes (its UTF-8 as read, its
    // UTF-16, the page's copy), never more. Sizes in MiB.
    for (const char *kind :
         {"netscape-title", "netscape-href", "netscape-note", "netscape-tags", "chromium-title",
          "chromium-url", "xbel-title", "xbel-note", "plist-title", "qutebrowser-title"})
        QTest::addRow("one long text: %s", kind) << kind << 8 << 40 << 3.0;
}

void TestCli::boundedMemory()
{
#if defined(__SANITIZE_ADDRESS__)
    QSKIP("a sanitizer's own memory would hide what the program holds");
#endif
    QFETCH(QString, kind);
    QFETCH(int, small);
    QFETCH(int, large);
    QFETCH(double, growth);
    const auto make = [&kind](int n) {
        if (kind == "netscape-deep")
            return "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n" +
                   QByteArray("<DT><H3>f</H3>\n<DL><p>\n").repeated(n) +
                   "<DT><A HREF=\"http://deep/\">deep</A>\n" + QByteArray("</DL><p>\n").repeated(n + 1);
        if (kind == "xbel-deep")
            return "<?xml version=\"1.0\"?>\n<xbel>" + QByteArray("<folder><title>f</title>").repeated(n) +
                   QByteArray("</folder>").repeated(n) + "</xbel>\n";
        if (kind == "chromium-deep")
            return R"({"roots": {"bookmark_bar": {"type": "folder", "name": "f", "children": [)" +
                   QByteArray(R"({"type": "folder", "name": "f", "children": [)").repeated(n - 1) +
                   QByteArray("]}").repeated(n - 1) + "]}}}";
        if (kind == "chromium-empty")
            return R"({"roots": {"bookmark_bar": {"children": [{})" + QByteArray(",{}").repeated(n) + "]}}}";
        if (kind == "chromium-folders")
            return R"({"roots": {"bookmark_bar": {"children": [{"children":[]})" +
                   QByteArray(R"(,{"children":[]})").repeated(n) + "]}}}";
        if (kind == "xbel-elements")
            return "<?xml version=\"1.0\"?>\n<xbel>" + QByteArray("<a>").repeated(n) + "</xbel>\n";
        if (kind == "plist-elements")
            return "<?xml version=\"1.0\"?>\n<plist><dict><key>a</key>" + QByteArray("<array>").repeated(n) +
                   "</dict></plist>\n";
        if (kind == "plist-flat") {
            const QByteArray leaf =
                "<dict><key>URIDictionary</key><dict><key>title</key><string>PPPPPPP</string>"
                "</dict><key>URLString</key><string>https://www.example.com/page/</string>"
                "<key>WebBookmarkType</key><string>WebBookmarkTypeLeaf</string></dict>\n";
            return "<?xml version=\"1.0\"?>\n<plist version=\"1.0\"><dict><key>Children</key><array>" +
                   leaf.repeated(n) +
                   "</array><key>WebBookmarkType</key><string>WebBookmarkTypeList</string>"
                   "</dict></plist>\n";
        }
        if (kind == "qutebrowser-flat")
            return QByteArray("https://www.example.com/page/100000000 A title of some length\n").repeated(n);
        const QByteArray text(kind.contains("-title") || kind.endsWith("-href") || kind.endsWith("-note") ||
                                      kind.endsWith("-tags") || kind.endsWith("-url")
                                  ? qsizetype(n) << 20
                                  : 0,
                              't');
        const QByteArray netscape = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"http://a/";
        if (kind == "netscape-title")
            return netscape + "\">" + text + "</A>\n</DL><p>\n";
        if (kind == "netscape-href")
            return netscape + text + "\">x</A>\n</DL><p>\n";
        if (kind == "netscape-note")
            return netscape + "\">x</A>\n<DD>" + text + "\n</DL><p>\n";
        if (kind == "netscape-tags")
            return netscape + "\" TAGS=\"" + text + "\">x</A>\n</DL><p>\n";
        const QByteArray chromium =
            R"({"roots": {"bookmark_bar": {"type": "folder", "name": "b", "children": [)";
        if (kind == "chromium-title")
            return chromium + R"({"type": "url", "url": "http://a/", "name": ")" + text + "\"}]}}}";
        if (kind == "chromium-url")
            return chromium + R"({"type": "url", "name": "x", "url": "http://a/)" + text + "\"}]}}}";
        if (kind == "qutebrowser-title")
            return "https://a/ " + text + "\n";
        if (kind == "plist-title")
            return "<?xml "
                   "version=\"1.0\"?>\n<plist><dict><key>Children</key><array><dict><key>URIDictionary</key>"
                   "<dict><key>title</key><string>" +
                   text +
                   "</string></dict><key>URLString</key><string>http://a/</string><key>WebBookmarkType</key>"
                   "<string>WebBookmarkTypeLeaf</string></dict></array><key>WebBookmarkType</key>"
                   "<string>WebBookmarkTypeList</string></dict></plist>\n";
        const QByteArray xbel = "<?xml version=\"1.0\"?>\n<xbel><bookmark href=\"http://a/\"><title>";
        if (kind == "xbel-title")
            return xbel + text + "</title></bookmark></xbel>\n";
        if (kind == "xbel-note")
            return xbel + "x</title><desc>" + text + "</desc></bookmark></xbel>\n";
        // Records of 88 bytes with Windows line ends, one a line: a read of 64 KiB never ends
        // between two tags.
        QByteArray flat = "<!DOCTYPE NETSCAPE-Bookmark-file-1>\r\n<DL><p>\r\n";
        for (int i = 0; i < n; ++i)
            flat += "<DT><A HREF=\"https://www.example.com/page/" + QByteArray::number(100000000 + i) +
                    "\" ADD_DATE=\"1700000000\">PPPPPPP</A>\r\n";
        return flat + "</DL><p>\r\n";
    };
    WriteBytes(FDir.filePath("memory/fh"), "<h2>$title1</h2>\n");
    WriteBytes(FDir.filePath("memory/u"), "<a href=\"$url1\">$title2</a>\n");
    WriteBytes(FDir.filePath("memory/ud"), "<a href=\"$url1\">$title2</a> ${note|html} ${tags|html}\n");
    const QString urlData = FDir.filePath(growth > 1 ? "memory/ud" : "memory/u");
    // Runs pulmek-cli on the file; its peak memory in bytes, and the file's size.
    const auto peak = [&](int n) {
        const QString file = FDir.filePath(QString("memory/%1-%2").arg(kind).arg(n));
        WriteBytes(file, make(n));
        QProcess process;
        process.start(QCoreApplication::applicationFilePath(),
                      {"--peak-of", PULMEK_CLI, "--no-settings", "--base", file, "--folder-header",
                       FDir.filePath("memory/fh"), "--url-data", urlData, "-o", "/dev/null"});
        process.waitForFinished(120000);
        return std::pair<qint64, qint64>(process.readAllStandardOutput().trimmed().toLongLong(),
                                         QFileInfo(file).size());
    };
    const auto [smallPeak, smallSize] = peak(small);
    const auto [largePeak, largeSize] = peak(large);
    QVERIFY(smallPeak > 0 && largePeak > 0);
    const qint64 slack = 8 << 20;
    const QString figures = QString("%1 MB for %2 MB, %3 MB for %4 MB")
                                .arg(smallPeak >> 20)
                                .arg(smallSize >> 20)
                                .arg(largePeak >> 20)
                                .arg(largeSize >> 20);
    QVERIFY2(largePeak - smallPeak <= qint64(growth * double(largeSize - smallSize)) + slack,
             qPrintable(figures));
    // A long text's three bytes for each of its bytes are its growth; anything else stays within the
    // file's size.
    QVERIFY2(largePeak <= qint64(std::max(growth, 1.0) * double(largeSize)) + (64 << 20),
             qPrintable(figures));
}

// The peak memory of a program in bytes, printed on standard output. Run in a process of its own
// that has not grown: a process started from a large one counts the large one's memory as its
// own peak (Linux keeps the largest of the memories a process has had, its parent's included).
static int PeakOf(char **argv)
{
    // The child becomes the program to be measured and the parent waits for it; argv begins with
    // the program's path and ends with a null pointer, as execv() needs it.
    const pid_t pid = ::fork();
    if (pid == 0) {
        // What the program says on standard error is dropped, as it is not part of the
        // measurement.
        const int devNull = ::open("/dev/null", O_WRONLY);
        ::dup2(devNull, STDERR_FILENO);
        ::execv(argv[0], argv);
        ::_exit(127);
    }
    int status = 0;
    rusage usage{};
    // wait4() gives the resources used by this one child. A failure ends with code 1 and no
    // output; how the program itself ended is not looked at, since some files are meant to be
    // refused.
    if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid)
        return 1;
    // Linux gives ru_maxrss in KiB, hence the factor.
    std::printf("%lld\n", static_cast<long long>(usage.ru_maxrss) * 1024);
    return 0;
}

// Written out instead of QTEST_MAIN because the executable has the second task of measuring
// memory.
int main(int argc, char **argv)
{
    // Decided before the application object exists, so that the helper stays small when it forks.
    // argv + 2 skips its own name and --peak-of and leaves the command to be measured.
    if (argc > 2 && std::strcmp(argv[1], "--peak-of") == 0)
        return PeakOf(argv + 2);
    // The tests need an application object for the events that QTimer and the waiting macros rely
    // on.
    QCoreApplication app(argc, argv);
    TestCli test;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&test, argc, argv);
}
#include "TestCli.moc"
