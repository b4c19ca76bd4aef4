#pragma once

#include <QString>
#include <QStringList>
#include <functional>

// Where pulmek-cli writes: the page (without -o) and the lists to Out, a file descriptor; its
// messages to Err, one at a time and without their line end. ErrIsTerminal: standard error is a
// terminal, which also gets a progress line and a summary; OutIsTerminal: so is Out.
struct TCliIo
{
    int Out = 1;
    bool OutIsTerminal = false; // the lists escape what would act on it
    std::function<void(const QString &message)> Err;
    bool ErrIsTerminal = false;
};

// Runs pulmek-cli with these arguments (the program's name first): its exit status. Usage errors,
// failures and what they say go to io as the program says them. A signal (SIGINT, SIGTERM,
// SIGHUP) that the caller noted in Interrupted ends the run.
int RunCli(const QStringList &arguments, TCliIo &io);

// Written to by a signal handler while --watch waits, so that its event loop wakes up.
extern int SignalPipe[2];
