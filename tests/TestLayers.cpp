#include <QDirIterator>
#include <QFile>
#include <QMap>
#include <QRegularExpression>
#include <QSet>
#include <QTest>

// The layers as HACKING.md draws them and the README names them, against the build's own
// CMakeLists.txt files: each library of this project and the libraries of this project it links.
class TestLayers : public QObject
{
    Q_OBJECT

private slots:
    void hackingListsTheBuildsLayers();
    void readmeNamesOnlyBuiltLibraries();

private:
    using TLinks = QMap<QString, QSet<QString>>;
    static QString Read(const QString &name);
    static TLinks BuildLinks();
};

QString TestLayers::Read(const QString &name)
{
    QFile file(QStringLiteral(PULMEK_SOURCE_DIR "/") + name);
    if (!file.open(QIODevice::ReadOnly))
        qFatal("cannot read %s", qPrintable(file.fileName()));
    return QString::fromUtf8(file.readAll());
}

// Each library target of the project (add_library) with the project's libraries its
// target_link_libraries calls name.
TestLayers::TLinks TestLayers::BuildLinks()
{
    static const QRegularExpression library(QStringLiteral(R"(\badd_library\(\s*(pulmek[a-z]+)\b)"));
    static const QRegularExpression layer(QStringLiteral(R"(\bpulmek_layer\(\s*(pulmek[a-z]+)\b)"));
    static const QRegularExpression links(
        QStringLiteral(R"(\btarget_link_libraries\(\s*(pulmek[a-z]+)\b([^)]*)\))"));
    static const QRegularExpression name(QStringLiteral(R"((?<![\w-])pulmek[a-z]+(?![\w-]))"));
    TLinks result;
    QStringList files = {QStringLiteral("CMakeLists.txt")};
    for (const char *folder : {"platform", "sources", "generation", "settings", "cli"})
        files << QString::fromLatin1(folder) + QStringLiteral("/CMakeLists.txt");
    for (const QString &file : files) {
        const QString text = Read(file);
        for (const QRegularExpression *made : {&library, &layer})
            for (const auto &match : made->globalMatch(text))
                result[match.captured(1)];
        for (const auto &match : links.globalMatch(text))
            for (const auto &linked : name.globalMatch(match.captured(2)))
                result[match.captured(1)].insert(linked.captured());
    }
    return result;
}

void TestLayers::hackingListsTheBuildsLayers()
{
    const QString hacking = Read(QStringLiteral("HACKING.md"));
    const qsizetype begin = hacking.indexOf(QStringLiteral("<!-- layers:"));
    const qsizetype end = hacking.indexOf(QStringLiteral("<!-- end of layers -->"));
    QVERIFY2(begin >= 0 && end > begin, "HACKING.md has no list of layers");
    TLinks listed;
    const QStringList lines = hacking.mid(begin, end - begin).split(QLatin1Char('\n')).mid(1);
    for (const QString &line : lines) {
        const qsizetype colon = line.indexOf(QLatin1Char(':'));
        if (colon < 0)
            continue;
        QSet<QString> &links = listed[line.left(colon).trimmed()];
        for (const QString &linked : line.mid(colon + 1).split(QLatin1Char(' '), Qt::SkipEmptyParts))
            links.insert(linked);
    }
    const TLinks built = BuildLinks();
    QVERIFY(built.contains(QStringLiteral("pulmekplatform")));
    for (auto it = built.begin(); it != built.end(); ++it) {
        QVERIFY2(listed.contains(it.key()),
                 qPrintable(it.key() + QStringLiteral(" is not in HACKING.md's layers")));
        QCOMPARE(listed.value(it.key()), it.value());
    }
    for (auto it = listed.begin(); it != listed.end(); ++it)
        QVERIFY2(built.contains(it.key()),
                 qPrintable(it.key() + QStringLiteral(" of HACKING.md is not built")));
}

void TestLayers::readmeNamesOnlyBuiltLibraries()
{
    static const QRegularExpression named(QStringLiteral("`(pulmek[a-z]+)`"));
    const TLinks built = BuildLinks();
    for (const QString &file : {QStringLiteral("README.md"), QStringLiteral("HACKING.md")})
        for (const auto &match : named.globalMatch(Read(file)))
            QVERIFY2(built.contains(match.captured(1)),
                     qPrintable(file + QStringLiteral(" names a library that is not built: ") +
                                match.captured(1)));
}

QTEST_GUILESS_MAIN(TestLayers)
#include "TestLayers.moc"
