#pragma once

#include <QtGlobal>

#include <QString>
#include <QStringList>
#include <array>
#include <vector>

#include "platform/scheme.h"

// The placeholders of the templates, in the order a Url Data block puts them in. Those a template
// knows from the first (the nine of the Url Data template, $title0 and $title1 of the folder
// templates) are each replaced by a pass of their own, in this order, a later pass also acting on
// what an earlier one inserted. The others are put in first, in one scan of each line, and nothing
// is searched for in their values again, so that a title or URL that holds a placeholder's name
// stays as it is.
enum class TPlaceholder : unsigned char
{
    Url1,
    Title2,
    Level,
    Indent,
    Icon,
    Path0,
    Path1,
    Path2,
    Url,
    Title0,
    Title1,
    Day,
    Month,
    Year,
};
inline constexpr size_t PlaceholderCount = 14;

// A set of templates, a bit for each.
using TTemplateSet = unsigned;
constexpr TTemplateSet TemplateBit(TTemplate which)
{
    return 1u << unsigned(which);
}
inline constexpr TTemplateSet EveryTemplate = 0x1F;
inline constexpr TTemplateSet FolderTemplates =
    TemplateBit(TTemplate::FolderHeader) | TemplateBit(TTemplate::FolderFooter);
inline constexpr TTemplateSet UrlData = TemplateBit(TTemplate::UrlData);

struct TPlaceholderInfo
{
    TPlaceholder Id;
    const char *Name;     // as a template writes it
    TTemplateSet KnownIn; // the templates it is replaced in
    TTemplateSet PassIn;  // those where it is replaced by a pass of its own
    const char *Meaning;  // what it stands for, as the help and the window say it
};

// Every placeholder, in the order of TPlaceholder.
inline constexpr std::array<TPlaceholderInfo, PlaceholderCount> Placeholders{{
    {TPlaceholder::Url1, "$url1", UrlData, 0,
     QT_TRANSLATE_NOOP("Pulmek", "the URL escaped for markup (& < > \" ' as entities), for an attribute")},
    {TPlaceholder::Title2, "$title2", FolderTemplates | UrlData, 0,
     QT_TRANSLATE_NOOP("Pulmek",
                       "the title escaped for markup (& < > \" ' as entities), whatever the encode setting")},
    {TPlaceholder::Level, "$level", FolderTemplates | UrlData, 0,
     QT_TRANSLATE_NOOP("Pulmek",
                       "the depth: the base is 1, its folders 2, a bookmark one more than its folder")},
    {TPlaceholder::Indent, "$indent", FolderTemplates | UrlData, 0,
     QT_TRANSLATE_NOOP("Pulmek", "two spaces for each level above 1")},
    {TPlaceholder::Icon, "$icon", UrlData, 0,
     QT_TRANSLATE_NOOP("Pulmek", "the bookmark's icon as a data: URI, empty when there is none")},
    {TPlaceholder::Path0, "$path0", UrlData, UrlData,
     QT_TRANSLATE_NOOP("Pulmek", "the folder that holds the bookmark, as walked")},
    {TPlaceholder::Path1, "$path1", UrlData, UrlData,
     QT_TRANSLATE_NOOP("Pulmek", "that folder below the base, escaped")},
    {TPlaceholder::Path2, "$path2", UrlData, UrlData,
     QT_TRANSLATE_NOOP("Pulmek", "$path1 with / turned into spaces")},
    {TPlaceholder::Url, "$url", UrlData, UrlData,
     QT_TRANSLATE_NOOP("Pulmek", "the URL, ??? when there is none")},
    {TPlaceholder::Title0, "$title0", FolderTemplates | UrlData, FolderTemplates | UrlData,
     QT_TRANSLATE_NOOP("Pulmek", "the folder's name or the bookmark's title")},
    {TPlaceholder::Title1, "$title1", FolderTemplates | UrlData, FolderTemplates | UrlData,
     QT_TRANSLATE_NOOP("Pulmek", "$title0 escaped")},
    {TPlaceholder::Day, "$day", EveryTemplate, UrlData,
     QT_TRANSLATE_NOOP("Pulmek", "today's day of the month")},
    {TPlaceholder::Month, "$month", EveryTemplate, UrlData, QT_TRANSLATE_NOOP("Pulmek", "today's month")},
    {TPlaceholder::Year, "$year", EveryTemplate, UrlData, QT_TRANSLATE_NOOP("Pulmek", "today's year")},
}};

constexpr const TPlaceholderInfo &Placeholder(TPlaceholder id)
{
    return Placeholders[size_t(id)];
}

// Each placeholder's name as text, in the order of TPlaceholder.
const std::array<QString, PlaceholderCount> &PlaceholderTokens();

// A template's placeholders: those put in first, then those replaced by passes, each in the order
// of TPlaceholder.
struct TTemplatePlaceholders
{
    std::vector<TPlaceholder> First;
    std::vector<TPlaceholder> Passes;
    QStringList FirstTokens;
    QStringList PassTokens;
};
const TTemplatePlaceholders &PlaceholdersOf(TTemplate which);

// The names of the placeholders a template knows, in the order of TPlaceholder.
QStringList PlaceholderNames(TTemplate which);
// The template's name as its page is captioned: "Header", "Folder Header", "Url Data"...
QString TemplateCaption(TTemplate which);
