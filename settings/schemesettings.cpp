#include "settings/schemesettings.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>
#include <algorithm>

#include "platform/collation.h"
#include "platform/error.h"
#include "platform/language.h"
#include "platform/profile.h"
#include "platform/profilefile.h"

namespace {

const QString EndOfData = QStringLiteral("END-OF-DATA");
const QString SectionCommon = QStringLiteral("Common");
const QString SectionSchemes = QStringLiteral("Schemes");
const QString KeyScheme = QStringLiteral("Scheme");
const QString KeyBaseDir = QStringLiteral("BaseDir");
const QString KeyEncode = QStringLiteral("Encode");
const QString KeyMerge = QStringLiteral("Merge");
const QString KeyOrder = QStringLiteral("Order");
const QString KeyFoldersFirst = QStringLiteral("FoldersFirst");
const QString KeyFilter = QStringLiteral("Filter");
const QString KeyByteOrderMark = QStringLiteral("BOM");
const QString KeyFileType = QStringLiteral("FileType");
// The check of links: on or off, what becomes of dead ones, and how it asks (seconds a request may
// take, requests at once and to one host, days a result is kept for).
const QString KeyCheckLinks = QStringLiteral("CheckLinks");
const QString KeyDeadLinks = QStringLiteral("DeadLinks");
const QString KeyLinkTimeout = QStringLiteral("LinkTimeout");
const QString KeyLinksInFlight = QStringLiteral("LinksInFlight");
const QString KeyLinksPerHost = QStringLiteral("LinksPerHost");
const QString KeyLinkCacheDays = QStringLiteral("LinkCacheDays");
// "LF" for pages whose lines end in LF alone; absent (or "CRLF"), they end in CR LF.
const QString KeyLineBreak = QStringLiteral("LineBreak");
const QString DefaultScheme = QStringLiteral("Default");
// The base of a scheme that names none: no folder chosen (a Windows drive names nothing here).
const QString DefaultBaseDir;
// The number of the first further source's key (BaseDir2): BaseDir itself is the first source.
constexpr int FirstMoreBase = 2;

// A whole number of the scheme within [least, most]; where it is missing or no such number, the
// default.
int ReadNumber(const TProfileFile &file, const QString &section, const QString &key, int least, int most,
               int fallback)
{
    bool ok = false;
    const int value = file.ReadString(section, key, QString()).trimmed().toInt(&ok);
    return ok && value >= least && value <= most ? value : fallback;
}

} // namespace

QString TemplateKeyPrefix(TTemplate which)
{
    switch (which) {
    case TTemplate::Header:
        return QStringLiteral("MemoHeader");
    case TTemplate::Footer:
        return QStringLiteral("MemoFooter");
    case TTemplate::FolderHeader:
        return QStringLiteral("MemoFolderHeader");
    case TTemplate::FolderFooter:
        return QStringLiteral("MemoFolderFooter");
    case TTemplate::UrlData:
        return QStringLiteral("MemoUrlData");
    }
    return {};
}

QStringList ReadNumberedList(const TProfileFile &file, const QString &section, const QString &prefix)
{
    QStringList list;
    for (qsizetype n = 0;; ++n) {
        // Whole: a template line is saved as typed, however long, and must come back so.
        const QString value = file.ReadString(section, prefix + QString::number(n), EndOfData);
        if (value == EndOfData)
            return list;
        list.append(value);
    }
}

QString TSchemeSettings::SettingsFileName() const
{
    if (!FSettingsFile.isEmpty())
        return FSettingsFile;
    const QString program = FProgramFile.isEmpty() ? QCoreApplication::applicationFilePath() : FProgramFile;
#ifdef Q_OS_WIN
    if (!program.endsWith(u".exe", Qt::CaseInsensitive))
        throw EPulmekError(Pulmek::tr("Application name expected to end with .exe"));
#endif
    if (program.endsWith(u".exe", Qt::CaseInsensitive))
        return SettingsFileBeside(program.left(program.size() - 4) + QStringLiteral(".ini"));
    return SettingsFileBeside(program + QStringLiteral(".ini"));
}

QString UserSettingsFileName()
{
    // An installed program cannot write beside itself: the user's configuration folder instead.
    return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
           QStringLiteral("/pulmek/pulmek.ini");
}

QString SettingsFileBeside(const QString &besideProgram)
{
    return QFileInfo::exists(besideProgram) ? besideProgram : UserSettingsFileName();
}

QString FoldedSchemeName(const QString &name)
{
    return FoldProfileName(TrimProfileName(name));
}

bool ContainsSchemeName(const QStringList &names, const QString &name)
{
    const QString folded = FoldedSchemeName(name);
    for (const QString &other : names)
        if (FoldedSchemeName(other) == folded)
            return true;
    return false;
}

QStringList SortedSchemeNames(QStringList names)
{
    std::vector<std::pair<QString, QByteArray>> sorted;
    sorted.reserve(size_t(names.size()));
    for (QString &name : names) {
        QByteArray bytes = name.toUtf8();
        sorted.emplace_back(std::move(name), std::move(bytes));
    }
    const TLocaleCollator collator;
    collator.Sort(
        sorted, [](const auto &item) -> const QString & { return item.first; },
        [](const auto &item) -> const QByteArray & { return item.second; });
    QStringList result;
    result.reserve(qsizetype(sorted.size()));
    for (auto &item : sorted)
        result.append(std::move(item.first));
    return result;
}

void InsertSchemeName(QStringList &sorted, const QString &name)
{
    // As SortedSchemeNames orders them: names the locale finds equal by their bytes.
    const TLocaleCollator collator;
    const auto at =
        std::upper_bound(sorted.begin(), sorted.end(), name, [&](const QString &a, const QString &b) {
            const int order = collator.Compare(a, b);
            return order != 0 ? order < 0 : a.toUtf8() < b.toUtf8();
        });
    sorted.insert(at, name);
}

void TSchemeSettings::SetSchemes(const QStringList &names)
{
    FSchemes = SortedSchemeNames(names);
    FList.SchemeListChanged();
}

bool IsSettingsSectionName(const QString &name)
{
    const QString folded = FoldProfileName(TrimProfileName(name));
    return folded == u"common" || folded == u"schemes";
}

QString FindExamplesFile()
{
    const QStringList candidates = {
        QCoreApplication::applicationDirPath() + QStringLiteral("/../share/pulmek/examples.ini"),
        QStringLiteral(PULMEK_SOURCE_EXAMPLES),
    };
    for (const QString &candidate : candidates)
        if (QFileInfo(candidate).isFile())
            return QFileInfo(candidate).canonicalFilePath();
    return {};
}

QString TSchemeSettings::ReadFileName() const
{
    const QString name = SettingsFileName();
    if (FExamplesFile.isEmpty() || QFileInfo::exists(name) || !QFileInfo(FExamplesFile).isReadable())
        return name;
    return FExamplesFile;
}

TProfileFile TSchemeSettings::OpenSettings() const
{
    // The examples are read in place of the file, which keeps its name: a save writes the file.
    const QString name = SettingsFileName();
    const QString read = ReadFileName();
    if (read == name)
        return TProfileFile(name);
    QFile file(read);
    if (!file.open(QIODevice::ReadOnly))
        return TProfileFile(name);
    return TProfileFile(name, file.read(TProfileFile::MaxFileSize));
}

void TSchemeSettings::LoadScheme()
{
    const TProfileFile file = OpenSettings();
    if (FCurrentScheme.isEmpty()) {
        FCurrentScheme = file.ReadString(SectionCommon, KeyScheme, DefaultScheme);
        FList.CurrentSchemeNamed(FCurrentScheme);
        FSchemesInFile = ReadNumberedList(file, SectionSchemes, QString());
        FSchemes = SortedSchemeNames(FSchemesInFile);
        FList.SchemeListChanged();
    }
    FScheme.BaseDir = file.ReadString(FCurrentScheme, KeyBaseDir, DefaultBaseDir);
    // Further sources: BaseDir2, BaseDir3, ... up to the first missing number.
    FScheme.MoreBases.clear();
    for (int n = FirstMoreBase; file.HasKey(FCurrentScheme, KeyBaseDir + QString::number(n)); ++n)
        FScheme.MoreBases.append(file.ReadString(FCurrentScheme, KeyBaseDir + QString::number(n), QString()));
    FScheme.Encode = file.ReadBool(FCurrentScheme, KeyEncode, false);
    FScheme.UnixLineBreaks =
        file.ReadString(FCurrentScheme, KeyLineBreak, QString()).compare(u"LF", Qt::CaseInsensitive) == 0;
    FScheme.Merge = file.ReadBool(FCurrentScheme, KeyMerge, false);
    FScheme.Order = PageOrderNamed(file.ReadString(FCurrentScheme, KeyOrder, QString()).trimmed())
                        .value_or(TPageOrder::Kept);
    FScheme.FoldersFirst = file.ReadBool(FCurrentScheme, KeyFoldersFirst, true);
    FScheme.Filter = file.ReadString(FCurrentScheme, KeyFilter, QString());
    FScheme.ByteOrderMark = file.ReadBool(FCurrentScheme, KeyByteOrderMark, false);
    FScheme.FileType = file.ReadString(FCurrentScheme, KeyFileType, QString());
    FScheme.CheckLinks = file.ReadBool(FCurrentScheme, KeyCheckLinks, false);
    FScheme.DeadLinks = DeadLinksNamed(file.ReadString(FCurrentScheme, KeyDeadLinks, QString()).trimmed())
                            .value_or(TDeadLinks::Keep);
    const TLinkCheckSettings links;
    FScheme.Links.TimeoutMs =
        1000 * ReadNumber(file, FCurrentScheme, KeyLinkTimeout, 1, 600, links.TimeoutMs / 1000);
    FScheme.Links.InFlight = ReadNumber(file, FCurrentScheme, KeyLinksInFlight, 1, 256, links.InFlight);
    FScheme.Links.PerHost = ReadNumber(file, FCurrentScheme, KeyLinksPerHost, 1, 16, links.PerHost);
    FScheme.Links.MaxAgeDays = ReadNumber(file, FCurrentScheme, KeyLinkCacheDays, 0, 36500, links.MaxAgeDays);
    for (TTemplate which : AllTemplates)
        FScheme.Template(which) = ReadNumberedList(file, FCurrentScheme, TemplateKeyPrefix(which));
    FList.SchemeLoaded();
}

QString TSchemeSettings::CommonValue(const QString &key) const
{
    const auto set = FCommonValues.find(key);
    if (set != FCommonValues.end())
        return set->second;
    return OpenSettings().ReadString(SectionCommon, key, QString());
}

void TSchemeSettings::SaveScheme()
{
    TProfileFile file = OpenSettings();
    file.WriteString(SectionCommon, KeyScheme, FCurrentScheme);
    for (const auto &[key, value] : FCommonValues)
        file.WriteString(SectionCommon, key, value);
    // Schemes another program (a second window) added to the file since this one read it join the
    // list, so that writing it keeps them. Names are compared by their folded forms, each made once.
    QSet<QString> known;
    for (const QStringList *names : {&FSchemesInFile, &FSchemesDeleted})
        for (const QString &name : *names)
            known.insert(FoldedSchemeName(name));
    for (const QString &name : FSchemes)
        known.insert(FoldedSchemeName(name));
    bool added = false;
    for (const QString &name : ReadNumberedList(file, SectionSchemes, QString()))
        if (const QString folded = FoldedSchemeName(name); !known.contains(folded)) {
            InsertSchemeName(FSchemes, name);
            known.insert(folded);
            added = true;
        }
    if (added)
        FList.SchemeListChanged();
    FSchemesInFile = FSchemes;
    file.WriteNumberedList(SectionSchemes, QString(), FSchemesInFile);
    if (!FCurrentScheme.isEmpty() && !SectionNameFits(FCurrentScheme)) {
        // Written under a header that reads back as another name, the settings would be lost and
        // pile up in the file: keep the rest, and say so.
        file.Save();
        throw EPulmekError(Pulmek::tr("The settings of scheme \"%1\" cannot be saved: no section of the "
                                      "settings file can hold that name. Add a new scheme to keep them")
                               .arg(FCurrentScheme));
    }
    if (!FCurrentScheme.isEmpty()) {
        file.WriteString(FCurrentScheme, KeyBaseDir, FScheme.BaseDir);
        for (qsizetype n = 0; n < FScheme.MoreBases.size(); ++n)
            file.WriteString(FCurrentScheme, KeyBaseDir + QString::number(FirstMoreBase + n),
                             FScheme.MoreBases.at(n));
        file.EraseNumberedKeys(FCurrentScheme, KeyBaseDir, FirstMoreBase + FScheme.MoreBases.size());
        file.WriteBool(FCurrentScheme, KeyEncode, FScheme.Encode);
        // Written only when it is not the default, so that a scheme saved without it is unchanged.
        if (FScheme.UnixLineBreaks)
            file.WriteString(FCurrentScheme, KeyLineBreak, QStringLiteral("LF"));
        else
            file.EraseKey(FCurrentScheme, KeyLineBreak);
        // The tree's shape is written only where it is not the default: a scheme saved without it
        // is unchanged.
        const auto writeOrErase = [&](const QString &key, const QString &value, bool isDefault) {
            if (isDefault)
                file.EraseKey(FCurrentScheme, key);
            else
                file.WriteString(FCurrentScheme, key, value);
        };
        writeOrErase(KeyMerge, QStringLiteral("1"), !FScheme.Merge);
        writeOrErase(KeyOrder, PageOrderName(FScheme.Order), FScheme.Order == TPageOrder::Kept);
        writeOrErase(KeyFoldersFirst, QStringLiteral("0"), FScheme.FoldersFirst);
        writeOrErase(KeyFilter, FScheme.Filter, FScheme.Filter.isEmpty());
        writeOrErase(KeyByteOrderMark, QStringLiteral("1"), !FScheme.ByteOrderMark);
        writeOrErase(KeyFileType, FScheme.FileType, FScheme.FileType.isEmpty());
        const TLinkCheckSettings links;
        writeOrErase(KeyCheckLinks, QStringLiteral("1"), !FScheme.CheckLinks);
        writeOrErase(KeyDeadLinks, DeadLinksName(FScheme.DeadLinks), FScheme.DeadLinks == TDeadLinks::Keep);
        // A time-out is kept in whole seconds, as the file gives it.
        writeOrErase(KeyLinkTimeout, QString::number(std::max(1, FScheme.Links.TimeoutMs / 1000)),
                     FScheme.Links.TimeoutMs / 1000 == links.TimeoutMs / 1000);
        writeOrErase(KeyLinksInFlight, QString::number(FScheme.Links.InFlight),
                     FScheme.Links.InFlight == links.InFlight);
        writeOrErase(KeyLinksPerHost, QString::number(FScheme.Links.PerHost),
                     FScheme.Links.PerHost == links.PerHost);
        writeOrErase(KeyLinkCacheDays, QString::number(FScheme.Links.MaxAgeDays),
                     FScheme.Links.MaxAgeDays == links.MaxAgeDays);
        for (TTemplate which : AllTemplates)
            file.WriteNumberedList(FCurrentScheme, TemplateKeyPrefix(which), FScheme.Template(which));
    }
    file.Save();
}

void TSchemeSettings::DeleteSchemeSettings()
{
    TProfileFile file = OpenSettings();
    file.EraseSection(SectionSchemes);
    FSchemesInFile.clear();
    if (IsSettingsSectionName(FCurrentScheme)) {
        // The scheme shares the section of the file's own settings: only its own keys go.
        file.EraseKey(FCurrentScheme, KeyBaseDir);
        file.EraseNumberedKeys(FCurrentScheme, KeyBaseDir, FirstMoreBase);
        file.EraseKey(FCurrentScheme, KeyEncode);
        file.EraseKey(FCurrentScheme, KeyLineBreak);
        for (const QString &key :
             {KeyMerge, KeyOrder, KeyFoldersFirst, KeyFilter, KeyByteOrderMark, KeyFileType, KeyCheckLinks,
              KeyDeadLinks, KeyLinkTimeout, KeyLinksInFlight, KeyLinksPerHost, KeyLinkCacheDays})
            file.EraseKey(FCurrentScheme, key);
        for (TTemplate which : AllTemplates)
            file.EraseNumberedKeys(FCurrentScheme, TemplateKeyPrefix(which), 0);
    } else {
        file.EraseSection(FCurrentScheme);
    }
    file.Save();
}
