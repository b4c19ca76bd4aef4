// The translations: each one complete and current with the texts of the code, each text's
// placeholders kept, and the program's and Qt's own translations chosen by the locale.

#include <QDir>
#include <QFile>
#include <QLibraryInfo>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>
#include <QTest>
#include <QXmlStreamReader>

#include "platform/language.h"

namespace {

// Checks the translation files in two ways: as data read straight from their XML, and as texts
// looked up through Qt once a locale's translations are installed. ReadTs turns a file into a map
// keyed by the English text, and both the completeness check and the comparison with a fresh
// lupdate scan work on that map. The locale test does not use it: it calls InstallTranslations and
// compares what tr and translate then return, so its lookups must follow that call.
struct TMessage
{
    QString Source;
    QString Translation;
    bool Finished = false;
};

// The messages of a .ts file, by their English text.
QMap<QString, TMessage> ReadTs(const QString &fileName)
{
    // Keyed by source text alone: when two messages share a text, the later one replaces the
    // earlier. A file that cannot be opened gives an empty map, and malformed XML ends the loop
    // with the messages read so far.
    QMap<QString, TMessage> messages;
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return messages;
    QXmlStreamReader xml(&file);
    TMessage message;
    while (!xml.atEnd()) {
        xml.readNext();
        if (xml.isStartElement() && xml.name() == u"message") {
            message = {};
        } else if (xml.isStartElement() && xml.name() == u"source") {
            message.Source = xml.readElementText();
        } else if (xml.isStartElement() && xml.name() == u"translation") {
            const QStringView type = xml.attributes().value(QStringLiteral("type"));
            // An unfinished, vanished or obsolete message carries a type attribute; a finished one
            // has none.
            message.Finished = type.isEmpty();
            // A text with a count has one form for each plural of the language: each is checked.
            message.Translation.clear();
            QStringList forms;
            // Walked by hand because readElementText would raise an error at the first numerusform
            // child.
            while (!xml.atEnd()) {
                xml.readNext();
                if (xml.isCharacters() && forms.isEmpty())
                    message.Translation += xml.text();
                else if (xml.isStartElement() && xml.name() == u"numerusform")
                    forms << xml.readElementText();
                else if (xml.isEndElement() && xml.name() == u"translation")
                    break;
            }
            // The blanks before the first numerusform were collected as plain text; the joined
            // forms replace them.
            if (!forms.isEmpty())
                message.Translation = forms.join(QStringLiteral("|"));
        } else if (xml.isEndElement() && xml.name() == u"message") {
            messages.insert(message.Source, message);
        }
    }
    return messages;
}

// Takes a percent sign and one digit, so "%10" counts as "%1". Being a set, the result ignores
// order and repeats: "%1 of %2" and "%2: %1" both give %1 and %2.
QSet<QString> Placeholders(const QString &text)
{
    static const QRegularExpression number(QStringLiteral("%\\d"));
    QSet<QString> found;
    for (const QRegularExpressionMatch &match : number.globalMatch(text))
        found.insert(match.captured());
    return found;
}

QStringList TsFiles()
{
    const QDir folder(QStringLiteral(PULMEK_SOURCE_DIR "/translations"));
    QStringList files;
    for (const QString &name : folder.entryList({QStringLiteral("pulmek_*.ts")}, QDir::Files))
        files << folder.filePath(name);
    return files;
}

} // namespace

class TestTranslations : public QObject
{
    Q_OBJECT

private slots:
    void complete_data();
    void complete();
    void currentWithTheCode();
    void chosenByLocale_data();
    void chosenByLocale();
};

void TestTranslations::complete_data()
{
    QTest::addColumn<QString>("file");
    const QStringList files = TsFiles();
    // Without a file there would be no row, and so nothing checked.
    QVERIFY(!files.isEmpty());
    for (const QString &file : files)
        QTest::newRow(qPrintable(QFileInfo(file).fileName())) << file;
}

void TestTranslations::complete()
{
    QFETCH(QString, file);
    const QMap<QString, TMessage> messages = ReadTs(file);
    // ReadTs reports a failed open only by an empty map, over which the loop below would pass
    // without a check.
    QVERIFY(!messages.isEmpty());
    for (const TMessage &message : messages) {
        QVERIFY2(message.Finished && !message.Translation.isEmpty(), qPrintable(message.Source));
        QCOMPARE(Placeholders(message.Translation), Placeholders(message.Source));
        // A line break or a leading blank of the English text is in the translation too: the
        // texts are put together from such pieces.
        QCOMPARE(message.Translation.startsWith(u'\n'), message.Source.startsWith(u'\n'));
        QCOMPARE(message.Translation.startsWith(u' '), message.Source.startsWith(u' '));
        QCOMPARE(message.Translation.endsWith(u' '), message.Source.endsWith(u' '));
    }
}

void TestTranslations::currentWithTheCode()
{
    // The texts of the code as lupdate finds them, against those the translations hold.
    const QString lupdate = QLibraryInfo::path(QLibraryInfo::BinariesPath) + QStringLiteral("/lupdate");
    if (!QFileInfo(lupdate).isExecutable())
        QSKIP("lupdate is not installed");
    QTemporaryDir dir;
    const QString scanned = dir.filePath(QStringLiteral("scan.ts"));
    QProcess process;
    // The source names passed to lupdate are relative to this folder.
    process.setWorkingDirectory(QStringLiteral(PULMEK_SOURCE_DIR));
    // The scan goes to a new file in the temporary folder, so it holds just what the code has now.
    // Its translations are empty; only its keys are used.
    process.start(lupdate, {"-silent",          "-no-obsolete", "-locations",  "none",
                            "-extensions",      "cpp,h",        "pulmek.cpp",  "main.h",
                            "main.cpp",         "preview.h",    "preview.cpp", "folderpicker.h",
                            "folderpicker.cpp", "platform",     "generation",  "settings",
                            "sources",          "cli",          "-ts",         scanned});
    // False if lupdate did not start or ran longer than two minutes.
    QVERIFY(process.waitForFinished(120000));
    QCOMPARE(process.exitCode(), 0);
    const QStringList inCode = ReadTs(scanned).keys();
    // A text known to be in the code shows that the scan really read the sources.
    QVERIFY(inCode.contains(QStringLiteral("Cannot create file %1")));
    // QMap returns its keys sorted, so the lists are equal only if the texts are the same: a
    // missing text fails as much as a leftover one.
    for (const QString &file : TsFiles())
        QVERIFY2(ReadTs(file).keys() == inCode,
                 qPrintable(file + QStringLiteral(" is not current: run scripts/update-translations.sh")));
}

void TestTranslations::chosenByLocale_data()
{
    QTest::addColumn<QString>("locale");
    QTest::addColumn<QString>("ours");  // a text of the program
    QTest::addColumn<QString>("qtOwn"); // a text of Qt's own dialogs
    QTest::newRow("German") << "de_DE"
                            << "Datei %1 kann nicht erstellt werden"
                            << "&Ja";
    // Austrian German expects the same texts as de_DE.
    QTest::newRow("Austrian German") << "de_AT"
                                     << "Datei %1 kann nicht erstellt werden"
                                     << "&Ja";
    QTest::newRow("English") << "en_US"
                             << "Cannot create file %1"
                             << "&Yes";
    // A language without a translation must give the English source texts, not an error or empty
    // strings.
    QTest::newRow("no translation: English") << "sw_KE"
                                             << "Cannot create file %1"
                                             << "&Yes";
    QTest::newRow("C") << "C"
                       << "Cannot create file %1"
                       << "&Yes";
}

void TestTranslations::chosenByLocale()
{
    QFETCH(QString, locale);
    QFETCH(QString, ours);
    QFETCH(QString, qtOwn);
    InstallTranslations(QLocale(locale));
    QCOMPARE(Pulmek::tr("Cannot create file %1"), ours);
    QCOMPARE(QCoreApplication::translate("QPlatformTheme", "&Yes"), qtOwn);
    // A second text, so that the choice does not rest on one message.
    QCOMPARE(Pulmek::tr("Stream write error"),
             locale.startsWith(u"de") ? "Stream-Write-Fehler" : "Stream write error");
    // Going back to English must undo the German texts, which also keeps one row's translations
    // out of the next.
    InstallTranslations(QLocale(QLocale::English));
    QCOMPARE(Pulmek::tr("Cannot create file %1"), QString("Cannot create file %1"));
}

// Creates a QCoreApplication, which translators are installed on, without needing a display.
QTEST_GUILESS_MAIN(TestTranslations)
#include "TestTranslations.moc"
