#include "platform/collation.h"
#include "platform/error.h"
#include "platform/language.h"
#include "platform/profile.h"
#include "platform/profilefile.h"
#include "settings/schemesettings.h"

namespace {

// A new scheme's name must be one a section header holds and reading finds again, and must not
// take one of the settings file's own sections, which deleting the scheme would erase.
void CheckNewSchemeName(const QString &name)
{
    const QStringView trimmed = TrimProfileName(name);
    bool control = false;
    for (QChar c : name)
        control = control || c.category() == QChar::Other_Control || c == QChar::LineSeparator ||
                  c == QChar::ParagraphSeparator;
    if (control || !SectionNameFits(name) || trimmed.startsWith(u'['))
        throw EPulmekError(
            Pulmek::tr("The name \"%1\" cannot be a scheme's name: it may not hold \"]\", begin "
                       "with \"[\", or hold a line break or another control character")
                .arg(name));
    if (IsSettingsSectionName(name))
        throw EPulmekError(Pulmek::tr("The name \"%1\" is taken by the settings file's own section [%2]")
                               .arg(name, trimmed));
}

} // namespace

void TSchemeSettings::ButtonAddSchemeClick()
{
    QString name =
        FList.InputQuery(Pulmek::tr("Input dialog"), Pulmek::tr("Name for the new scheme"), QString());
    if (name.isEmpty())
        return;
    // Upper-cased in full, not in ASCII only: "für" becomes "FÜR".
    name = name.toUpper();
    CheckNewSchemeName(name);
    FCurrentScheme = name;
    // The label names the new current scheme at once, as choosing a scheme does.
    FList.SetCurrentSchemeLabel(name);

    const TLocaleCollator collator;
    bool present = false;
    for (qsizetype i = 0; i < FList.SchemeCount() && !present; ++i)
        present = collator.Compare(FList.SchemeText(i), name) == 0;
    if (!present)
        FList.AddScheme(name);
    // Added again here, it is no longer one that this window deleted.
    FSchemesDeleted.removeIf([&name](const QString &deleted) { return ContainsSchemeName({deleted}, name); });

    // Mark the entry that equals the name byte for byte. A failure here is of no consequence.
    try {
        FList.SetSchemeMultiSelect(true);
        for (qsizetype i = 0; i < FList.SchemeCount(); ++i)
            FList.SetSchemeSelected(i, false);
        for (qsizetype i = 0; i < FList.SchemeCount(); ++i)
            if (FList.SchemeText(i) == name)
                FList.SetSchemeSelected(i, true);
        FList.SetSchemeMultiSelect(false);
    } catch (...) {
    }
}

void TSchemeSettings::ListBoxSchemesClick()
{
    SaveScheme();
    QString name;
    for (qsizetype i = 0; i < FList.SchemeCount(); ++i)
        if (FList.SchemeSelected(i))
            name = FList.SchemeText(i);
    FList.SetCurrentSchemeLabel(name);
    FCurrentScheme = name;
    LoadScheme();
}

void TSchemeSettings::ButtonDeleteSchemeClick()
{
    DeleteSchemeSettings();
    for (qsizetype i = 0; i < FList.SchemeCount(); ++i) {
        if (FList.SchemeSelected(i)) {
            FSchemesDeleted.append(FList.SchemeText(i));
            FList.DeleteScheme(i);
            break;
        }
    }
    FCurrentScheme.clear();
}

void TSchemeSettings::ButtonSaveSchemeClick()
{
    SaveScheme();
}
