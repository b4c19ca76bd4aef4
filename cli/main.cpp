// pulmek-cli: generates the page without the window, for scheduled jobs, scripts and benchmarks.

#include <QCoreApplication>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "cli/clirun.h"
#include "cli/commands.h"
#include "generation/readahead.h"
#include "platform/fd.h"
#include "platform/language.h"
#include "platform/text.h"

int main(int argc, char **argv)
{
    OpenClosedStandardStreams();
    // A closed pipe on standard output is a write error, not a silent death.
    std::signal(SIGPIPE, SIG_IGN);
    QCoreApplication app(argc, argv);
    InstallTranslations();
    // A signal stops the run; the page is not written, and what the run made for itself (the copy
    // of a browser's database) is removed before the program ends.
    for (const int signal : {SIGINT, SIGTERM, SIGHUP})
        std::signal(signal, [](int number) {
            Interrupted = number;
            if (SignalPipe[1] >= 0)
                (void)!::write(SignalPipe[1], "s", 1);
        });
    // Arguments as file names are shown: a folder whose name is not valid UTF-8 is still found.
    QStringList arguments;
    for (int i = 0; i < argc; ++i)
        arguments << DecodePath(argv[i]);
    TCliIo io;
    io.Out = STDOUT_FILENO;
    io.ErrIsTerminal = ::isatty(STDERR_FILENO);
    io.OutIsTerminal = ::isatty(STDOUT_FILENO);
    io.Err = [](const QString &message) {
        // A message may name a folder whose name holds control characters: they do not reach the
        // terminal.
        std::fprintf(stderr, "%s\n", ControlFree(message).toUtf8().constData());
    };
    const int code = RunCli(arguments, io);
    // A source stopped by a signal ends at once; the program does not end before it (what it holds,
    // a copy of a browser's database among it, is cleaned up by then). One that hangs in a read of
    // a folder that stopped answering is left to the system: nothing is cleaned up under it.
    [[maybe_unused]] const bool sourcesEnded = TReadAhead::WaitForSources(std::chrono::seconds(5));
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
    // A sanitizer's build ends the usual way: its checks of leaks and races run at the exit.
    if (sourcesEnded)
        return code;
#endif
    // Everything the program wrote is written and closed by now, and no source runs: the program
    // ends at once rather than unwinding the libraries it loaded (their finalizers, and the
    // unmapping of memory that waits for the other processor), which took 2 ms of every run.
    std::fflush(nullptr);
    std::_Exit(code);
}
