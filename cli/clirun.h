#pragma once

#include <QDate>
#include <QElapsedTimer>
#include <csignal>
#include <optional>

#include "cli/commands.h"
#include "generation/generator.h"
#include "platform/safefile.h"
#include "platform/scheme.h"
#include "settings/schemesettings.h"

// The signal (SIGINT, SIGTERM, SIGHUP) that asked the run to end, or 0.
inline volatile std::sig_atomic_t Interrupted = 0;

// Whether a character could act on a terminal or change how the text around it shows: the C0 and
// C1 controls, DEL, the line and paragraph separators, and the marks of the bidirectional text.
bool ActsOnTerminal(QChar c);
// The text with every such character as "?", so that it cannot act on a terminal.
QString ControlFree(QString text);
// The text with every such character written as an escape ("\x1b", "\u202e"), for a listing on a
// terminal.
QString TerminalEscaped(const QString &text);

// A run driven from the command line: a scheme (from the settings file, or given in pieces), the
// page streamed to its file, and a progress line on standard error when that is a terminal.
class TCliRun : public TRunHost
{
public:
    explicit TCliRun(TCliIo &io) : FIo(io) {}
    TCliRun(const TCliRun &) = delete;
    TCliRun &operator=(const TCliRun &) = delete;

    TScheme Scheme;
    TSchemeListView SchemeList; // shown nowhere
    TSchemeSettings Settings{Scheme, SchemeList};
    TPageGenerator Generator{Scheme, *this};

    void SetShowProgress(bool show) { FShowProgress = show; }

    // Runs the walk to its end, writing the page to out as it is made; out is committed at the end,
    // unless a signal ended the run, or digest is given and holds the digest of the same page (it
    // then receives the new page's). Whether out was committed.
    bool Generate(TSafeFileWriter &out, QByteArray *digest = nullptr);

    // A signal that came asks the run to stop; the progress line is shown anew a few times a second.
    void BetweenSteps() override;
    void FolderEntered(const QString &path) override
    {
        FFolderLabel = path;
        FCheckingLinks = false;
    }
    // The check of links' progress, for the progress line.
    void LinksChecking(const TLinkProgress &progress) override
    {
        FLinkProgress = progress;
        FCheckingLinks = true;
    }
    // Names a part of the source that could not be read on standard error, as the run meets it.
    void PartNotRead(const QString &problem) override;
    // Says a source's notice (icons that could not be read) on standard error, once.
    void Noticed(const QString &notice) override;

private:
    void ShowProgress();
    void ClearProgress();

    TCliIo &FIo;
    QString FFolderLabel;
    TLinkProgress FLinkProgress;
    bool FCheckingLinks = false;
    bool FShowProgress = false;
    bool FProgressShown = false;
    QElapsedTimer FProgressTimer;
    bool FNamesChecked = false; // whether the templates' names that are almost fields were said
};
