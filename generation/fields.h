#pragma once

#include <QtGlobal>

#include <QString>
#include <QStringList>
#include <algorithm>
#include <array>
#include <vector>

#include "generation/placeholders.h"
#include "platform/scheme.h"
#include "platform/table.h"
#include "sources/walkstep.h"

// The fields of the general placeholder ${FIELD} and ${FIELD|FILTER|...}: what a block knows of its
// bookmark or folder, put in during the first scan as $title2 is, each through the filters named
// after it, in their order. A name that is no field of the template it stands in, or text not of
// this form, stays as it is written (a script's template literal among it); the page's header and
// footer know no field.
enum class TField : unsigned char
{
    Title,
    Url,
    Folder,
    Path,
    Level,
    Indent,
    Icon,
    Source,
    Base,
    // What the check of links found (unchecked, or empty, where links are not checked).
    Status,
    StatusCode,
    FinalUrl,
    Checked,
    Dead,
    Reason,
    // From here on the details, which sources give only when a template asks for one.
    Added,
    Modified,
    Toolbar,
    // Then the step's texts that are fields (TStepTextInfo::Field), in their order.
};

struct TFieldInfo
{
    TField Id;
    const char *Name;
    TTemplateSet KnownIn;
    bool Time; // a date and time: given as ISO 8601 (UTC) unless |unix or |iso says
    // The attribute a Netscape bookmark file keeps it in; a tag: the tag it follows; "H": the
    // level of the heading a folder is written in.
    const char *Netscape;
    const char *Meaning; // what it stands for, as the help and the window say it
    // For a field that is one of the step's texts, which one.
    TStepText Text = TStepText::Title;
};

inline constexpr auto FixedFields = std::to_array<TFieldInfo>({
    {TField::Title, "title", FolderTemplates | UrlData, false, nullptr,
     QT_TRANSLATE_NOOP("Pulmek", "the bookmark's title; in the folder templates the folder's")},
    {TField::Url, "url", UrlData, false, nullptr,
     QT_TRANSLATE_NOOP("Pulmek", "the bookmark's URL, empty when it has none")},
    {TField::Folder, "folder", FolderTemplates | UrlData, false, nullptr,
     QT_TRANSLATE_NOOP("Pulmek", "the title of the folder that holds the bookmark (or the folder)")},
    {TField::Path, "path", FolderTemplates | UrlData, false, nullptr,
     QT_TRANSLATE_NOOP(
         "Pulmek",
         "the folder that holds the bookmark (in the folder templates, the folder itself) below the base, as "
         "$path1 but unescaped")},
    {TField::Level, "level", FolderTemplates | UrlData, false, "H",
     QT_TRANSLATE_NOOP("Pulmek", "the depth, as $level")},
    {TField::Indent, "indent", FolderTemplates | UrlData, false, nullptr,
     QT_TRANSLATE_NOOP("Pulmek", "two spaces for each level above 1, as $indent")},
    {TField::Icon, "icon", UrlData, false, "ICON",
     QT_TRANSLATE_NOOP("Pulmek", "the bookmark's icon as a data: URI, as $icon")},
    {TField::Source, "source", FolderTemplates | UrlData, false, nullptr,
     QT_TRANSLATE_NOOP("Pulmek", "the title of the source's base")},
    {TField::Base, "base", FolderTemplates, false, nullptr,
     QT_TRANSLATE_NOOP("Pulmek",
                       "\"true\" for the folder the page is made of (the base of its one source, or of the "
                       "sources merged), else empty")},
    {TField::Status, "status", UrlData, false, nullptr,
     QT_TRANSLATE_NOOP("Pulmek",
                       "what the check of links found: ok, redirect, gone (404, 410), error (another error "
                       "status), unreachable (no answer, a name not found, a TLS failure), or unchecked")},
    {TField::StatusCode, "status_code", UrlData, false, nullptr,
     QT_TRANSLATE_NOOP("Pulmek", "the HTTP status the check was answered with (for a redirect, the first "
                                 "redirect's), empty where there was none")},
    {TField::FinalUrl, "final_url", UrlData, false, nullptr,
     QT_TRANSLATE_NOOP("Pulmek", "where the check's redirects led: the URL of its last answer (without a "
                                 "password); empty where it followed none")},
    {TField::Checked, "checked", UrlData, true, nullptr,
     QT_TRANSLATE_NOOP("Pulmek", "when its link was checked")},
    {TField::Dead, "dead", UrlData, false, nullptr,
     QT_TRANSLATE_NOOP("Pulmek", "\"true\" for a link found gone or unreachable where the scheme's DeadLinks "
                                 "setting is mark, else empty")},
    {TField::Reason, "reason", UrlData, false, nullptr,
     QT_TRANSLATE_NOOP("Pulmek", "why the check found its link unreachable or an error where the status does "
                                 "not say it: a name not found, a connection refused, the TLS failure, no "
                                 "answer in time, too many redirects; else empty")},
    {TField::Added, "added", FolderTemplates | UrlData, true, "ADD_DATE",
     QT_TRANSLATE_NOOP("Pulmek", "when it was added, where the source says")},
    {TField::Modified, "modified", FolderTemplates | UrlData, true, "LAST_MODIFIED",
     QT_TRANSLATE_NOOP("Pulmek", "when it was last changed, where the source says")},
    {TField::Toolbar, "toolbar", FolderTemplates, false, "PERSONAL_TOOLBAR_FOLDER",
     QT_TRANSLATE_NOOP("Pulmek", "\"true\" for the browser's toolbar folder, else empty")},
});
static_assert(RowsInOrder(FixedFields));

inline constexpr size_t FieldCount =
    FixedFields.size() +
    size_t(std::count_if(StepTexts.begin(), StepTexts.end(),
                         [](const TStepTextInfo &text) { return text.Field != nullptr; }));

// Every field: the fixed ones, then one for each of the step's texts that is a field.
inline constexpr std::array<TFieldInfo, FieldCount> Fields = [] {
    std::array<TFieldInfo, FieldCount> fields{};
    size_t n = 0;
    for (const TFieldInfo &field : FixedFields)
        fields[n++] = field;
    for (const TStepTextInfo &text : StepTexts)
        if (text.Field) {
            const TTemplateSet knownIn = text.OfFolders ? FolderTemplates | UrlData : UrlData;
            fields[n] = {TField(n), text.Field, knownIn, false, text.Netscape, text.Meaning, text.Id};
            ++n;
        }
    return fields;
}();
static_assert(RowsInOrder(Fields));

enum class TFilter : unsigned char
{
    Html,
    Xml,
    Md,
    MdUrl,
    Json,
    Csv,
    Tsv,
    Url,
    Iso,
    Unix,
    DateTime,
    Attr,
    JsonArray,
    Netscape,
    Repeat,
    If,
    IfNot,
    NotBase,
};

struct TFilterInfo
{
    TFilter Id;
    const char *Name;
    bool ForTime;          // only for a time field, and only first
    const char *Meaning;   // what it makes of the value
    bool Argument = false; // written |name:TEXT, the text taken as it stands up to the next | or }
};

inline constexpr auto Filters = std::to_array<TFilterInfo>({
    {TFilter::Html, "html", false, QT_TRANSLATE_NOOP("Pulmek", "escaped for markup, as $title2")},
    {TFilter::Xml, "xml", false,
     QT_TRANSLATE_NOOP(
         "Pulmek",
         "escaped for XML 1.0 as for markup, tabs and line breaks as references, and what XML cannot hold "
         "(control characters, U+FFFE, U+FFFF, "
         "a broken surrogate pair) as U+FFFD")},
    {TFilter::Md, "md", false,
     QT_TRANSLATE_NOOP(
         "Pulmek",
         "Markdown text that forms nothing in CommonMark, GitHub's Markdown, Python-Markdown or pandoc: "
         "\\ ` * _ [ ] { backslash-escaped, < & ~ | $ ^ @ as character references, what begins a heading, "
         "quote or list escaped at the start, line breaks as spaces, blanks it begins with as &#32;")},
    {TFilter::MdUrl, "mdurl", false,
     QT_TRANSLATE_NOOP(
         "Pulmek", "a Markdown link destination: blanks ( ) < > \\ | \" ' ` percent-encoded, & as &amp;")},
    {TFilter::Json, "json", false,
     QT_TRANSLATE_NOOP(
         "Pulmek",
         "the contents of a JSON string; < > & and U+2028, U+2029 as \\u escapes too, so that it may stand "
         "in a <script>")},
    {TFilter::Csv, "csv", false, QT_TRANSLATE_NOOP("Pulmek", "an RFC 4180 field, quoted where it must be")},
    {TFilter::Tsv, "tsv", false, QT_TRANSLATE_NOOP("Pulmek", "tabs and line breaks as spaces")},
    {TFilter::Url, "url", false, QT_TRANSLATE_NOOP("Pulmek", "percent-encoded for a URL's query")},
    {TFilter::Iso, "iso", true,
     QT_TRANSLATE_NOOP("Pulmek", "a time as ISO 8601 in UTC: 2026-12-16T08:30:00Z")},
    {TFilter::Unix, "unix", true, QT_TRANSLATE_NOOP("Pulmek", "a time as seconds since 1970")},
    {TFilter::DateTime, "datetime", true,
     QT_TRANSLATE_NOOP("Pulmek",
                       "a time as a spreadsheet reads a date and time, in UTC: 2026-12-16 08:30:00")},
    {TFilter::Attr, "attr", false,
     QT_TRANSLATE_NOOP(
         "Pulmek",
         "an attribute named as the field, its value escaped as by |xml, a blank before it (as in XBEL: "
         "added=\"2023-11-14T22:13:20Z\"), or nothing when the value is empty; last")},
    {TFilter::JsonArray, "jsonarray", false,
     QT_TRANSLATE_NOOP(
         "Pulmek", "a comma-separated value (tags) as a JSON array of strings, each trimmed and escaped as "
                   "by |json, empty ones left out: [\"a\",\"b\"]; last")},
    {TFilter::Netscape, "netscape", false,
     QT_TRANSLATE_NOOP(
         "Pulmek",
         "as a Netscape bookmark file keeps it: an attribute with a blank before it "
         "(ADD_DATE=\"1700000000\", "
         "LAST_MODIFIED, TAGS, SHORTCUTURL, ICON, PERSONAL_TOOLBAR_FOLDER), a note behind <DD>, nothing when "
         "it is empty (browsers take an attribute that is there, even empty, for a value); for the level, "
         "the "
         "heading a folder is written in: 1 for the base, whose <H1> titles the file and whose list is the "
         "file's own, as browsers write it, else 3. Alone, and only for those fields")},
    {TFilter::Repeat, "repeat", false,
     QT_TRANSLATE_NOOP("Pulmek",
                       "the text after the colon as many times as the value says (${level|repeat:#} gives ## "
                       "for a folder of the base), nothing for a value that is no number"),
     true},
    {TFilter::If, "if", false,
     QT_TRANSLATE_NOOP("Pulmek", "the text after the colon where the value is not empty, else nothing"),
     true},
    {TFilter::IfNot, "ifnot", false,
     QT_TRANSLATE_NOOP("Pulmek", "the text after the colon where the value is empty, else nothing"), true},
    {TFilter::NotBase, "notbase", false,
     QT_TRANSLATE_NOOP("Pulmek", "the value, but nothing in the blocks of the folder ${base} names")},
});
static_assert(RowsInOrder(Filters));

// A ${...} of a template: its text as written, its field and its filters, each with the text after
// its colon (empty for a filter that takes none).
struct TFieldUse
{
    QString Text;
    TField Field;
    std::vector<TFilter> Filters;
    std::vector<QString> Arguments;
};

// The ${...} of the template's lines that name its fields, each text once, in the order they
// stand. Raises EPulmekError for a filter that is not known or does not fit its field, naming it
// and where it stands: "unknown filter |mdd in ${title|mdd} (Url Data, line 1)".
std::vector<TFieldUse> FieldUses(TTemplate which, const QStringList &lines);

// The fields a template knows, as "${name}", in the table's order; none for the page's header and
// footer.
QStringList FieldNames(TTemplate which);
// The filters' names, as "|name".
QStringList FilterNames();

// The texts of uses, for the template's first scan.
QStringList FieldUseTexts(const std::vector<TFieldUse> &uses);

// A use's value: the field's text (or its time, for a time field) through its filters; base: the
// block is one of the folder the page is made of (${base}).
QString FieldValue(const TFieldUse &use, const QString &text, qint64 time, bool base = false);

// What a template's lines hold that looks like a field but is none, each a warning naming the field
// that is meant: a name that differs from one only by case or blanks, or by one letter added, left
// out or changed, or two swapped ("${Title} (Url Data, line 1) is no field; ${title} is meant?").
// Each text once.
QStringList FieldNameWarnings(TTemplate which, const QStringList &lines);

// The filters, each on its own.
QString FilterXml(QStringView text);
QString FilterMarkdown(QStringView text);
QString FilterMarkdownUrl(QStringView text);
QString FilterJson(QStringView text);
QString FilterCsv(QStringView text);
QString FilterTsv(QStringView text);
// Whether a character is one FilterTsv makes a space: a tab or what any line-based reader takes for a
// line break.
bool IsTsvBreak(QChar c);
QString FilterUrl(QStringView text);
// A time (milliseconds since 1970) as ISO 8601 in UTC, or as seconds since 1970; empty for none.
QString IsoTime(qint64 time);
QString UnixTime(qint64 time);
// A time as "2026-12-16 08:30:00" (UTC); empty for NoTime.
QString SpreadsheetTime(qint64 time);
// A comma-separated text as a JSON array of its non-empty items, trimmed.
QString FilterJsonArray(QStringView text);
