#include "settings/schemesettings.h"

#include <QCoreApplication>

#include "platform/error.h"
#include "platform/profilefile.h"

namespace {

const QString EndOfData = QStringLiteral("END-OF-DATA");
const QString SectionCommon = QStringLiteral("Common");
const QString SectionSchemes = QStringLiteral("Schemes");
const QString KeyScheme = QStringLiteral("Scheme");
const QString KeyBaseDir = QStringLiteral("BaseDir");
const QString KeyEncode = QStringLiteral("Encode");
const QString DefaultScheme = QStringLiteral("Default");
// What stored files and users know as the default base folder; on Linux a walk of it finds nothing.
const QString DefaultBaseDir = QStringLiteral("c:\\");

constexpr TTemplate TemplateOrder[] = {TTemplate::Header, TTemplate::Footer, TTemplate::FolderHeader,
                                       TTemplate::FolderFooter, TTemplate::UrlData};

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
        const QString value = file.ReadString(section, prefix + QString::number(n), EndOfData);
        if (value == EndOfData)
            return list;
        list.append(value);
    }
}

QString TSchemeSettings::ProgramFilePath() const
{
    return QCoreApplication::applicationFilePath();
}

QString TSchemeSettings::SettingsFileName() const
{
    const QString program = ProgramFilePath();
#ifdef Q_OS_WIN
    if (!program.endsWith(u".exe", Qt::CaseInsensitive))
        throw EPulmekError(QStringLiteral("Application name expected to end with .exe"));
#endif
    if (program.endsWith(u".exe", Qt::CaseInsensitive))
        return program.left(program.size() - 4) + QStringLiteral(".ini");
    return program + QStringLiteral(".ini");
}

void TSchemeSettings::LoadScheme()
{
    const TProfileFile file(SettingsFileName());
    if (FCurrentScheme.isEmpty()) {
        FCurrentScheme = file.ReadString(SectionCommon, KeyScheme, DefaultScheme);
        SetCurrentSchemeLabel(FCurrentScheme);
        ClearSchemeList();
        for (const QString &name : ReadNumberedList(file, SectionSchemes, QString()))
            AddScheme(name);
    }
    FBaseDir = file.ReadString(FCurrentScheme, KeyBaseDir, DefaultBaseDir);
    const bool encode = file.ReadBool(FCurrentScheme, KeyEncode, false);
    SetEncodeChecked(encode);
    FEncode = encode;
    for (TTemplate which : TemplateOrder)
        SetTemplateLines(which, ReadNumberedList(file, FCurrentScheme, TemplateKeyPrefix(which)));
}

void TSchemeSettings::SaveScheme()
{
    TProfileFile file(SettingsFileName());
    file.WriteString(SectionCommon, KeyScheme, FCurrentScheme);
    const qsizetype count = SchemeCount();
    for (qsizetype n = 0; n < count; ++n)
        file.WriteString(SectionSchemes, QString::number(n), SchemeText(n));
    file.EraseNumberedKeys(SectionSchemes, QString(), count);
    if (!FCurrentScheme.isEmpty()) {
        file.WriteString(FCurrentScheme, KeyBaseDir, FBaseDir);
        file.WriteBool(FCurrentScheme, KeyEncode, EncodeChecked());
        for (TTemplate which : TemplateOrder) {
            const QString prefix = TemplateKeyPrefix(which);
            const QStringList lines = TemplateLines(which);
            for (qsizetype n = 0; n < lines.size(); ++n)
                file.WriteString(FCurrentScheme, prefix + QString::number(n), lines.at(n));
            file.EraseNumberedKeys(FCurrentScheme, prefix, lines.size());
        }
    }
    file.Save();
}

void TSchemeSettings::DeleteSchemeSettings()
{
    TProfileFile file(SettingsFileName());
    file.EraseSection(SectionSchemes);
    file.EraseSection(FCurrentScheme);
    file.Save();
}
