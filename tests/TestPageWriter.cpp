/*
 * Checks what WritePage puts on disk and what it leaves behind when it fails. Pages are written
 * into one temporary folder and read back as raw bytes, so line ends and encoding are compared
 * exactly. The failure tests put something at or near the target first, provoke an error, then
 * check that it survived. The last test drives TSafeFileWriter directly and lets it go unfinished.
 * The tests share the folder but use different file names in it, so none needs another to have run
 * before.
 */
#include <QTemporaryDir>
#include <QTest>

#include "generation/pagewriter.h"
#include "platform/error.h"
#include "platform/safefile.h"
#include "testutil.h"

class TestPageWriter : public QObject
{
    Q_OBJECT

private slots:
    void bytes_data();
    void bytes();
    void replacesExistingFile();
    void cannotCreate_data();
    void cannotCreate();
    void shortWriteKeepsOldFile_data();
    void shortWriteKeepsOldFile();
    void discardedWriterKeepsOldFile();

private:
    QTemporaryDir FDir;
};

void TestPageWriter::bytes_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("empty page") << QStringList{} << QByteArray();
    QTest::newRow("one line") << QStringList{"a"} << QByteArray("a\r\n");
    QTest::newRow("empty lines") << QStringList{"", ""} << QByteArray("\r\n\r\n");
    // The expected literal is broken before "e" because that letter is a hex digit and would
    // otherwise be read into the escape \x9F.
    QTest::newRow("UTF-8, no mark") << QStringList{"Grüße €"}
                                    << QByteArray("Gr\xC3\xBC\xC3\x9F"
                                                  "e \xE2\x82\xAC\r\n");
    QStringList many;
    QByteArray manyBytes;
    // About 229 kB in short lines of differing length, so chunk borders fall at many places within
    // a line.
    for (int i = 0; i < 20000; ++i) {
        many << QString("line %1").arg(i);
        manyBytes += QString("line %1\r\n").arg(i).toUtf8();
    }
    QTest::newRow("many chunks") << many << manyBytes;
    // Its writing to the disk is begun while the rest still comes.
    const QStringList large(3000, QString(4000, u'y'));
    QTest::newRow("many MiB") << large << QByteArray(4000, 'y').append("\r\n").repeated(3000);
}

void TestPageWriter::bytes()
{
    QFETCH(QStringList, lines);
    QFETCH(QByteArray, bytes);
    const QString path = FDir.filePath("page.htm");
    TLineList list;
    list.Append(lines);
    // Checks the list before it is written, so that a wrong list is not mistaken for a wrong file.
    QCOMPARE(list.ToStringList(), lines);
    WritePage(list, path);
    QCOMPARE(testutil::ReadBytes(path), bytes);
}

void TestPageWriter::replacesExistingFile()
{
    const QString path = FDir.filePath("replace.htm");
    // The old file is far longer than the new page's 5 bytes, so any old bytes left behind would
    // show.
    testutil::WriteBytes(path, QByteArray(100000, 'o'));
    TLineList page;
    page.Append("new");
    WritePage(page, path);
    QCOMPARE(testutil::ReadBytes(path), QByteArray("new\r\n"));
    // The pattern also matches names with something added after "replace.htm"; the one match
    // allowed is the page itself.
    QCOMPARE(QDir(FDir.path()).entryList({"replace.htm*"}, QDir::Files | QDir::Hidden).size(), 1);
}

void TestPageWriter::cannotCreate_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("reason"); // the system's, named after the file
    QTest::newRow("parent is a file") << "plain/page.htm"
                                      << "Not a directory";
    QTest::newRow("target is a folder") << "folder"
                                        << "Is a directory";
    QTest::newRow("parent missing") << "missing/page.htm"
                                    << "No such file or directory";
}

void TestPageWriter::cannotCreate()
{
    QFETCH(QString, name);
    QFETCH(QString, reason);
    testutil::WriteBytes(FDir.filePath("plain"), "keep");
    // "missing" is deliberately not created: the third row needs a path whose parent does not
    // exist.
    QDir(FDir.path()).mkpath("folder");
    const QString path = FDir.filePath(name);
    try {
        TLineList page;
        page.Append("x");
        WritePage(page, path);
        // Reached only if WritePage returned without throwing.
        QFAIL("no error");
    } catch (const EPulmekError &error) {
        QCOMPARE(error.Message(), QString("Cannot create file %1: %2").arg(path, reason));
    }
    QCOMPARE(testutil::ReadBytes(FDir.filePath("plain")), QByteArray("keep"));
    QVERIFY(QFileInfo(FDir.filePath("folder")).isDir());
}

void TestPageWriter::shortWriteKeepsOldFile_data()
{
    QTest::addColumn<int>("limit");
    QTest::addColumn<int>("lines"); // of 100 characters
    // Each line takes 102 bytes with its CR LF: 5000 lines make 510,000 bytes against a limit of
    // 65,536. The next row makes 12,240,000 against 9,437,184.
    QTest::newRow("small page") << 64 * 1024 << 5000;
    // The first MiB are being synced in the background when the disk fills.
    QTest::newRow("after MiB were synced") << 9 * 1024 * 1024 << 120000;
}

void TestPageWriter::shortWriteKeepsOldFile()
{
    QFETCH(int, limit);
    QFETCH(int, lines);
    // A full disk, made with a file-size limit: the page is larger than the limit.
    const QString path = FDir.filePath("full.htm");
    const QByteArray old = "old page\r\n";
    testutil::WriteBytes(path, old);
    TLineList page;
    page.Append(QStringList(lines, QString(100, 'x')));
    // The outcome comes back as a number: 0 for the expected message, 1 for no error, 2 for
    // another message. QCOMPARE cannot stand inside, as its bare return does not fit a lambda that
    // returns int.
    const int code = testutil::WithFileSizeLimit(rlim_t(limit), [&] {
        try {
            WritePage(page, path);
            return 1;
        } catch (const EPulmekError &error) {
            return error.Message() == "Stream write error: File too large" ? 0 : 2;
        }
    });
    QCOMPARE(code, 0);
    QCOMPARE(testutil::ReadBytes(path), old);
    QCOMPARE(QDir(FDir.path()).entryList({"full.htm*"}, QDir::Files | QDir::Hidden).size(), 1);
}

void TestPageWriter::discardedWriterKeepsOldFile()
{
    // A run stopped after many MiB of its page were written, some of them synced in the
    // background: the old page stays, nothing else is left, and the writer ends at once.
    const QString path = FDir.filePath("stopped.htm");
    testutil::WriteBytes(path, "old page");
    {
        // The inner scope destroys the writer before the checks, and nothing is called to complete
        // the file.
        TSafeFileWriter file(path, "cannot create", "cannot write");
        const QByteArray block(256 * 1024, 'n');
        // 48 blocks of 256 KiB make 12 MiB.
        for (int i = 0; i < 48; ++i)
            file.Write(block);
    }
    QCOMPARE(testutil::ReadBytes(path), QByteArray("old page"));
    QCOMPARE(QDir(FDir.path()).entryList({"stopped.htm*"}, QDir::Files | QDir::Hidden).size(), 1);
}

QTEST_GUILESS_MAIN(TestPageWriter)
#include "TestPageWriter.moc"
