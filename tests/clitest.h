#pragma once

#include <QByteArray>
#include <QStringList>
#include <QTemporaryFile>

#include "cli/clirun.h"
#include "cli/commands.h"

// pulmek-cli run in the test's own process: the page and lists go to a file, the messages as its
// standard error shows them.
struct TCliResult
{
    int Code;
    QByteArray Out;
    QByteArray Err;
};

inline TCliResult RunCliInProcess(const QStringList &args, bool outIsTerminal = false)
{
    QTemporaryFile out;
    if (!out.open())
        return {-1, {}, "no file for the output"};
    QByteArray err;
    TCliIo io;
    io.Out = out.handle();
    io.OutIsTerminal = outIsTerminal;
    io.Err = [&err](const QString &message) { err += ControlFree(message).toUtf8() + '\n'; };
    const int code = RunCli(QStringList{"pulmek-cli"} + args, io);
    out.seek(0);
    return {code, out.readAll(), err};
}
