/*
 * Turns the Placeholders table into Qt strings and lists for each template. The tokens and lists
 * are built once, on first use, and returned by reference; names and captions are made anew on
 * each call. Results built from the table keep its order.
 */
#include "generation/placeholders.h"

#include "platform/language.h"

const std::array<QString, PlaceholderCount> &PlaceholderTokens()
{
    static const std::array<QString, PlaceholderCount> tokens = [] {
        std::array<QString, PlaceholderCount> made;
        for (size_t i = 0; i < PlaceholderCount; ++i)
            made[i] = QString::fromLatin1(Placeholders[i].Name);
        return made;
    }();
    return tokens;
}

const TTemplatePlaceholders &PlaceholdersOf(TTemplate which)
{
    static const std::array<TTemplatePlaceholders, AllTemplates.size()> all = [] {
        std::array<TTemplatePlaceholders, AllTemplates.size()> made;
        for (TTemplate t : AllTemplates) {
            TTemplatePlaceholders &of = made[size_t(t)];
            for (const TPlaceholderInfo &info : Placeholders) {
                if (!(info.KnownIn & TemplateBit(t)))
                    continue;
                // Id and token go in together, so an index means the same placeholder in both
                // lists. $day, known everywhere but a pass only in Url Data, lands in First for
                // Header and in Passes for Url Data.
                const bool pass = info.PassIn & TemplateBit(t);
                (pass ? of.Passes : of.First).push_back(info.Id);
                (pass ? of.PassTokens : of.FirstTokens).append(QString::fromLatin1(info.Name));
            }
        }
        return made;
    }();
    return all[size_t(which)];
}

QStringList PlaceholderNames(TTemplate which)
{
    QStringList names;
    for (const TPlaceholderInfo &info : Placeholders)
        if (info.KnownIn & TemplateBit(which))
            names.append(QString::fromLatin1(info.Name));
    return names;
}

QString TemplateCaption(TTemplate which)
{
    switch (which) {
    case TTemplate::Header:
        return Pulmek::tr("Header");
    case TTemplate::Footer:
        return Pulmek::tr("Footer");
    case TTemplate::FolderHeader:
        return Pulmek::tr("Folder Header");
    case TTemplate::FolderFooter:
        return Pulmek::tr("Folder Footer");
    case TTemplate::UrlData:
        return Pulmek::tr("Url Data");
    }
    // Reached only by a value outside the five cases: gives a null string.
    return {};
}
