// pulmek-cli's commands: the page of a scheme, the lists, the help, --watch.

#include "cli/commands.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSocketNotifier>
#include <algorithm>
#include <cerrno>
#include <fcntl.h>
#include <memory>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include "cli/clirun.h"
#include "cli/options.h"
#include "cli/watch.h"
#include "generation/pagewriter.h"
#include "platform/dirlist.h"
#include "platform/error.h"
#include "platform/fd.h"
#include "platform/language.h"
#include "platform/profilefile.h"
#include "platform/safefile.h"
#include "platform/text.h"
#include "settings/schemesettings.h"
#include "sources/stores.h"

int SignalPipe[2] = {-1, -1};

namespace {

// A name in a list as a script reads it through a pipe: as it is, but for the line breaks and
// tabs that would break the list's lines and fields; on a terminal, every character that could
// act on it written as an escape.
QString Listed(const QString &name, const TCliIo &io)
{
    if (io.OutIsTerminal)
        return TerminalEscaped(name);
    QString listed = name;
    listed.replace(u'\t', QStringLiteral("\\t"))
        .replace(u'\n', QStringLiteral("\\n"))
        .replace(u'\r', QStringLiteral("\\r"));
    return listed;
}

// Writes text to a file descriptor whole; false when it cannot.
bool WriteAll(int fd, const QByteArray &bytes)
{
    for (qsizetype done = 0; done < bytes.size();) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        done += n;
    }
    return true;
}

// A template file larger than this is not read: no template is.
constexpr qint64 MaxTemplateFileSize = 16 * 1024 * 1024;

QStringList ReadTemplateFile(const QString &fileName)
{
    // A regular file, or a pipe (a shell's "<(...)"), read up to the bound; a device (a link to
    // /dev/zero never ends) or a folder is refused. Opened without blocking: a FIFO without a writer
    // gives an empty template at once, and a signal ends the wait for one that never ends.
    const auto fail = [&fileName](const QString &why) {
        return EPulmekError(Pulmek::tr("cannot read template %1: %2").arg(fileName, why));
    };
    const TFd fd(
        ::open(QFile::encodeName(fileName).constData(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY));
    struct stat st;
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0)
        throw fail(qt_error_string(errno));
    if (!S_ISREG(st.st_mode) && !S_ISFIFO(st.st_mode))
        throw fail(Pulmek::tr("it is not a regular file"));
    QByteArray bytes;
    char buffer[64 * 1024];
    for (;;) {
        const ssize_t n = ::read(fd.Get(), buffer, sizeof buffer);
        if (n < 0 && errno == EAGAIN) {
            pollfd wait{fd.Get(), POLLIN, 0};
            if (::poll(&wait, 1, -1) < 0 && errno != EINTR)
                throw fail(qt_error_string(errno));
            if (Interrupted)
                throw fail(qt_error_string(EINTR));
            continue;
        }
        if (n < 0 && errno == EINTR && !Interrupted)
            continue;
        if (n < 0)
            throw fail(qt_error_string(errno));
        if (n == 0)
            break;
        bytes.append(buffer, n);
        if (bytes.size() > MaxTemplateFileSize)
            throw fail(Pulmek::tr("it is larger than %1 MiB").arg(MaxTemplateFileSize >> 20));
    }
    return SplitTemplateText(DecodeText(bytes));
}

// The settings file named, which must be there to be read; or the default one, which may be missing.
QString SettingsFile(const TOptions &options)
{
    if (!options.Settings)
        return SettingsFileBeside(QCoreApplication::applicationDirPath() + QStringLiteral("/pulmek.ini"));
    const QString &name = *options.Settings;
    const QString message = Pulmek::tr("cannot read settings file %1: %2");
    if (QFileInfo::exists(name) && !QFileInfo(name).isFile())
        throw EPulmekError(message.arg(name, Pulmek::tr("not a file")));
    QFile file(name);
    if (!file.open(QIODevice::ReadOnly))
        throw EPulmekError(message.arg(name, file.errorString()));
    return name;
}

// --watch: the first page as any run makes it (a failure ends the program), then a page anew each
// time what its sources read has changed and been quiet for a second, until a signal.
int WatchSources(TCliRun &run, const QString &output, const QString &writeError, TCliIo &io)
{
    TSourceInputs inputs;
    run.Generator.SetInputs(&inputs);
    QByteArray digest;
    std::unique_ptr<TSourceWatch> watch;
    const auto write = [&] {
        const qint64 began = TSourceWatch::Now();
        inputs.Take();
        try {
            TSafeFileWriter out(output, CannotCreateMessage(output), writeError);
            if (run.Generate(out, &digest))
                io.Err(Pulmek::tr("pulmek-cli: %1 folders, %2 bookmarks; page written to %3")
                           .arg(run.Generator.FolderCount())
                           .arg(run.Generator.BookmarkCount())
                           .arg(output));
        } catch (...) {
            // What was read before the failure is watched, so that a change there tries again.
            if (watch)
                watch->Watch(inputs.Take(), began);
            throw;
        }
        if (watch)
            watch->Watch(inputs.Take(), began);
        // Pages made again ask only the links the cache does not know (or no longer: older than
        // the scheme keeps them), not every one again.
        run.Generator.SetRecheck(false);
    };
    watch = std::make_unique<TSourceWatch>(
        output,
        [&] {
            if (Interrupted)
                return;
            try {
                write();
            } catch (const EPulmekError &error) {
                io.Err(Pulmek::tr("pulmek-cli: %1; the last page stays").arg(error.Message()));
            }
        },
        io.Err);
    write();
    if (!Interrupted) {
        if (::pipe2(SignalPipe, O_CLOEXEC | O_NONBLOCK) != 0)
            throw EPulmekError(Pulmek::tr("cannot watch: %1").arg(qt_error_string(errno)));
        QSocketNotifier signalled(SignalPipe[0], QSocketNotifier::Read);
        QObject::connect(&signalled, &QSocketNotifier::activated, [] { QCoreApplication::quit(); });
        // A signal that came before the notifier was there is still in the pipe.
        if (!Interrupted)
            QCoreApplication::exec();
    }
    return 0;
}

// The page may not be one of its own sources: it would be read, and then replaced by what was made
// of it (a bookmarks file lost, or a page one level deeper each time it is made).
void RefuseOwnSource(const QStringList &bases, const QString &output)
{
    const QByteArray page = QFile::encodeName(output);
    struct stat pageStat;
    const bool pageExists = ::stat(page.constData(), &pageStat) == 0;
    for (const QString &base : bases) {
        const QByteArray native = NativePath(base);
        struct stat baseStat;
        const bool same = pageExists
                              ? ::stat(native.constData(), &baseStat) == 0 && S_ISREG(baseStat.st_mode) &&
                                    baseStat.st_dev == pageStat.st_dev && baseStat.st_ino == pageStat.st_ino
                              : AbsoluteNativePath(native) == AbsoluteNativePath(page);
        if (same)
            throw EPulmekError(
                Pulmek::tr("the page %1 is one of its own sources (%2): it would be read and replaced")
                    .arg(output, base));
    }
}

// Whether the settings file knows the scheme: in [Schemes], or as a section of its own.
bool SchemeKnown(const TProfileFile &file, const TCliRun &run, const QString &name)
{
    return ContainsSchemeName(run.Settings.Schemes(), name) || file.HasSection(name);
}

// The settings file's current scheme, as the window starts with it, or the scheme --scheme names.
void LoadSettings(const TOptions &options, TCliRun &run)
{
    run.Settings.SetSettingsFile(SettingsFile(options));
    // On a first day, with no settings file of the user's yet, the example schemes stand in.
    if (!options.Settings)
        run.Settings.SetExamplesFile(FindExamplesFile());
    // As the window starts: the current scheme's name, the scheme list and that scheme.
    run.Settings.LoadScheme();
    if (options.Scheme && !options.Scheme->isEmpty()) {
        if (!SchemeKnown(run.Settings.OpenSettings(), run, *options.Scheme))
            throw EPulmekError(Pulmek::tr("no scheme \"%1\" in settings file %2")
                                   .arg(*options.Scheme, run.Settings.ReadFileName()));
        run.Settings.CurrentScheme() = *options.Scheme;
        run.Settings.LoadScheme();
    }
}

int ListSchemes(const TCliRun &run, TCliIo &io)
{
    // A name holding a line break would read as two; on a terminal, nothing in a name may act on it.
    QByteArray list;
    for (const QString &name : run.Settings.Schemes())
        list += (name == run.Settings.CurrentScheme() ? "* " : "  ") + Listed(name, io).toUtf8() + '\n';
    return WriteAll(io.Out, list) ? 0 : 1;
}

// With no --base, the scheme must name a folder to walk.
void CheckSchemeNamesBase(const TCliRun &run)
{
    if (!run.Settings.OpenSettings().HasKey(run.Settings.CurrentScheme(), QStringLiteral("BaseDir")))
        throw EUsageError(Pulmek::tr("no folder to walk: give --base DIR, or a scheme that names one"));
    if (run.Scheme.BaseDir.isEmpty())
        throw EPulmekError(Pulmek::tr("scheme \"%1\" of settings file %2 names no folder (its BaseDir "
                                      "is empty): choose one in the window, or give --base DIR")
                               .arg(run.Settings.CurrentScheme(), run.Settings.ReadFileName()));
}

// What the options set over the scheme.
void ApplyOptions(const TOptions &options, TCliRun &run)
{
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
    if (options.Merge)
        run.Scheme.Merge = *options.Merge;
    if (options.Order)
        run.Scheme.Order = *options.Order;
    if (options.FoldersFirst)
        run.Scheme.FoldersFirst = *options.FoldersFirst;
    if (options.Filter)
        run.Scheme.Filter = *options.Filter;
    if (options.ByteOrderMark)
        run.Scheme.ByteOrderMark = *options.ByteOrderMark;
    if (options.CheckLinks)
        run.Scheme.CheckLinks = *options.CheckLinks;
    if (options.DeadLinks)
        run.Scheme.DeadLinks = *options.DeadLinks;
    run.Generator.SetRecheck(options.Recheck);
    if (options.Date)
        run.Generator.SetDate(*options.Date);
}

// The scheme's templates as files in folder, named as the options that read them; the folder is
// made where it is missing. Each line ends in LF, so that the file read back gives the same lines.
int WriteTemplates(const TCliRun &run, const QString &folder)
{
    static const std::pair<TTemplate, const char *> names[] = {{TTemplate::Header, "header"},
                                                               {TTemplate::Footer, "footer"},
                                                               {TTemplate::FolderHeader, "folder-header"},
                                                               {TTemplate::FolderFooter, "folder-footer"},
                                                               {TTemplate::UrlData, "url-data"}};
    if (!QDir().mkpath(folder))
        throw EPulmekError(Pulmek::tr("Cannot create folder %1").arg(folder));
    for (const auto &[which, name] : names) {
        const QString path = QDir(folder).filePath(QString::fromLatin1(name));
        TSafeFileWriter out(path, CannotCreateMessage(path), Pulmek::tr("Stream write error"));
        QByteArray text;
        for (const QString &line : run.Scheme.Template(which))
            text += line.toUtf8() + '\n';
        out.Write(text);
        out.Commit();
    }
    return 0;
}

// What is said once a page is written: that every template was empty, and on a terminal the counts.
void ReportRun(const TCliRun &run, TCliIo &io, const QString &target)
{
    const bool empty = std::all_of(AllTemplates.begin(), AllTemplates.end(),
                                   [&run](TTemplate which) { return run.Scheme.Template(which).isEmpty(); });
    if (empty)
        io.Err(Pulmek::tr("pulmek-cli: all five templates are empty: choose a scheme with --scheme or "
                          "give template files"));
    if (run.Scheme.Merge && run.Generator.TwinCount() == 1)
        io.Err(Pulmek::tr("pulmek-cli: 1 twin merged: a bookmark left out for the URL of one on the page"));
    else if (run.Scheme.Merge && run.Generator.TwinCount() > 1)
        io.Err(Pulmek::tr("pulmek-cli: %1 twins merged: bookmarks left out for the URL of one on the page")
                   .arg(run.Generator.TwinCount()));
    if (io.ErrIsTerminal && run.Scheme.CheckLinks)
        io.Err(Pulmek::tr("%1 links, %2 of them asked (the others known from the cache), %3 dead")
                   .arg(run.Generator.Links().Map().size())
                   .arg(run.Generator.LinksAsked())
                   .arg(run.Generator.DeadLinkCount()));
    if (io.ErrIsTerminal)
        io.Err(Pulmek::tr("%1 folders, %2 bookmarks, %3 without a URL; page written to %4")
                   .arg(run.Generator.FolderCount())
                   .arg(run.Generator.BookmarkCount())
                   .arg(run.Generator.MissingUrlCount())
                   .arg(target));
}

int Run(const TOptions &options, TCliIo &io)
{
    TCliRun run(io);
    if (options.NoSettings) {
        if (options.Bases.isEmpty() && !options.TemplatesOut)
            throw EUsageError(Pulmek::tr("no folder to walk: --no-settings needs --base DIR"));
    } else {
        LoadSettings(options, run);
        if (options.ListSchemes)
            return ListSchemes(run, io);
        if (options.Bases.isEmpty() && !options.TemplatesOut)
            CheckSchemeNamesBase(run);
    }
    ApplyOptions(options, run);
    if (options.TemplatesOut)
        return WriteTemplates(run, *options.TemplatesOut);
    run.SetShowProgress(io.ErrIsTerminal && !options.Watch);
    const bool toStandardOutput = !options.Output || *options.Output == u"-";
    const QString writeError = Pulmek::tr("Stream write error");
    if (!toStandardOutput)
        RefuseOwnSource(run.Scheme.Bases(), *options.Output);
    if (options.Watch)
        return WatchSources(run, *options.Output, writeError, io);
    // A regular file is replaced only once the whole page is in its temporary file beside it.
    TSafeFileWriter out =
        toStandardOutput ? TSafeFileWriter(io.Out, writeError)
                         : TSafeFileWriter(*options.Output, CannotCreateMessage(*options.Output), writeError);
    run.Generate(out);
    if (Interrupted)
        return 128 + Interrupted;
    ReportRun(run, io, toStandardOutput ? Pulmek::tr("standard output") : *options.Output);
    return run.Generator.ProblemCount() > 0 ? 3 : 0;
}

} // namespace

int RunCli(const QStringList &arguments, TCliIo &io)
{
    try {
        const TOptions options = ParseOptions(arguments);
        if (options.Help)
            return WriteAll(io.Out, HelpText().toUtf8()) ? 0 : 1;
        if (options.ListSources) {
            // One line a store: a path that holds a line break or a tab could not be told apart
            // from the next line or field, and is left out. The profile's name, third, so that
            // scripts that read two columns keep working.
            QByteArray list;
            for (const TBookmarkStore &store : FindBookmarkStores(QDir::homePath()))
                if (!store.Path.contains(u'\n') && !store.Path.contains(u'\r') && !store.Path.contains(u'\t'))
                    list += store.Kind.toUtf8() + '\t' + Listed(store.Path, io).toUtf8() + '\t' +
                            Listed(store.Name, io).toUtf8() + '\n';
            return WriteAll(io.Out, list) ? 0 : 1;
        }
        if (options.Version)
            return WriteAll(io.Out, QByteArray("pulmek-cli " PULMEK_VERSION "\n")) ? 0 : 1;
        return Run(options, io);
    } catch (const EUsageError &error) {
        io.Err(QStringLiteral("pulmek-cli: %1").arg(error.Message()));
        io.Err(Pulmek::tr("Try 'pulmek-cli --help' for more information."));
        return 2;
    } catch (const EPulmekError &error) {
        io.Err(QStringLiteral("pulmek-cli: %1").arg(error.Message()));
        return Interrupted ? 128 + Interrupted : 1;
    } catch (const std::exception &error) {
        io.Err(QStringLiteral("pulmek-cli: %1").arg(QString::fromLocal8Bit(error.what())));
        return 1;
    }
}
