/*
 * Keeps scheme names in locale order, with a selection flag for each name at the same index, so
 * both lists have to change together.
 */
#include <algorithm>

#include "platform/collation.h"
#include "settings/schemesettings.h"

void TPlainSchemeList::AddScheme(const QString &name)
{
    const TLocaleCollator collator;
    const auto at = std::upper_bound(
        FSchemes.begin(), FSchemes.end(), name,
        [&collator](const QString &a, const QString &b) { return collator.Compare(a, b) < 0; });
    // Goes before the name's insertion, which invalidates the iterator this index is computed
    // from.
    FSelected.insert(at - FSchemes.begin(), false);
    FSchemes.insert(at, name);
}

void TPlainSchemeList::SetSchemes(const QStringList &names)
{
    FSchemes = SortedSchemeNames(names);
    FSelected = QList<bool>(FSchemes.size(), false);
}

void TPlainSchemeList::SetSchemeSelected(qsizetype index, bool selected)
{
    if (selected && !FMultiSelect)
        FSelected.fill(false); // one entry at a time
    FSelected[index] = selected;
}
