#include <algorithm>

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

QString TSchemeSettings::AddScheme(const QString &typed)
{
    if (typed.isEmpty())
        return QString();
    // Upper-cased in full, not in ASCII only: "für" becomes "FÜR".
    const QString name = typed.toUpper();
    CheckNewSchemeName(name);
    FCurrentScheme = name;
    // The current scheme's name is the new one at once, as choosing a scheme makes it.
    FList.CurrentSchemeNamed(name);
    const TLocaleCollator collator;
    const bool present = std::any_of(FSchemes.begin(), FSchemes.end(), [&](const QString &scheme) {
        return collator.Compare(scheme, name) == 0;
    });
    if (!present) {
        InsertSchemeName(FSchemes, name);
        FList.SchemeListChanged();
    }
    // Added again here, it is no longer one that this program deleted.
    FSchemesDeleted.removeIf([&name](const QString &deleted) { return ContainsSchemeName({deleted}, name); });
    return name;
}

void TSchemeSettings::SwitchTo(const QString &name)
{
    SaveScheme();
    FList.CurrentSchemeNamed(name);
    FCurrentScheme = name;
    LoadScheme();
}

void TSchemeSettings::DeleteScheme(const QString &name)
{
    DeleteSchemeSettings();
    if (const qsizetype at = FSchemes.indexOf(name); !name.isNull() && at >= 0) {
        FSchemesDeleted.append(FSchemes.takeAt(at));
        FList.SchemeListChanged();
    }
    FCurrentScheme.clear();
}
