#include "platform/collation.h"
#include "platform/error.h"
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
            QStringLiteral("The name \"%1\" cannot be a scheme's name: it may not hold \"]\", begin "
                           "with \"[\", or hold a line break or another control character")
                .arg(name));
    if (IsSettingsSectionName(name))
        throw EPulmekError(QStringLiteral("The name \"%1\" is taken by the settings file's own section [%2]")
                               .arg(name, trimmed));
}

} // namespace

void TSchemeSettings::ButtonAddSchemeClick()
{
    QString name =
        InputQuery(QStringLiteral("Input dialog"), QStringLiteral("Name for the new scheme"), QString());
    if (name.isEmpty())
        return;
    for (QChar &c : name)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    CheckNewSchemeName(name);
    FCurrentScheme = name;

    const TLocaleCollator collator;
    bool present = false;
    for (qsizetype i = 0; i < SchemeCount() && !present; ++i)
        present = collator.Compare(SchemeText(i), name) == 0;
    if (!present)
        AddScheme(name);
    // Added again here, it is no longer one that this window deleted.
    FSchemesDeleted.removeIf([&name](const QString &deleted) { return ContainsSchemeName({deleted}, name); });

    // Mark the entry that equals the name byte for byte. A failure here is of no consequence.
    try {
        SetSchemeMultiSelect(true);
        for (qsizetype i = 0; i < SchemeCount(); ++i)
            SetSchemeSelected(i, false);
        for (qsizetype i = 0; i < SchemeCount(); ++i)
            if (SchemeText(i) == name)
                SetSchemeSelected(i, true);
        SetSchemeMultiSelect(false);
    } catch (...) {
    }
}

void TSchemeSettings::ListBoxSchemesClick()
{
    SaveScheme();
    QString name;
    for (qsizetype i = 0; i < SchemeCount(); ++i)
        if (SchemeSelected(i))
            name = SchemeText(i);
    SetCurrentSchemeLabel(name);
    FCurrentScheme = name;
    LoadScheme();
}

void TSchemeSettings::ButtonDeleteSchemeClick()
{
    DeleteSchemeSettings();
    for (qsizetype i = 0; i < SchemeCount(); ++i) {
        if (SchemeSelected(i)) {
            FSchemesDeleted.append(SchemeText(i));
            DeleteScheme(i);
            break;
        }
    }
    FCurrentScheme.clear();
}

void TSchemeSettings::ButtonSaveSchemeClick()
{
    SaveScheme();
}
