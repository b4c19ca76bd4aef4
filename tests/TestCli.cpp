#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <csignal>
#include <sys/resource.h>

#include "testutil.h"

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
    void failures_data();
    void failures();
    void shortWriteKeepsOutput();
    void schemes_data();
    void schemes();

private:
    struct TResult
    {
        int Code;
        QByteArray Out;
        QByteArray Err;
    };
    TResult Run(const QStringList &args, const std::function<void()> &childSetup = nullptr);
    QStringList TemplateArgs() const;

    QTemporaryDir FDir;
    QString FBase;
};

TestCli::TResult TestCli::Run(const QStringList &args, const std::function<void()> &childSetup)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("LC_ALL", "en_US.UTF-8");
    process.setProcessEnvironment(env);
    if (childSetup)
        process.setChildProcessModifier(childSetup);
    // Never the settings file beside the program of the build tree.
    const QStringList settings =
        args.contains("--settings") ? QStringList{} : QStringList{"--settings", FDir.filePath("none.ini")};
    process.start(PULMEK_CLI, settings + args);
    if (!process.waitForFinished(120000))
        return {-1, {}, "timeout"};
    return {process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1,
            process.readAllStandardOutput(), process.readAllStandardError()};
}

void TestCli::initTestCase()
{
    FBase = FDir.filePath("Fav");
    WriteBytes(FBase + "/b.url", Shortcut("http://b/"));
    WriteBytes(FBase + "/A <1>.url", Shortcut("http://a/?x=<y>"));
    WriteBytes(FBase + "/Müll/x.url", Shortcut("http://x/"));
    QDir().mkpath(FBase + "/Zeta");
    WriteBytes(FDir.filePath("t/header"), "<html>\r\n<body>\r\n");
    WriteBytes(FDir.filePath("t/footer"), "</body>\n</html>");
    WriteBytes(FDir.filePath("t/fheader"), "<h1>$title1</h1>\n");
    WriteBytes(FDir.filePath("t/ffooter"), "<!-- $title0 -->\n");
    WriteBytes(FDir.filePath("t/url"), "<a href=\"$url\">$title1</a>\n  $path1|$path2\n$day.$month.$year\n");
}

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
                                    << "unknown option '--frobnicate'";
    QTest::newRow("missing argument") << QStringList{"--base"} << "option '--base' needs an argument";
    QTest::newRow("missing output argument")
        << QStringList{"--base", "x", "-o"} << "option '-o' needs an argument";
    QTest::newRow("impossible date") << QStringList{"--base", "x", "--date", "2026-02-30"} << "invalid date";
    QTest::newRow("short date") << QStringList{"--base", "x", "--date", "2026-2-3"} << "invalid date";
    QTest::newRow("flag with value") << QStringList{"--base", "x", "--encode=1"} << "takes no argument";
    QTest::newRow("stray argument") << QStringList{"--base", "x", "extra"} << "unexpected argument 'extra'";
}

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
}

void TestCli::pageBytes()
{
    const QString out = FDir.filePath("page.htm");
    const TResult result =
        Run(TemplateArgs() + QStringList{"--base", FBase, "--date", "2026-07-09", "-o", out});
    QCOMPARE(result.Code, 0);
    QVERIFY(result.Out.isEmpty());
    QVERIFY(result.Err.isEmpty()); // no progress on a redirected standard error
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

void TestCli::templateFiles_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("page");

    QTest::newRow("final break") << QByteArray("a\nb\n") << QByteArray("a\r\nb\r\n");
    QTest::newRow("empty last line counts") << QByteArray("a\n\n") << QByteArray("a\r\n\r\n");
    QTest::newRow("empty file") << QByteArray() << QByteArray();
    QTest::newRow("CR LF") << QByteArray("a \r\n b\r\n") << QByteArray("a \r\n b\r\n");
    QTest::newRow("Windows-1252") << QByteArray("Gr\xFC\xDF"
                                                "e\n")
                                  << QByteArray("Gr\xC3\xBC\xC3\x9F"
                                                "e\r\n");
}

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

void TestCli::failures_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("message");

    QTest::newRow("missing template") << QStringList{"--url-data", "<dir>/none.tpl", "-o", "<dir>/kept.htm"}
                                      << "cannot read template <dir>/none.tpl";
    QTest::newRow("template is a folder")
        << QStringList{"--header", "<dir>/Fav", "-o", "<dir>/kept.htm"} << "cannot read template <dir>/Fav";
    QTest::newRow("output parent is a file") << QStringList{"-o", "<dir>/kept.htm/page.htm"}
                                             << "Datei <dir>/kept.htm/page.htm kann nicht erstellt werden";
}

void TestCli::failures()
{
    QFETCH(QStringList, args);
    QFETCH(QString, message);
    const QString kept = FDir.filePath("kept.htm");
    WriteBytes(kept, "old");
    args.replaceInStrings("<dir>", FDir.path());
    message.replace("<dir>", FDir.path());
    const TResult result = Run(args + QStringList{"--base", FBase});
    QCOMPARE(result.Code, 1);
    QVERIFY(result.Out.isEmpty());
    QVERIFY2(result.Err.startsWith(("pulmek-cli: " + message).toUtf8()), result.Err);
    QCOMPARE(ReadBytes(kept), QByteArray("old"));
}

void TestCli::shortWriteKeepsOutput()
{
    const QString out = FDir.filePath("limited.htm");
    WriteBytes(out, "old");
    const QString bigHeader = FDir.filePath("big.tpl");
    WriteBytes(bigHeader, QByteArray(200 * 1024, 'x') + "\n");
    const TResult result = Run({"--base", FBase, "--header", bigHeader, "-o", out}, [] {
        std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limit{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &limit);
    });
    QCOMPARE(result.Code, 1);
    QCOMPARE(result.Err, QByteArray("pulmek-cli: Stream-Write-Fehler\n"));
    QCOMPARE(ReadBytes(out), QByteArray("old"));
    QCOMPARE(QDir(FDir.path()).entryList({"limited.htm*"}, QDir::Files | QDir::Hidden).size(), 1);
}

void TestCli::schemes_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<int>("code");
    QTest::addColumn<QByteArray>("out");

    QTest::newRow("current scheme") << QStringList{} << 0
                                    << QByteArray("[M&uuml;ll]\r\nx=http://x/\r\n(Müll)\r\n");
    QTest::newRow("scheme named, any case")
        << QStringList{"--scheme", "other"} << 0 << QByteArray("Other: Zeta\r\n");
    QTest::newRow("no-encode overrides")
        << QStringList{"--no-encode"} << 0 << QByteArray("[Müll]\r\nx=http://x/\r\n(Müll)\r\n");
    QTest::newRow("base overrides") << QStringList{"--base", "<dir>/Fav/Zeta"} << 0
                                    << QByteArray("[Zeta]\r\n(Zeta)\r\n");
    QTest::newRow("template file overrides") << QStringList{"--folder-header", "<dir>/t/ffooter"} << 0
                                             << QByteArray("<!-- Müll -->\r\nx=http://x/\r\n(Müll)\r\n");
    QTest::newRow("list") << QStringList{"--list-schemes"} << 0 << QByteArray("  Bare\n* News\n  Other\n");
    QTest::newRow("list with another scheme")
        << QStringList{"--list-schemes", "--scheme", "Other"} << 0 << QByteArray("  Bare\n  News\n* Other\n");
    QTest::newRow("scheme without base folder") << QStringList{"--scheme", "Bare"} << 2 << QByteArray();
    QTest::newRow("unknown scheme") << QStringList{"--scheme", "Nowhere"} << 2 << QByteArray();
    QTest::newRow("unknown scheme with base")
        << QStringList{"--scheme", "Nowhere", "--base", "<dir>/Fav/Zeta"} << 0 << QByteArray();
}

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
                               "[Bare]\r\nMemoHeader0=bare\r\n";
    WriteBytes(settings, content);
    args.replaceInStrings("<dir>", FDir.path());
    const TResult result = Run(QStringList{"--settings", settings} + args);
    QCOMPARE(result.Code, code);
    QCOMPARE(result.Out, out);
    QCOMPARE(ReadBytes(settings), content); // never written
}

QTEST_GUILESS_MAIN(TestCli)
#include "TestCli.moc"
