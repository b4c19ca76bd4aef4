/*
 * Parses the command line of pulmek-cli and writes its help text, man page and bash completion
 * script. These outputs draw on one table, which CliOptions() joins from four lists: a row holds
 * an option's names, the name and kind of its value, its description, the names it excludes and
 * the function that stores it in TOptions. A new row therefore reaches the parser, the help, the
 * man page and the completion without further code. ParseOptions() hands the rows to
 * QCommandLineParser, checks the exclusions and runs Apply for each option that was given; bad
 * usage leaves as an EUsageError. The texts share Wrap() for line breaks, and the man page passes
 * its prose through Troff() as well.
 */
#include "cli/options.h"

#include "platform/language.h"

#include <QCommandLineParser>
#include <QRegularExpression>

#include "generation/fields.h"
#include "generation/placeholders.h"
#include "platform/language.h"
#include "sources/bookmarkfile.h"

namespace {

// Bounds the lines of the help, its synopsis included, and the source lines of the man page's
// paragraphs.
constexpr qsizetype HelpWidth = 100;
// The column at which the help's descriptions begin. They get the rest of the width, 100 - 24 = 76
// characters.
constexpr qsizetype HelpIndent = 24;

// What a template file option's description says of its template.
QString TemplateDescription(TTemplate which, const QString &what)
{
    // Placeholders come first, then the fields behind a semicolon: placeholders a and b with field
    // c give "what (a, b; c)". A template without fields gets neither the semicolon nor an empty
    // list. The arguments go in with one arg() call, so a percent sign and digit inside an
    // inserted text would not be taken for a place to fill.
    const QStringList fields = FieldNames(which);
    return QStringLiteral("%1 (%2%3)")
        .arg(what, PlaceholderNames(which).join(QStringLiteral(", ")),
             fields.isEmpty() ? QString() : QStringLiteral("; ") + fields.join(QStringLiteral(", ")));
}

// Has no final full stop, since both HelpText() and ManPage() add one. It is kept as plain text
// without troff markup because the help prints it as it stands; the man page escapes it on the
// way.
const QString Intro = QStringLiteral(
    "Reads the sources of a scheme (a folder tree of Internet shortcut files, a bookmarks file or a "
    "browser's "
    "store) and writes one page: the header template, then for each folder its folder header, a url data "
    "block for each bookmark, the blocks of its subfolders and its folder footer, then the footer template. "
    "The sources, the encode setting, the line ends and the templates come from a scheme of the settings "
    "file; the options below override them");

// Ends without a full stop like Intro. The filter names are asked for while this file's globals
// are set up, before main() runs, so the list is fixed from then on.
const QString Outro =
    QStringLiteral(
        "Each page line ends with CR LF (or LF). Parts of a source that cannot be read (a folder that cannot "
        "be listed, a file that cannot be opened) are named on standard error; the page is written without "
        "them. SIGINT, SIGTERM and SIGHUP (a closed terminal) end a run without writing the page. A field "
        "${name} may be followed by filters, each behind a bar, which make its value safe for the page's "
        "format: ${title|md}, ${url|mdurl}, ${added|unix}; the filters are ") +
    FilterNames().join(QStringLiteral(", ")) +
    QStringLiteral(" (see the manual page). A filter that is not known or does not fit its field is an error "
                   "before anything is read");

// Both users add the full stop; the help also puts "Exit status: " before it, while the man page
// has a section heading instead.
const QString ExitStatus = QStringLiteral(
    "0 done, 1 failure (the message follows \"pulmek-cli: \" on standard error), 2 wrong usage, 3 done, but "
    "parts of the source could not be read (each is named on standard error; the page is written without "
    "them), 130, 143 or 129 ended by SIGINT, SIGTERM or SIGHUP (the page is not written, and no temporary "
    "copy of a browser's database stays behind). An icon store that cannot be read is said on standard "
    "error and does not change the exit status");

// Words of a text, wrapped at width, each line after the first indented.
QString Wrap(const QString &text, qsizetype firstRoom, qsizetype room, const QString &indent)
{
    // Breaks lines greedily: a word joins the current line as long as it fits, with one blank
    // before it. With both limits at 5, "aa bb cc" gives "aa bb" (2 + 1 + 2 = 5 still fits) and
    // then "cc" (5 + 1 + 2 = 8 does not). The result has no newline at its end, so callers add
    // their own.
    QString out;
    qsizetype lineLength = 0;
    // The first line has a limit of its own, for a caller whose first line begins after other
    // text. Once a break is made, the limit is room for the rest of the text.
    qsizetype limit = firstRoom;
    // Splits at blanks only and drops empty parts, so runs of blanks shrink to one. A newline in
    // the text would stay inside a word and be counted as one of its characters.
    for (const QString &word : text.split(u' ', Qt::SkipEmptyParts)) {
        // A break needs something on the line already. A word longer than the limit therefore
        // stands on a line of its own, uncut, and an overlong first word causes no empty line
        // before it.
        if (lineLength > 0 && lineLength + 1 + word.size() > limit) {
            // The indent is not counted in lineLength, so a caller that indents must pass a limit
            // already reduced by it, as HelpText() does with HelpWidth - HelpIndent.
            out += u'\n' + indent;
            lineLength = 0;
            limit = room;
        } else if (lineLength > 0) {
            out += u' ';
            ++lineLength;
        }
        out += word;
        lineLength += word.size();
    }
    return out;
}

// An option as the help and the synopsis write it: "-o, --output FILE".
QString OptionSpelling(const TOptionInfo &option, const QString &separator = QStringLiteral(", "))
{
    // A name of one letter gets one dash, a longer one two. The same rule is applied in
    // SynopsisItems(), ManPage() and BashCompletion(), so a change to it has to be made in each of
    // them.
    QStringList names;
    for (const QString &name : option.Names)
        names.append((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
    QString spelling = names.join(separator);
    // The value's name is written once, after the last spelling. The synopsis and the man page
    // repeat it after each spelling instead.
    if (!option.ValueName.isEmpty())
        spelling += u' ' + option.ValueName;
    return spelling;
}

// The synopsis' brackets: each option, or each group of options that exclude each other.
QStringList SynopsisItems()
{
    QStringList items;
    const QList<TOptionInfo> &options = CliOptions();
    for (qsizetype i = 0; i < options.size(); ++i) {
        const TOptionInfo &option = options[i];
        // Skips an option that the bracket of its predecessor already holds. Only the neighbour is
        // compared, so the options of a group must stand next to each other in the table; apart,
        // they would get separate brackets. Group 0 means no group, and such options are not
        // joined even when they are neighbours.
        if (option.Group != 0 && i > 0 && options[i - 1].Group == option.Group)
            continue;
        QStringList alternatives;
        // Collects the run of options that share the group. The test j == i lets an option of
        // group 0 into its own bracket, where the group test alone would leave the bracket empty.
        // The first two rows, both of group 1, become [--settings FILE | --no-settings].
        for (qsizetype j = i;
             j < options.size() && (j == i || (option.Group != 0 && options[j].Group == option.Group)); ++j) {
            const TOptionInfo &alternative = options[j];
            // Each name of an option that takes a value spelled with it: [-o FILE | --output FILE].
            for (const QString &name : alternative.Names)
                alternatives.append(
                    (name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name +
                    (alternative.ValueName.isEmpty() ? QString() : u' ' + alternative.ValueName));
        }
        items.append(u'[' + alternatives.join(QStringLiteral(" | ")) + u']');
    }
    return items;
}

// Text for troff: backslashes and minus signs escaped, no line beginning with a dot.
QString Troff(QString text)
{
    // Backslashes must go first, because the next step adds some of its own. From a-b\c this gives
    // a-b\ec and then a\-b\ec; in the other order the new backslash would be escaped too, and the
    // page would show it.
    text.replace(u'\\', QStringLiteral("\\e"));
    text.replace(u'-', QStringLiteral("\\-"));
    text.replace(QRegularExpression(QStringLiteral("^([.'])"), QRegularExpression::MultilineOption),
                 QStringLiteral("\\\\&\\1"));
    return text;
}

// A paragraph for troff, wrapped at the help's width.
QString TroffParagraph(const QString &text)
{
    return Wrap(Troff(text), HelpWidth, HelpWidth, QString()) + u'\n';
}

} // namespace

namespace {

// Option names as a sentence lists them: '--a', '--b' and '--c'.
QString ListedNames(const QStringList &names)
{
    // The list must not be empty, since takeLast() needs an element. ParseOptions() calls this
    // only after finding one of the excluded names set, so there is at least one.
    QStringList quoted;
    for (const QString &name : names)
        quoted.append(QStringLiteral("'--%1'").arg(name));
    // Taking the last name off first leaves the names that are joined by commas. One name comes
    // back alone; settings, scheme and list-schemes give '--settings', '--scheme' and
    // '--list-schemes' with the "and" before the last.
    const QString last = quoted.takeLast();
    return quoted.isEmpty() ? last : Pulmek::tr("%1 and %2").arg(quoted.join(QStringLiteral(", ")), last);
}

// A template file option's row.
TOptionInfo TemplateOption(const char *name, TTemplate which, const QString &description)
{
    // The lambda captures which by value, as it is stored in the table and runs long after this
    // call has returned.
    return {.Names = {QString::fromLatin1(name)},
            .ValueName = QStringLiteral("FILE"),
            .Value = TOptionInfo::TValue::File,
            .Description = description,
            .Apply = [which](TOptions &options, const QStringList &values) {
                // Stores the file's name under its template and does not open the file. When the
                // option is repeated, the last name counts.
                options.TemplateFiles[which] = values.last();
            }};
}

// A flag's row.
TOptionInfo FlagOption(QStringList names, int group, const char *description,
                       std::function<void(TOptions &options)> set, QStringList excludes = {})
{
    // An empty ValueName is what makes QCommandLineParser treat the option as a flag that takes no
    // value. The list of values is then empty, so Apply ignores it and calls set; calling last()
    // on it, as the options with values do, would not be valid here.
    return {.Names = std::move(names),
            .ValueName = {},
            .Group = group,
            .Description = QString::fromLatin1(description),
            .Apply = [set = std::move(set)](TOptions &options, const QStringList &) { set(options); },
            .Excludes = std::move(excludes)};
}

// Takes the last value given and compares it in lower case, so CRLF works like crlf. The error
// message quotes the value as it was typed.
void ApplyLineBreak(TOptions &options, const QStringList &values)
{
    const QString value = values.last().toLower();
    if (value != u"crlf" && value != u"lf")
        throw EUsageError(Pulmek::tr("invalid line break '%1', expected crlf or lf").arg(values.last()));
    options.UnixLineBreaks = value == u"lf";
}

// The name is looked up by PageOrderNamed(), and an empty result is turned into a usage error
// before it is dereferenced. The words in the message and in the option's row are written out by
// hand, so a new order has to be added there as well.
void ApplyOrder(TOptions &options, const QStringList &values)
{
    const std::optional<TPageOrder> order = PageOrderNamed(values.last());
    if (!order)
        throw EUsageError(
            Pulmek::tr("invalid order '%1', expected kept, name, added or url").arg(values.last()));
    options.Order = *order;
}

// Accepts either word in any case and keeps the choice as a bool: LAST gives false, First gives
// true. Other values throw before the option is touched.
void ApplyFolders(TOptions &options, const QStringList &values)
{
    const QString value = values.last().toLower();
    if (value != u"first" && value != u"last")
        throw EUsageError(Pulmek::tr("invalid folders '%1', expected first or last").arg(values.last()));
    options.FoldersFirst = value == u"first";
}

// Works like ApplyOrder(): DeadLinksNamed() decides which words are known, while the message and
// the option's row spell them out separately and must be kept in step with it.
void ApplyDeadLinks(TOptions &options, const QStringList &values)
{
    const std::optional<TDeadLinks> deadLinks = DeadLinksNamed(values.last());
    if (!deadLinks)
        throw EUsageError(
            Pulmek::tr("invalid dead links '%1', expected keep, mark or drop").arg(values.last()));
    options.DeadLinks = *deadLinks;
}

// Two tests have to pass. The pattern fixes the shape, four, two and two digits, which 2026-2-3
// does not have; QDate checks the calendar, which turns down 2026-02-30 although its shape is
// right.
void ApplyDate(TOptions &options, const QStringList &values)
{
    const QString &text = values.last();
    // Static, so that the pattern is built once and not again for each call.
    static const QRegularExpression format(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
    const QDate parsed = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    if (!format.match(text).hasMatch() || !parsed.isValid())
        throw EUsageError(Pulmek::tr("invalid date '%1', expected YYYY-MM-DD").arg(text));
    options.Date = parsed;
}

// The options that choose the settings, the scheme, its sources and how its page is written.
QList<TOptionInfo> SchemeOptions()
{
    using V = TOptionInfo::TValue;
    // The order of the rows is the order in the synopsis, the help, the man page and the
    // completion. An exclusion needs to be listed on one side only, because ParseOptions() looks
    // at the Excludes of each option that was given: --no-settings names --settings, and the pair
    // is refused whichever came first on the command line.
    return {
        {.Names = {"settings"},
         .ValueName = "FILE",
         .Value = V::File,
         .Group = 1,
         .Description =
             "the settings file to read, which must exist (default: pulmek.ini beside pulmek-cli when "
             "it exists, else ~/.config/pulmek/pulmek.ini, else the example schemes); it is never "
             "written",
         .Apply = [](TOptions &options, const QStringList &values) { options.Settings = values.last(); }},
        FlagOption({"no-settings"}, 1,
                   "read no settings file: --base is needed, the templates are empty unless given as files, "
                   "and encoding is off unless --encode is given",
                   [](TOptions &options) { options.NoSettings = true; },
                   {"settings", "scheme", "list-schemes"}),
        {.Names = {"scheme"},
         .ValueName = "NAME",
         .Value = V::Scheme,
         .Description = "the scheme to use (default: the current scheme of the settings file)",
         .Apply = [](TOptions &options, const QStringList &values) { options.Scheme = values.last(); }},
        FlagOption({"list-schemes"}, 0, "print the scheme names, the current one marked with '*', and stop",
                   [](TOptions &options) { options.ListSchemes = true; }),
        FlagOption(
            {"list-sources"}, 0,
            "print the bookmark stores found on this machine, one a line: kind, path and the profile's "
            "name as the browser shows it, separated by tabs (a path holding a line break or tab is "
            "left out), and stop; the browsers of Linux, their flatpak and snap packages, and Windows "
            "under WSL or on a partition mounted here",
            [](TOptions &options) { options.ListSources = true; }),
        {.Names = {"base"},
         .ValueName = "DIR",
         .Value = V::File,
         .Description =
             QStringLiteral(
                 "the folder to walk, or a bookmarks file (%1), or one folder of such a file: the "
                 "file's path, then the folders' titles, each after a '/' ('\\/' for a '/' in a "
                 "title); needed when the scheme names none. "
                 "Given more than once, each source's blocks follow the last one's on the page, and "
                 "the list replaces the scheme's (BaseDir, BaseDir2, BaseDir3...)")
                 .arg(BookmarkFileKindNames()),
         .Apply =
             [](TOptions &options, const QStringList &values) {
                 // An empty QString() equals an empty argument, so a single '' among several
                 // --base options is enough to refuse them all. It is caught here because an empty
                 // path is not harmless: an unset variable in a script would otherwise pass
                 // unnoticed.
                 if (values.contains(QString()))
                     throw EUsageError(
                         Pulmek::tr("option '--base' needs a folder; '' would be the whole disk"));
                 // Keeps the whole list in the order of the command line, unlike the other options
                 // with a value, which keep the last one. That order decides how the sources
                 // follow each other on the page.
                 options.Bases = values;
             }},
        FlagOption(
            {"encode"}, 2,
            "escape < > and the German umlauts and sharp s as HTML entities in $title1, $path1 and $path2",
            [](TOptions &options) { options.Encode = true; }, {"no-encode"}),
        FlagOption({"no-encode"}, 2, "do not escape them", [](TOptions &options) { options.Encode = false; }),
        FlagOption({"bom"}, 4,
                   "begin the page with UTF-8's byte-order mark, by which spreadsheets know its encoding "
                   "(default: the scheme's BOM setting, else none)",
                   [](TOptions &options) { options.ByteOrderMark = true; }, {"no-bom"}),
        FlagOption({"no-bom"}, 4, "begin the page with its first line",
                   [](TOptions &options) { options.ByteOrderMark = false; }),
        {.Names = {"line-break"},
         .ValueName = "crlf|lf",
         .Value = V::Words,
         .Words = "crlf lf",
         .Description =
             "end the page's lines in CR LF or in LF alone (default: the scheme's setting, else CR LF)",
         .Apply = ApplyLineBreak},
    };
}

// The options that shape the sources' tree.
QList<TOptionInfo> ShapeOptions()
{
    using V = TOptionInfo::TValue;
    // Merging and its opposite are two flags, so that the command line can turn the scheme's
    // setting either way. The first row of the pair names the second as excluded, and their shared
    // group puts them into one bracket of the synopsis. The text of --filter is stored as it is;
    // an empty one is accepted, since '' stands for no filter.
    return {
        FlagOption({"merge"}, 3,
                   "lay the sources over each other: folders of the same path are one, a bookmark whose "
                   "URL another one has is left out (default: the scheme's Merge setting)",
                   [](TOptions &options) { options.Merge = true; }, {"no-merge"}),
        FlagOption({"no-merge"}, 3, "give each source's tree after the last one's",
                   [](TOptions &options) { options.Merge = false; }),
        {.Names = {"order"},
         .ValueName = "kept|name|added|url",
         .Value = V::Words,
         .Words = "kept name added url",
         .Description = "the order within each folder: as the source keeps it, by title, newest first, "
                        "or by host and URL (default: the scheme's Order setting, else kept)",
         .Apply = ApplyOrder},
        {.Names = {"folders"},
         .ValueName = "first|last",
         .Value = V::Words,
         .Words = "first last",
         .Description = "in an order other than kept, a folder's folders before its bookmarks or after "
                        "them (default: the scheme's FoldersFirst setting, else first)",
         .Apply = ApplyFolders},
        {.Names = {"filter"},
         .ValueName = "EXPR",
         .Value = V::Text,
         .Description =
             "only the bookmarks EXPR lets through, as the scheme's Filter setting has it: terms such as "
             "tag:NAME, folder:PATH, host:HOST, url:URL, added>=YYYY-MM-DD, modified<YYYY-MM-DD, "
             "status:STATUS "
             "(ok, redirect, gone, error, unreachable, unchecked, dead; with --check-links) or a word of "
             "the title or URL, side by side (all must hold), with OR between them, '-' before one to turn "
             "it round, in parentheses to group; * and ? as wildcards in paths, hosts and URLs. Folders "
             "left empty by it are left out; '' is none",
         .Apply = [](TOptions &options, const QStringList &values) { options.Filter = values.last(); }},
    };
}

// The check of links.
QList<TOptionInfo> LinkOptions()
{
    using V = TOptionInfo::TValue;
    // Only sets values in TOptions; no link is asked while the command line is read. --recheck has
    // group 0 and so gets a bracket of its own, although it belongs with --check-links.
    return {
        FlagOption({"check-links"}, 5,
                   "before the page is made, ask each http and https link of its bookmarks whether it still "
                   "works (HEAD, else GET; redirects followed), which tells each site that its page was "
                   "visited; what was found is kept in $XDG_CACHE_HOME/pulmek/links.sqlite and not asked "
                   "again for the scheme's LinkCacheDays (7); fills ${status}, ${status_code}, ${final_url}, "
                   "${reason} "
                   "and ${checked} (default: the scheme's CheckLinks setting, else off: nothing is sent "
                   "anywhere)",
                   [](TOptions &options) { options.CheckLinks = true; }, {"no-check-links"}),
        FlagOption({"no-check-links"}, 5, "check no link",
                   [](TOptions &options) { options.CheckLinks = false; }),
        FlagOption({"recheck"}, 0,
                   "with --check-links, ask every link again, whatever the cache holds (with --watch, "
                   "for the first page only)",
                   [](TOptions &options) { options.Recheck = true; }),
        {.Names = {"dead-links"},
         .ValueName = "keep|mark|drop",
         .Value = V::Words,
         .Words = "keep mark drop",
         .Description = "with --check-links, what becomes of a bookmark whose link is gone (404, 410) or "
                        "unreachable: it stays, it stays with ${dead} \"true\", or it is left out, as a "
                        "folder left empty by it (default: the scheme's DeadLinks setting, else keep)",
         .Apply = ApplyDeadLinks},
    };
}

// The date, the template files, the page's file, and what the program is.
QList<TOptionInfo> RunOptions()
{
    using V = TOptionInfo::TValue;
    // Where an option has a short and a long name, the long one comes last, since ParseOptions()
    // puts two dashes before Names.last() in its messages. Excludes lists long names for the same
    // reason; the parser knows both names as one option, so --templates-out is refused together
    // with -o as well as with --output.
    return {
        {.Names = {"date"},
         .ValueName = "YYYY-MM-DD",
         .Value = V::Date,
         .Description = "the date for $day, $month and $year (default: today)",
         .Apply = ApplyDate},
        TemplateOption(
            "header", TTemplate::Header,
            TemplateDescription(TTemplate::Header, QStringLiteral("the page header template")) +
                QStringLiteral(" from a text file: UTF-8, one template line per line; a template not "
                               "given comes from the scheme")),
        TemplateOption("footer", TTemplate::Footer,
                       TemplateDescription(TTemplate::Footer, QStringLiteral("the page footer template"))),
        TemplateOption(
            "folder-header", TTemplate::FolderHeader,
            TemplateDescription(TTemplate::FolderHeader, QStringLiteral("the folder header template"))),
        TemplateOption(
            "folder-footer", TTemplate::FolderFooter,
            TemplateDescription(TTemplate::FolderFooter, QStringLiteral("the folder footer template"))),
        TemplateOption(
            "url-data", TTemplate::UrlData,
            TemplateDescription(TTemplate::UrlData, QStringLiteral("the block for each bookmark"))),
        {.Names = {"templates-out"},
         .ValueName = "DIR",
         .Value = V::File,
         .Description = "write the scheme's five templates to files in DIR, named as the options that read "
                        "them (header, footer, folder-header, folder-footer, url-data), made where it is "
                        "missing, and stop: a start for templates of one's own",
         .Apply =
             [](TOptions &options, const QStringList &values) {
                 // An empty argument still counts as given, for instance from an unset variable in
                 // quotes, so it has to be refused explicitly.
                 if (values.last().isEmpty())
                     throw EUsageError(Pulmek::tr("option '--templates-out' needs a folder"));
                 options.TemplatesOut = values.last();
             },
         .Excludes = {"output", "watch"}},
        {.Names = {"o", "output"},
         .ValueName = "FILE",
         .Value = V::File,
         .Description =
             "write the page to FILE instead of standard output ('-'); a regular file is replaced only "
             "once the whole page is written, a FIFO, terminal or device is written into",
         .Apply =
             [](TOptions &options, const QStringList &values) {
                 // Refuses the empty name only. "-" passes and is stored as it is; whether it fits
                 // the other options is decided at the end of ParseOptions(), when all of them are
                 // known.
                 if (values.last().isEmpty())
                     throw EUsageError(Pulmek::tr("option '--output' needs a file name"));
                 options.Output = values.last();
             }},
        FlagOption(
            {"watch"}, 0,
            "write the page to the -o FILE, then keep running and write it again whenever a source "
            "changed (a folder or shortcut file of a folder tree, a bookmarks file, a database or its "
            "log, a browser's icon store) and has been quiet for a second; a page no different from the "
            "last is not written again, a run that fails keeps the last page. SIGINT, SIGTERM and "
            "SIGHUP end it (exit status 0)",
            [](TOptions &options) { options.Watch = true; }),
        FlagOption({"h", "help"}, 0, "show this help and stop",
                   [](TOptions &options) { options.Help = true; }),
        FlagOption({"version"}, 0, "show the program's version and stop",
                   [](TOptions &options) { options.Version = true; }),
    };
}

} // namespace

// The table is built at the first call and then stays unchanged until the program ends.
// ParseOptions() relies on this when it keeps pointers to the rows. The order of the four lists
// matters too: it sets the order of the texts and the order in which the Apply functions run.
const QList<TOptionInfo> &CliOptions()
{
    static const QList<TOptionInfo> table = SchemeOptions() + ShapeOptions() + LinkOptions() + RunOptions();
    return table;
}

// Builds the text from top to bottom: synopsis, introduction, one entry for each option, closing
// notes and exit status. The constants lack their full stops, which are added here; the options'
// descriptions are printed without one.
QString HelpText()
{
    // The synopsis wrapped between its brackets, never within one.
    const QString usage = QStringLiteral("Usage: pulmek-cli ");
    QString text = usage;
    // Counts the prefix of 18 characters, so that a line holding nothing but the prefix or its
    // indent can be told from one that has an item already.
    qsizetype lineLength = usage.size();
    for (const QString &item : SynopsisItems()) {
        // An item goes to a new line when the blank and the item would pass the width: at column
        // 70 an item of 29 characters still fits (70 + 1 + 29 = 100), one of 30 does not. Wrap()
        // cannot be used here, as it would also break at the blanks inside a bracket.
        if (lineLength > usage.size() && lineLength + 1 + item.size() > HelpWidth) {
            // Continuation lines begin under the first item, indented by the length of the prefix.
            // The count restarts at that length, so the next item is added without a blank before
            // it.
            text += u'\n' + QString(usage.size(), u' ');
            lineLength = usage.size();
        } else if (lineLength > usage.size()) {
            text += u' ';
            ++lineLength;
        }
        text += item;
        lineLength += item.size();
    }
    text +=
        QStringLiteral("\n\n") + Wrap(Intro + u'.', HelpWidth, HelpWidth, QString()) + QStringLiteral("\n\n");
    const QString indent(HelpIndent, u' ');
    for (const TOptionInfo &option : CliOptions()) {
        // "  -o, --output FILE" has 19 characters and is padded to 24, so the description follows
        // on the same line. "  --order kept|name|added|url" has 29, so its description begins on
        // the next line behind the indent. A left part of exactly 24 also takes its own line,
        // since no blank would remain between the columns.
        QString left = QStringLiteral("  ") + OptionSpelling(option);
        // A name too long for the column takes a line of its own.
        if (left.size() >= HelpIndent)
            text += left + u'\n' + indent;
        else
            text += left.leftJustified(HelpIndent);
        // Both limits are the same because the first line too begins at the description's column,
        // after the padding or after the indent.
        text += Wrap(option.Description, HelpWidth - HelpIndent, HelpWidth - HelpIndent, indent) + u'\n';
    }
    text += u'\n' + Wrap(Outro + u'.', HelpWidth, HelpWidth, QString()) + QStringLiteral("\n\n");
    text +=
        Wrap(QStringLiteral("Exit status: ") + ExitStatus + u'.', HelpWidth, HelpWidth, QString()) + u'\n';
    return text;
}

// The man page's examples.
static QString ManExamples()
{
    // Each example is a paragraph and a block between .nf and .fi, which keeps troff from filling
    // the command's lines together. The requests are added outside Troff(), because it would alter
    // the dots they begin with; the commands go through it, so that their dashes come out as plain
    // minus signs that can be copied to a shell.
    QString man;
    man += TroffParagraph(QStringLiteral("Make a page with the example HTML scheme:"));
    man += QStringLiteral(".PP\n.nf\n") +
           Troff(QStringLiteral(
               "    pulmek-cli --settings /usr/share/pulmek/examples.ini --scheme \"HTML page\" \\\n"
               "        --base ~/.mozilla/firefox/ab12cd.default-esr/places.sqlite -o bookmarks.html\n")) +
           QStringLiteral(".fi\n.PP\n");
    man +=
        TroffParagraph(QStringLiteral("One folder of a browser's bookmarks, with its subfolders, shared as "
                                      "a page of its own:"));
    man += QStringLiteral(".PP\n.nf\n") +
           Troff(QStringLiteral(
               "    pulmek-cli --settings /usr/share/pulmek/examples.ini --scheme \"HTML page\" \\\n"
               "        --base ~/.config/chromium/Default/Bookmarks/\"Bookmarks bar\"/Work -o work.html\n")) +
           QStringLiteral(".fi\n.PP\n");
    man += TroffParagraph(
        QStringLiteral("A start page of two browsers without twins, each folder newest first:"));
    man += QStringLiteral(".PP\n.nf\n") +
           Troff(QStringLiteral(
               "    pulmek-cli --settings /usr/share/pulmek/examples.ini --scheme \"Start page\" \\\n"
               "        --base ~/.mozilla/firefox/ab12cd.default-esr/places.sqlite \\\n"
               "        --base ~/.config/chromium/Default/Bookmarks --merge --order added -o start.html\n")) +
           QStringLiteral(".fi\n.PP\n");
    man +=
        TroffParagraph(QStringLiteral("Only the recipes tagged for winter or added this year, no archive:"));
    man += QStringLiteral(".PP\n.nf\n") +
           Troff(QStringLiteral("    pulmek-cli --scheme \"My page\" -o recipes.html --filter \\\n"
                                "        'folder:\"Bookmarks Menu/Recipes\" (tag:winter OR "
                                "added>=2026-01-01) -folder:*/*/Archive'\n")) +
           QStringLiteral(".fi\n.PP\n");
    man += TroffParagraph(QStringLiteral(
        "A nightly job (crontab -e) that makes the page of a scheme as the window last saved it; cron's PATH "
        "may not hold the program's folder, so the job names it in full:"));
    man += QStringLiteral(".PP\n.nf\n") +
           Troff(QStringLiteral(
               "    15 3 * * * /usr/bin/pulmek-cli --settings /home/ann/.config/pulmek/pulmek.ini \\\n"
               "        --scheme \"My page\" -o /home/ann/public_html/bookmarks.html\n")) +
           QStringLiteral(".fi\n.PP\n");
    man += TroffParagraph(QStringLiteral(
        "The systemd user unit pulmek-watch@.service keeps the page of the scheme its instance names current "
        "with --watch, from the login on; the page goes to ~/<scheme>.html unless PULMEK_PAGE names another "
        "place:"));
    man += QStringLiteral(".PP\n.nf\n") +
           Troff(QStringLiteral(
               "    unit=\"pulmek-watch@$(systemd-escape 'Start page').service\"\n"
               "    systemctl --user edit \"$unit\"    # Environment=PULMEK_PAGE=%h/start.html\n"
               "    systemctl --user enable --now \"$unit\"\n")) +
           QStringLiteral(".fi\n");
    // In each .TP entry the first line after the request is the tag and the paragraph after it the
    // indented text, so the two must follow each other directly.
    man += QStringLiteral(".SH FILES\n.TP\n.I ~/.config/pulmek/pulmek.ini\n") +
           TroffParagraph(QStringLiteral("the settings file the window writes, read unless a pulmek.ini lies "
                                         "beside the program (portable use) or --settings names another."));
    man +=
        QStringLiteral(".TP\n.I /usr/share/pulmek/examples.ini\n") +
        TroffParagraph(QStringLiteral("the example schemes, offered while there is no settings file yet."));
    man += QStringLiteral(".SH ENVIRONMENT\n.TP\n.B XDG_CONFIG_HOME\n") +
           TroffParagraph(QStringLiteral("the folder of the settings file (default ~/.config), and where "
                                         "--list-sources looks for the browsers' profiles."));
    man += QStringLiteral(".TP\n.B XDG_DATA_HOME\n") +
           TroffParagraph(
               QStringLiteral("where --list-sources looks for qutebrowser's and Konqueror's bookmarks "
                              "(default ~/.local/share)."));
    man +=
        QStringLiteral(".TP\n.B PULMEK_SYSTEM_ROOT\n") +
        TroffParagraph(QStringLiteral("for tests: a folder that stands for / where --list-sources looks for "
                                      "Windows (/proc, /mnt, /media, /run/media)."));
    man +=
        QStringLiteral(".TP\n.B TMPDIR\n") +
        TroffParagraph(QStringLiteral("where a browser's database is copied to be read (default /tmp); the "
                                      "copy is removed as soon as it is open."));
    // .BR sets its arguments in bold and roman by turns, which leaves the commas between the three
    // names in roman.
    man += QStringLiteral(".TP\n.BR LC_ALL \", \" LC_COLLATE \", \" LANG\n") +
           TroffParagraph(QStringLiteral("the locale whose order the names of a folder tree are sorted in."));
    man += QStringLiteral(".SH SEE ALSO\n.BR pulmek (1)\n");
    return man;
}

// Returns the page as troff source for the man macros. Requests and font changes are written by
// hand, while text from the tables goes through Troff() or TroffParagraph(); new text has to take
// the same way, or its backslashes would be read as escapes.
QString ManPage()
{
    // PULMEK_VERSION must be a string literal, since QStringLiteral() takes nothing else.
    QString man = QStringLiteral(".TH PULMEK-CLI 1 \"December 2026\" \"Pulmek %1\" \"User Commands\"\n")
                      .arg(QStringLiteral(PULMEK_VERSION));
    man += QStringLiteral(
        ".SH NAME\npulmek\\-cli \\- make Pulmek's page of bookmarks from a scheme, without the "
        "window\n");
    man += QStringLiteral(".SH SYNOPSIS\n.B pulmek\\-cli\n");
    // Each bracket gets a source line of its own, and troff fills them into lines of the page's
    // width. An item begins with '[', so none can be mistaken for a request.
    for (const QString &item : SynopsisItems())
        man += Troff(item) + u'\n';
    man += QStringLiteral(".SH DESCRIPTION\n") + TroffParagraph(Intro + u'.');
    man += QStringLiteral(".PP\n") + TroffParagraph(Outro + u'.');
    man += QStringLiteral(".SH OPTIONS\n");
    for (const TOptionInfo &option : CliOptions()) {
        // The font changes stand outside Troff(), which would turn their backslashes into printed
        // ones. The output option becomes \fB\-o\fR \fIFILE\fR, \fB\-\-output\fR \fIFILE\fR, all
        // on one line because .TP takes a single line as the tag.
        QStringList names;
        for (const QString &name : option.Names)
            names.append(QStringLiteral("\\fB") +
                         Troff((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name) +
                         QStringLiteral("\\fR") +
                         (option.ValueName.isEmpty()
                              ? QString()
                              : QStringLiteral(" \\fI") + Troff(option.ValueName) + QStringLiteral("\\fR")));
        // The descriptions in the table have no full stop at their end, so one is added here.
        man += QStringLiteral(".TP\n") + names.join(QStringLiteral(", ")) + u'\n' +
               TroffParagraph(option.Description + u'.');
    }
    man += QStringLiteral(".SH PLACEHOLDERS\n");
    man += TroffParagraph(QStringLiteral(
        "A template line holds text and placeholders, which each block fills in. The placeholders a template "
        "knows from the first ($title0 and $title1 of the folder templates, the nine of the url data "
        "template) are each replaced in a pass of their own, in the order below, and a later pass also acts "
        "on what an earlier one put in; the others are put in first, and nothing is searched for in their "
        "values again."));
    for (const TPlaceholderInfo &info : Placeholders) {
        // KnownIn is a set of bits, one for each template. The captions are collected in the order
        // of AllTemplates; when their number equals that of all templates, the entry says "every
        // template" in place of the full list.
        QStringList templates;
        for (TTemplate which : AllTemplates)
            if (info.KnownIn & TemplateBit(which))
                templates.append(TemplateCaption(which).toLower());
        man += QStringLiteral(".TP\n.B ") + Troff(QString::fromLatin1(info.Name)) + u'\n' +
               TroffParagraph(QString::fromUtf8(info.Meaning) + QStringLiteral(" (") +
                              (templates.size() == qsizetype(AllTemplates.size())
                                   ? QStringLiteral("every template")
                                   : templates.join(QStringLiteral(", "))) +
                              QStringLiteral(")."));
    }
    man += QStringLiteral(".SH FIELDS AND FILTERS\n");
    man += TroffParagraph(QStringLiteral(
        "${name} puts in a field of the bookmark or folder, ${name|filter|...} the field through filters, in "
        "their order: a page in Markdown, CSV or JSON is as safe as $title2 makes HTML. They are put in "
        "first, as $title2 is. A name that is no field of the template it stands in stays as written, so "
        "that "
        "a script's template literals stay intact; a filter that is not known or does not fit its field is "
        "an error before anything is read. A time is written in ISO 8601 (UTC) unless |unix or |iso comes "
        "first; a field the source does not keep is empty. The fields:"));
    // Built like the placeholders' entries, but with the name in its written form, ${name}, and
    // with the templates listed by caption even if there should be one for each of them.
    for (const TFieldInfo &info : Fields) {
        QStringList templates;
        for (TTemplate which : AllTemplates)
            if (info.KnownIn & TemplateBit(which))
                templates.append(TemplateCaption(which).toLower());
        man += QStringLiteral(".TP\n.B ") + Troff(QStringLiteral("${%1}").arg(QLatin1String(info.Name))) +
               u'\n' +
               TroffParagraph(QString::fromUtf8(info.Meaning) + QStringLiteral(" (") +
                              templates.join(QStringLiteral(", ")) + QStringLiteral(")."));
    }
    man += QStringLiteral(".PP\n") + TroffParagraph(QStringLiteral("The filters:"));
    // The bar is put before each name, as a filter is written behind a field.
    for (const TFilterInfo &info : Filters)
        man += QStringLiteral(".TP\n.B ") + Troff(u'|' + QLatin1String(info.Name)) + u'\n' +
               TroffParagraph(QString::fromUtf8(info.Meaning) + u'.');
    man += QStringLiteral(".SH TEMPLATE FILES\n");
    man += TroffParagraph(QStringLiteral("A template file is UTF-8 text (a byte-order mark is dropped; CR "
                                         "LF, LF or a lone CR end a line), one "
                                         "template line per line. A list of links:"));
    // The doubled backslash before n leaves a real backslash in the shell command, which Troff()
    // turns into \e, so that the reader sees \n. The single \n at the end of each line is the line
    // break of the block itself.
    man += QStringLiteral(".PP\n.nf\n") +
           Troff(QStringLiteral("    printf '<ul>\\n' > header.tpl\n"
                                "    printf '</ul>\\n' > footer.tpl\n"
                                "    printf '<li><a href=\"$url1\">$title2</a></li>\\n' > url.tpl\n"
                                "    pulmek-cli --no-settings --base ~/Favorites --header header.tpl \\\n"
                                "        --footer footer.tpl --url-data url.tpl -o bookmarks.html\n")) +
           QStringLiteral(".fi\n");
    man += QStringLiteral(".SH EXIT STATUS\n") + TroffParagraph(ExitStatus + u'.');
    man += QStringLiteral(".SH EXAMPLES\n") + ManExamples();
    return man;
}

// Returns a bash script that picks its proposals by the word before the cursor. Options that take
// a file share one case branch, those with words, a date or a scheme get one each, and where no
// branch matches the script goes on to propose the options themselves.
QString BashCompletion()
{
    QStringList files, words;
    QString all;
    QString cases;
    for (const TOptionInfo &option : CliOptions()) {
        QStringList spelled;
        for (const QString &name : option.Names)
            spelled.append((name.size() == 1 ? QStringLiteral("-") : QStringLiteral("--")) + name);
        // Collects the spellings of all options, parted by blanks. The script sets IFS back to
        // blank, tab and newline before it splits this list.
        all += (all.isEmpty() ? QString() : QStringLiteral(" ")) + spelled.join(u' ');
        // The spellings joined by bars form a pattern of a bash case, so -o|--output matches
        // either one.
        const QString pattern = spelled.join(u'|');
        switch (option.Value) {
        case TOptionInfo::TValue::File:
            // Only collected here, as the script's first branch joins these patterns into one.
            // That branch needs at least one such option: without a pattern its line would be a
            // lone parenthesis, which bash rejects.
            files.append(pattern);
            break;
        case TOptionInfo::TValue::Words:
            cases += QStringLiteral(
                         "    %1)\n        COMPREPLY=($(compgen -W \"%2\" -- \"$cur\"))\n        return ;;\n")
                         .arg(pattern, option.Words);
            break;
        case TOptionInfo::TValue::Date:
            // The date command stands in the script and runs at each completion, so the day
            // proposed is the current one and not the day the script was made.
            cases += QStringLiteral("    %1)\n        COMPREPLY=($(compgen -W \"$(date +%F)\" -- \"$cur\"))\n"
                                    "        return ;;\n")
                         .arg(pattern);
            break;
        case TOptionInfo::TValue::Scheme:
            // The script asks pulmek-cli itself for the names. It passes on the last --settings
            // found before the option and proposes nothing after --no-settings. The loop stops
            // before the word next to the cursor, so the index i+1 stays among the words already
            // typed. Those words are raw text in which the shell has not replaced a leading ~,
            // hence _pulmek_cli_home. The cut removes the first two characters of each line, where
            // the mark of the current scheme stands.
            cases +=
                QStringLiteral(
                    "    %1)\n"
                    "        # The schemes of the settings file named before, one a line (a name may hold\n"
                    "        # blanks), each quoted for the command line.\n"
                    "        local i name\n"
                    "        local -a settings=()\n"
                    "        for ((i = 1; i < COMP_CWORD - 1; i++)); do\n"
                    "            case \"${COMP_WORDS[i]}\" in\n"
                    "            --settings) settings=(--settings \"$(_pulmek_cli_home "
                    "\"${COMP_WORDS[i+1]}\")\") ;;\n"
                    "            --no-settings) return ;;\n"
                    "            esac\n"
                    "        done\n"
                    "        COMPREPLY=()\n"
                    "        while read -r name; do\n"
                    "            COMPREPLY+=(\"$(printf '%q' \"$name\")\")\n"
                    "        done < <(compgen -W \"$(pulmek-cli \"${settings[@]}\" --list-schemes "
                    "2>/dev/null | "
                    "cut -c3-)\" -- \"$cur\")\n"
                    "        return ;;\n")
                    .arg(pattern);
            break;
        // These get no branch, so the word after such an option falls through to the list of
        // options at the end of the script.
        case TOptionInfo::TValue::Text:
        case TOptionInfo::TValue::None:
            break;
        }
    }
    // IFS holds only a newline at the start, so that file and scheme names with blanks stay whole.
    // The place %2 has no line break after it, since each branch brings its own. The three texts
    // go in with one arg() call and are not searched for places again.
    return QStringLiteral(
               "# bash completion for pulmek-cli, made from its options\n"
               "\n"
               "# A word as the shell would give it: a leading ~ the home folder.\n"
               "_pulmek_cli_home()\n"
               "{\n"
               "    case \"$1\" in\n"
               "    \"~\") printf '%s' \"$HOME\" ;;\n"
               "    \"~/\"*) printf '%s' \"$HOME/${1#\\~/}\" ;;\n"
               "    *) printf '%s' \"$1\" ;;\n"
               "    esac\n"
               "}\n"
               "\n"
               "_pulmek_cli()\n"
               "{\n"
               "    local cur prev IFS=$'\\n'\n"
               "    cur=\"${COMP_WORDS[COMP_CWORD]}\"\n"
               "    prev=\"${COMP_WORDS[COMP_CWORD-1]}\"\n"
               "    case \"$prev\" in\n"
               "    %1)\n"
               "        # Names one a line, so that a name holding blanks stays one; quoted as file names.\n"
               "        compopt -o filenames 2>/dev/null\n"
               "        COMPREPLY=($(compgen -f -- \"$cur\"))\n"
               "        return ;;\n"
               "%2"
               "    esac\n"
               "    IFS=$' \\t\\n'\n"
               "    COMPREPLY=($(compgen -W \"%3\" -- \"$cur\"))\n"
               "}\n"
               "complete -F _pulmek_cli pulmek-cli\n")
        .arg(files.join(u'|'), cases, all);
}

// The first argument must be the program's name, as QCoreApplication::arguments() gives it,
// because the parser skips it. The options come back complete or not at all: an error throws, and
// what had been applied until then is dropped.
TOptions ParseOptions(const QStringList &arguments)
{
    QCommandLineParser parser;
    // Keeps each row beside the parser's option made from it, so that the second loop can ask for
    // the option and then use the row. The pointers stay valid because the table is static.
    std::vector<std::pair<const TOptionInfo *, QCommandLineOption>> parsed;
    for (const TOptionInfo &info : CliOptions()) {
        parsed.emplace_back(&info, QCommandLineOption(info.Names, info.Description, info.ValueName));
        parser.addOption(parsed.back().second);
    }
    // parse() reports an error by its result, where process() would print a message and end the
    // program itself; the caller thus decides how the error is shown.
    if (!parser.parse(arguments)) {
        // The parser's messages in the style of the program's own.
        QString text = parser.errorText();
        // "Unknown option 'x'." becomes "unknown option 'x'". The test for an empty text guards
        // the access to its first character.
        if (text.endsWith(u'.'))
            text.chop(1);
        if (!text.isEmpty())
            text[0] = text[0].toLower();
        throw EUsageError(text);
    }
    // Sources are given with --base, so a bare word is an error. This also covers words behind
    // "--", which the parser counts as positional.
    if (!parser.positionalArguments().isEmpty())
        throw EUsageError(Pulmek::tr("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    const auto isSet = [&parser](const QString &name) { return parser.isSet(name); };
    TOptions options;
    // Runs in the order of the table, not of the command line. That makes no difference to the
    // result as long as options that set the same value exclude each other, as --encode and
    // --no-encode do.
    for (const auto &[info, option] : parsed) {
        if (!parser.isSet(option))
            continue;
        QStringList given;
        // Looks at the names this option excludes and gathers those also given, before its own
        // Apply runs. A name in Excludes has to exist in the table, as the parser can only answer
        // for options it was told of.
        for (const QString &name : info->Excludes)
            if (isSet(name))
                given.append(QStringLiteral("'--%1'").arg(name));
        // With one excluded name the message treats both alike: options '--encode' and
        // '--no-encode' exclude each other. With several it lists all of them, not just those
        // given, so the user sees the whole rule at once.
        if (!given.isEmpty())
            throw EUsageError(info->Excludes.size() == 1
                                  ? Pulmek::tr("options '--%1' and %2 exclude each other")
                                        .arg(info->Names.last(), given.first())
                                  : Pulmek::tr("option '--%1' excludes %2")
                                        .arg(info->Names.last(), ListedNames(info->Excludes)));
        // Reached only for options that were given. One with a value has at least one entry here,
        // which is why the Apply functions may call last() without a test; a flag gets an empty
        // list.
        info->Apply(options, parser.values(option));
    }
    // Checked after the loop, because it needs the final values of two options. Standard output,
    // given as "-" or by leaving the option out, cannot be replaced by a newer page, so a real
    // file name is required. An empty name has been refused by the option's own Apply.
    if (options.Watch && (!options.Output || *options.Output == u"-"))
        throw EUsageError(
            Pulmek::tr("option '--watch' needs '-o FILE': the page is replaced on each change"));
    return options;
}
