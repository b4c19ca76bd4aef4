#include "platform/collation.h"
#include "settings/schemesettings.h"

void TSchemeSettings::ButtonAddSchemeClick()
{
    QString name =
        InputQuery(QStringLiteral("Input dialog"), QStringLiteral("Name for the new scheme"), QString());
    if (name.isEmpty())
        return;
    for (QChar &c : name)
        if (c >= u'a' && c <= u'z')
            c = QChar(c.unicode() - u'a' + u'A');
    FCurrentScheme = name;

    const TLocaleCollator collator;
    bool present = false;
    for (qsizetype i = 0; i < SchemeCount() && !present; ++i)
        present = collator.Compare(SchemeText(i), name) == 0;
    if (!present)
        AddScheme(name);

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
