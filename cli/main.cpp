// pulmek-cli: generates the page without the window, for scheduled jobs, scripts and benchmarks.

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSocketNotifier>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fcntl.h>
#include <map>
#include <optional>
#include <unistd.h>

#include "cli/clirun.h"
#include "cli/watch.h"
#include "generation/pagewriter.h"
#include "generation/readahead.h"
#include "platform/error.h"
#include "platform/profile.h"
#include "platform/profilefile.h"
#include "platform/safefile.h"
#include "platform/text.h"
#include "settings/schemesettings.h"
#include "sources/stores.h"

namespace {

const char Usage[] =
    "Usage: pulmek-cli [--settings FILE | --no-settings] [--scheme NAME] [--list-schemes] [--list-sources]\n"
    "                  [--base DIR] [--encode | --no-encode] [--line-break crlf|lf]\n"
    "                  [--date YYYY-MM-DD]\n"
    "                  [--header FILE] [--footer FILE] [--folder-header FILE]\n"
    "                  [--folder-footer FILE] [--url-data FILE] [-o FILE | --output FILE]\n"
    "                  [--watch]\n"
    "\n"
    "Walks the folder tree below the base folder and writes one page: the header template, then\n"
    "for each folder its folder header, one url data block per file, the blocks of its subfolders\n"
    "and its folder footer, then the footer template. The base folder, the encode setting and the\n"
    "templates come from a scheme of the settings file; the options below override them.\n"
    "\n"
    "  --settings FILE       the settings file (default: pulmek.ini beside pulmek-cli when it exists,\n"
    "                        else ~/.config/pulmek/pulmek.ini, else the example schemes); never\n"
    "                        written\n"
    "  --no-settings         read no settings file: --base is needed, the templates are empty\n"
    "                        unless given as files, and encoding is off unless --encode is given\n"
    "  --scheme NAME         the scheme to use (default: the current scheme of the settings file)\n"
    "  --list-schemes        print the scheme names, the current one marked with '*', and stop\n"
    "  --list-sources        print the bookmark stores found on this machine (kind, path and the\n"
    "                        profile's name, separated by tabs; a path holding a line break or tab\n"
    "                        is left out)\n"
    "  --base DIR            the folder to walk, or a bookmarks file (Netscape bookmark file,\n"
    "                        Chromium Bookmarks, Firefox places.sqlite, XBEL); needed when the\n"
    "                        scheme names none. Given more than once, each source's block follows\n"
    "                        the last one's on the page, and the list replaces the scheme's\n"
    "  --encode, --no-encode escape < > and German umlauts as HTML entities in $title1, $path1,\n"
    "                        $path2, or not\n"
    "  --line-break crlf|lf  end the page's lines in CR LF or in LF alone (default: the scheme's\n"
    "                        setting, else CR LF)\n"
    "  --date YYYY-MM-DD     the date for $day, $month and $year (default: today)\n"
    "  --header FILE         page header template (UTF-8 text, one template line per line); a\n"
    "                        template not given comes from the scheme\n"
    "  --footer FILE         page footer template\n"
    "  --folder-header FILE  folder header template ($title0, $title1)\n"
    "  --folder-footer FILE  folder footer template ($title0, $title1)\n"
    "  --url-data FILE       block for each bookmark ($path0, $path1, $path2, $url, $title0,\n"
    "                        $title1, $day, $month, $year, $url1, $title2, $level, $indent, $icon)\n"
    "  -o, --output FILE     write the page to FILE instead of standard output ('-'); a regular\n"
    "                        file is replaced only once the whole page is written\n"
    "  --watch               write the page to the -o FILE, then keep running and write it again\n"
    "                        whenever a source changed and has been quiet for a second; a run\n"
    "                        that fails keeps the last page. SIGINT, SIGTERM and SIGHUP end it\n"
    "                        (exit 0)\n"
    "  -h, --help            show this help\n"
    "  --version             show the program's version\n"
    "\n"
    "Each page line ends with CR LF (or LF). Parts of the source that cannot be read (a folder that cannot\n"
    "be listed, a file that cannot be opened) are named on standard error; the page is written\n"
    "without them. SIGINT, SIGTERM and SIGHUP (a closed terminal) end a run without writing the page.\n"
    "\n"
    "Exit status: 0 done, 1 failure, 2 wrong usage, 3 done, but parts of the source could not be\n"
    "read; 130, 143 or 129 ended by SIGINT, SIGTERM or SIGHUP.\n";

// Wrong use of the command line: its message, with a hint at --help (exit status 2).
class EUsageError : public EPulmekError
{
public:
    using EPulmekError::EPulmekError;
};

struct TOptions
{
    std::optional<QString> Settings;
    bool NoSettings = false;
    std::optional<QString> Scheme;
    bool ListSchemes = false;
    QStringList Bases; // empty: the scheme's
    std::optional<bool> Encode;
    std::optional<bool> UnixLineBreaks;
    std::optional<QDate> Date;
    std::map<TTemplate, QString> TemplateFiles;
    std::optional<QString> Output;
    bool Help = false;
    bool Version = false;
    bool ListSources = false;
    bool Watch = false;
};

// The usage errors of the parser, in the style of the program's own messages.
QString UsageMessage(QString text)
{
    if (text.endsWith(u'.'))
        text.chop(1);
    if (!text.isEmpty())
        text[0] = text[0].toLower();
    return text;
}

TOptions ParseOptions(int argc, char **argv)
{
    const auto valued = [](const QStringList &names, const char *valueName) {
        return QCommandLineOption(names, QString(), QString::fromLatin1(valueName));
    };
    const auto flag = [](const QStringList &names) { return QCommandLineOption(names); };
    const QCommandLineOption help = flag({"h", "help"}), version = flag({"version"}),
                             listSources = flag({"list-sources"}), settings = valued({"settings"}, "FILE"),
                             noSettings = flag({"no-settings"}), scheme = valued({"scheme"}, "NAME"),
                             listSchemes = flag({"list-schemes"}), base = valued({"base"}, "DIR"),
                             encode = flag({"encode"}), noEncode = flag({"no-encode"}),
                             date = valued({"date"}, "YYYY-MM-DD"), output = valued({"o", "output"}, "FILE"),
                             lineBreak = valued({"line-break"}, "crlf|lf"), watch = flag({"watch"});
    const std::pair<QCommandLineOption, TTemplate> templates[] = {
        {valued({"header"}, "FILE"), TTemplate::Header},
        {valued({"footer"}, "FILE"), TTemplate::Footer},
        {valued({"folder-header"}, "FILE"), TTemplate::FolderHeader},
        {valued({"folder-footer"}, "FILE"), TTemplate::FolderFooter},
        {valued({"url-data"}, "FILE"), TTemplate::UrlData},
    };
    QCommandLineParser parser;
    parser.addOptions({help, version, listSources, settings, noSettings, scheme, listSchemes, base, encode,
                       noEncode, date, output, lineBreak, watch});
    for (const auto &[option, which] : templates)
        parser.addOption(option);
    // Arguments as file names are shown: a folder whose name is not valid UTF-8 is still found.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << DecodePath(argv[i]);
    if (!parser.parse(arguments))
        throw EUsageError(UsageMessage(parser.errorText()));
    if (!parser.positionalArguments().isEmpty())
        throw EUsageError(
            QStringLiteral("unexpected argument '%1'").arg(parser.positionalArguments().first()));

    TOptions options;
    options.Help = parser.isSet(help);
    options.Version = parser.isSet(version);
    options.ListSources = parser.isSet(listSources);
    if (parser.isSet(settings))
        options.Settings = parser.value(settings);
    options.NoSettings = parser.isSet(noSettings);
    if (parser.isSet(scheme))
        options.Scheme = parser.value(scheme);
    options.ListSchemes = parser.isSet(listSchemes);
    options.Bases = parser.values(base);
    if (options.Bases.contains(QString()))
        throw EUsageError(QStringLiteral("option '--base' needs a folder; '' would be the whole disk"));
    if (parser.isSet(encode) && parser.isSet(noEncode))
        throw EUsageError(QStringLiteral("options '--encode' and '--no-encode' exclude each other"));
    if (parser.isSet(encode) || parser.isSet(noEncode))
        options.Encode = parser.isSet(encode);
    if (parser.isSet(lineBreak)) {
        const QString value = parser.value(lineBreak).toLower();
        if (value != u"crlf" && value != u"lf")
            throw EUsageError(
                QStringLiteral("invalid line break '%1', expected crlf or lf").arg(parser.value(lineBreak)));
        options.UnixLineBreaks = value == u"lf";
    }
    if (parser.isSet(date)) {
        const QString text = parser.value(date);
        static const QRegularExpression format(QStringLiteral("^\\d{4}-\\d{2}-\\d{2}$"));
        const QDate parsed = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
        if (!format.match(text).hasMatch() || !parsed.isValid())
            throw EUsageError(QStringLiteral("invalid date '%1', expected YYYY-MM-DD").arg(text));
        options.Date = parsed;
    }
    if (parser.isSet(output)) {
        options.Output = parser.value(output);
        if (options.Output->isEmpty())
            throw EUsageError(QStringLiteral("option '--output' needs a file name"));
    }
    for (const auto &[option, which] : templates)
        if (parser.isSet(option))
            options.TemplateFiles[which] = parser.value(option);
    options.Watch = parser.isSet(watch);
    if (options.Watch && (!options.Output || *options.Output == u"-"))
        throw EUsageError(
            QStringLiteral("option '--watch' needs '-o FILE': the page is replaced on each change"));
    if (options.NoSettings && (options.Settings || options.Scheme || options.ListSchemes))
        throw EUsageError(QStringLiteral("option '--no-settings' excludes '--settings', '--scheme' and "
                                         "'--list-schemes'"));
    return options;
}

QStringList ReadTemplateFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        throw EPulmekError(QStringLiteral("cannot read template %1: %2").arg(fileName, file.errorString()));
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError)
        throw EPulmekError(QStringLiteral("cannot read template %1: %2").arg(fileName, file.errorString()));
    return SplitTemplateText(DecodeText(bytes));
}

// The settings file named, which must be there to be read; or the default one, which may be missing.
QString SettingsFile(const TOptions &options)
{
    if (!options.Settings)
        return SettingsFileBeside(QCoreApplication::applicationDirPath() + QStringLiteral("/pulmek.ini"));
    const QString &name = *options.Settings;
    const QString message = QStringLiteral("cannot read settings file %1: %2");
    if (QFileInfo::exists(name) && !QFileInfo(name).isFile())
        throw EPulmekError(message.arg(name, QStringLiteral("not a file")));
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw EPulmekError(message.arg(name, file.errorString()));
    return name;
}

// Written to by the signal handler in --watch, so that the waiting event loop wakes up.
int SignalPipe[2] = {-1, -1};

// --watch: the first page as any run makes it (a failure ends the program), then a page anew on
// each change, until a signal.
int WatchSources(TCliRun &run, const QString &output, const QString &writeError)
{
    const QStringList bases = run.Scheme.Bases();
    QByteArray digest;
    const auto write = [&] {
        TSafeFileWriter out(output, CannotCreateMessage(output), writeError);
        if (run.Generate(out, &digest))
            std::fprintf(
                stderr, "%s\n",
                ControlFree(QStringLiteral("pulmek-cli: %1 folders, %2 bookmarks; page written to %3")
                                .arg(run.Generator.FolderCount())
                                .arg(run.Generator.BookmarkCount())
                                .arg(output))
                    .toUtf8()
                    .constData());
    };
    TSourceWatch watch(bases, output, [&] {
        if (Interrupted)
            return;
        try {
            write();
        } catch (const EPulmekError &error) {
            std::fprintf(stderr, "pulmek-cli: %s; the last page stays\n",
                         ControlFree(error.Message()).toUtf8().constData());
        }
    });
    watch.Remember();
    write();
    if (!Interrupted) {
        if (::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            throw EPulmekError(QStringLiteral("cannot watch: %1").arg(qt_error_string(errno)));
        QSocketNotifier signalled(SignalPipe[0], QSocketNotifier::Read);
        QObject::connect(&signalled, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
        watch.Watch();
        // A signal that came before the notifier was there is still in the pipe.
        if (!Interrupted)
            QCoreApplication::exec();
    }
    return 0;
}

// Whether the settings file knows the scheme: in [Schemes], or as a section of its own.
bool SchemeKnown(const TProfileFile &file, const TCliRun &run, const QString &name)
{
    return ContainsSchemeName(run.SchemeList.Schemes(), name) || file.HasSection(name);
}

int Run(const TOptions &options)
{
    TCliRun run;
    const bool terminal = ::isatty(STDERR_FILENO);
    if (options.NoSettings) {
        if (options.Bases.isEmpty())
            throw EUsageError(QStringLiteral("no folder to walk: --no-settings needs --base DIR"));
    } else {
        const QString settings = SettingsFile(options);
        run.Settings.SetSettingsFile(settings);
        // On a first day, with no settings file of the user's yet, the example schemes stand in.
        if (!options.Settings)
            run.Settings.SetExamplesFile(FindExamplesFile());
        // As the window starts: the current scheme's name, the scheme list and that scheme.
        run.Settings.LoadScheme();
        const TProfileFile file = run.Settings.OpenSettings();
        if (options.Scheme && !options.Scheme->isEmpty()) {
            if (!SchemeKnown(file, run, *options.Scheme))
                throw EPulmekError(
                    QStringLiteral("no scheme \"%1\" in settings file %2").arg(*options.Scheme, settings));
            run.Settings.CurrentScheme() = *options.Scheme;
            run.Settings.LoadScheme();
        }
        if (options.ListSchemes) {
            for (const QString &name : run.SchemeList.Schemes())
                std::printf("%s %s\n", name == run.Settings.CurrentScheme() ? "*" : " ",
                            name.toUtf8().constData());
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (options.Bases.isEmpty()) {
            if (!file.HasKey(run.Settings.CurrentScheme(), QStringLiteral("BaseDir")))
                throw EUsageError(
                    QStringLiteral("no folder to walk: give --base DIR, or a scheme that names one"));
            if (run.Scheme.BaseDir.isEmpty())
                throw EPulmekError(
                    QStringLiteral("scheme \"%1\" of settings file %2 names no folder (its BaseDir "
                                   "is empty): choose one in the window, or give --base DIR")
                        .arg(run.Settings.CurrentScheme(), settings));
        }
    }
    if (!options.Bases.isEmpty()) {
        run.Scheme.BaseDir = options.Bases.first();
        run.Scheme.MoreBases = options.Bases.mid(1);
    }
    for (const auto &[which, fileName] : options.TemplateFiles)
        run.Scheme.Template(which) = ReadTemplateFile(fileName);
    if (options.Encode)
        run.Scheme.Encode = *options.Encode;
    if (options.UnixLineBreaks)
        run.Scheme.UnixLineBreaks = *options.UnixLineBreaks;
    if (options.Date)
        run.Generator.SetDate(*options.Date);
    run.SetShowProgress(terminal && !options.Watch);
    const bool toStandardOutput = !options.Output || *options.Output == u"-";
    const QString writeError = QStringLiteral("Stream-Write-Fehler");
    // A signal stops the run; the page is not written, and what the run made for itself (the copy
    // of a browser's database) is removed before the program ends.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, [](int number) {
            Interrupted = number;
            if (SignalPipe[1] >= 0)
                (void)!::write(SignalPipe[1], "s", 1);
        });
    if (options.Watch)
        return WatchSources(run, *options.Output, writeError);
    // A regular file is replaced only once the whole page is in its temporary file beside it.
    TSafeFileWriter out =
        toStandardOutput ? TSafeFileWriter(STDOUT_FILENO, writeError)
                         : TSafeFileWriter(*options.Output, CannotCreateMessage(*options.Output), writeError);
    run.Generate(out);
    if (Interrupted)
        return 128 + Interrupted;
    bool empty = true;
    for (const TTemplate which : {TTemplate::Header, TTemplate::Footer, TTemplate::FolderHeader,
                                  TTemplate::FolderFooter, TTemplate::UrlData})
        empty = empty && run.Scheme.Template(which).isEmpty();
    if (empty)
        std::fputs("pulmek-cli: all five templates are empty: choose a scheme with --scheme or give "
                   "template files\n",
                   stderr);
    if (terminal) {
        const QString target = toStandardOutput ? QStringLiteral("standard output") : *options.Output;
        std::fprintf(
            stderr, "%s\n",
            ControlFree(QStringLiteral("%1 folders, %2 bookmarks, %3 without a URL; page written to %4")
                            .arg(run.Generator.FolderCount())
                            .arg(run.Generator.BookmarkCount())
                            .arg(run.Generator.MissingUrlCount())
                            .arg(target))
                .toUtf8()
                .constData());
    }
    return run.Generator.ProblemCount() > 0 ? 3 : 0;
}

} // namespace

namespace {

int Main(int argc, char **argv)
{
    // A closed pipe on standard output is a write error, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    try {
        const TOptions options = ParseOptions(argc, argv);
        if (options.Help) {
            std::fputs(Usage, stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (options.ListSources) {
            // One line a store: a path that holds a line break or a tab could not be told apart
            // from the next line or field, and is left out.
            // The profile's name, third, so that scripts that read two columns keep working; a
            // control character in it shows as "?".
            for (const TBookmarkStore &store : FindBookmarkStores(QDir::homePath()))
                if (ControlFree(store.Path) == store.Path)
                    std::printf("%s\t%s\t%s\n", store.Kind.toUtf8().constData(),
                                store.Path.toUtf8().constData(),
                                ControlFree(store.Name).toUtf8().constData());
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (options.Version) {
            std::printf("pulmek-cli %s\n", PULMEK_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        return Run(options);
    } catch (const EUsageError &error) {
        std::fprintf(stderr, "pulmek-cli: %s\nTry 'pulmek-cli --help' for more information.\n", error.what());
        return 2;
    } catch (const EPulmekError &error) {
        std::fprintf(stderr, "pulmek-cli: %s\n", error.what());
        return 1;
    } catch (const std::exception &error) {
        std::fprintf(stderr, "pulmek-cli: %s\n", error.what());
        return 1;
    }
}

} // namespace

int main(int argc, char **argv)
{
    const int code = Main(argc, argv);
    // A source stopped by a signal ends at once; the program does not end before it (what it holds,
    // a copy of a browser's database among it, is cleaned up by then). One that hangs in a read of
    // a folder that stopped answering is left to the system: nothing is cleaned up under it.
    if (!TReadAhead::WaitForSources(std::chrono::seconds(5))) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
