#pragma once

#include <QtGlobal>

#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <vector>

#include "platform/scheme.h"
#include "platform/table.h"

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

// What a placeholder's value is made of: a text of the block, one that stays the same from block
// to block (the folder's, the level's, the date's: made once and handed on as the same string),
// or the icon's bytes.
enum class TValueOf : unsigned char
{
    Url,
    Title,
    Level,
    Indent,
    Icon,
    Folder,      // the folder that holds the bookmark, as walked
    Below,       // that folder below the base, encoded as the encode setting says
    BelowSpaced, // Below with "/" as spaces
    Day,
    Month,
    Year,
};
inline constexpr size_t ValueOfCount = 11;
// Whether the value stays the same from block to block.
constexpr bool Lasting(TValueOf of)
{
    return of != TValueOf::Url && of != TValueOf::Title && of != TValueOf::Icon;
}

// How a value is escaped on its way in.
enum class TValueEscape : unsigned char
{
    None,
    Html,   // for markup, whatever the encode setting
    Encode, // as entities where the encode setting says
};

struct TPlaceholderInfo
{
    TPlaceholder Id;
    const char *Name;     // as a template writes it
    TTemplateSet KnownIn; // the templates it is replaced in
    TTemplateSet PassIn;  // those where it is replaced by a pass of its own
    TValueOf Of;          // its value: made of what, escaped how
    TValueEscape Escape;
    const char *Meaning; // what it stands for, as the help and the window say it
};

// Every placeholder, in the order of TPlaceholder.
inline constexpr auto Placeholders = std::to_array<TPlaceholderInfo>({
    {TPlaceholder::Url1, "$url1", UrlData, 0, TValueOf::Url, TValueEscape::Html,
     QT_TRANSLATE_NOOP("Pulmek", "the URL escaped for markup (& < > \" ' as entities), for an attribute")},
    {TPlaceholder::Title2, "$title2", FolderTemplates | UrlData, 0, TValueOf::Title, TValueEscape::Html,
     QT_TRANSLATE_NOOP("Pulmek",
                       "the title escaped for markup (& < > \" ' as entities), whatever the encode setting")},
    {TPlaceholder::Level, "$level", FolderTemplates | UrlData, 0, TValueOf::Level, TValueEscape::None,
     QT_TRANSLATE_NOOP("Pulmek",
                       "the depth: the base is 1, its folders 2, a bookmark one more than its folder")},
    {TPlaceholder::Indent, "$indent", FolderTemplates | UrlData, 0, TValueOf::Indent, TValueEscape::None,
     QT_TRANSLATE_NOOP("Pulmek", "two spaces for each level above 1")},
    {TPlaceholder::Icon, "$icon", UrlData, 0, TValueOf::Icon, TValueEscape::None,
     QT_TRANSLATE_NOOP("Pulmek", "the bookmark's icon as a data: URI, empty when there is none")},
    {TPlaceholder::Path0, "$path0", UrlData, UrlData, TValueOf::Folder, TValueEscape::None,
     QT_TRANSLATE_NOOP("Pulmek", "the folder that holds the bookmark, as walked")},
    {TPlaceholder::Path1, "$path1", UrlData, UrlData, TValueOf::Below, TValueEscape::None,
     QT_TRANSLATE_NOOP("Pulmek", "that folder below the base, escaped")},
    {TPlaceholder::Path2, "$path2", UrlData, UrlData, TValueOf::BelowSpaced, TValueEscape::None,
     QT_TRANSLATE_NOOP("Pulmek", "$path1 with / turned into spaces")},
    {TPlaceholder::Url, "$url", UrlData, UrlData, TValueOf::Url, TValueEscape::None,
     QT_TRANSLATE_NOOP("Pulmek", "the URL, ??? when there is none")},
    {TPlaceholder::Title0, "$title0", FolderTemplates | UrlData, FolderTemplates | UrlData, TValueOf::Title,
     TValueEscape::None, QT_TRANSLATE_NOOP("Pulmek", "the folder's name or the bookmark's title")},
    {TPlaceholder::Title1, "$title1", FolderTemplates | UrlData, FolderTemplates | UrlData, TValueOf::Title,
     TValueEscape::Encode, QT_TRANSLATE_NOOP("Pulmek", "$title0 escaped")},
    {TPlaceholder::Day, "$day", EveryTemplate, UrlData, TValueOf::Day, TValueEscape::None,
     QT_TRANSLATE_NOOP("Pulmek", "today's day of the month")},
    {TPlaceholder::Month, "$month", EveryTemplate, UrlData, TValueOf::Month, TValueEscape::None,
     QT_TRANSLATE_NOOP("Pulmek", "today's month")},
    {TPlaceholder::Year, "$year", EveryTemplate, UrlData, TValueOf::Year, TValueEscape::None,
     QT_TRANSLATE_NOOP("Pulmek", "today's year")},
});
static_assert(Placeholders.size() == PlaceholderCount && RowsInOrder(Placeholders));
// A value that stays the same from block to block is handed on as it is made.
static_assert(std::all_of(Placeholders.begin(), Placeholders.end(), [](const TPlaceholderInfo &info) {
    return !Lasting(info.Of) || info.Escape == TValueEscape::None;
}));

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
