#include "cli/clirun.h"

#include "generation/fields.h"
#include "platform/language.h"

#include <QCryptographicHash>

bool ActsOnTerminal(QChar c)
{
    const char16_t u = c.unicode();
    return u < 0x20 || (u >= 0x7F && u < 0xA0) || u == 0x061C || u == 0x200E || u == 0x200F ||
           (u >= 0x2028 && u <= 0x202E) || (u >= 0x2066 && u <= 0x2069);
}

QString ControlFree(QString text)
{
    for (QChar &c : text)
        if (ActsOnTerminal(c))
            c = u'?';
    return text;
}

QString TerminalEscaped(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar c : text) {
        if (!ActsOnTerminal(c))
            out += c;
        else if (c.unicode() < 0x100)
            out += QStringLiteral("\\x%1").arg(c.unicode(), 2, 16, QLatin1Char('0'));
        else
            out += QStringLiteral("\\u%1").arg(c.unicode(), 4, 16, QLatin1Char('0'));
    }
    return out;
}

#include <cstdio>
#include <sys/ioctl.h>
#include <unistd.h>

bool TCliRun::Generate(TSafeFileWriter &out, QByteArray *digest)
{
    // The page is not kept: it goes out in blocks of this size, so memory stays flat whatever its
    // size.
    constexpr qsizetype BlockSize = 256 * 1024;
    QCryptographicHash hash(QCryptographicHash::Sha256);
    TLineList &output = Generator.Output();
    output.SetSink(
        [&out, &hash, digest](QByteArrayView bytes) {
            out.Write(bytes);
            if (digest)
                hash.addData(bytes);
        },
        BlockSize);
    // On every way out, an error included: the sink goes with out, the progress line is cleared.
    struct TDone
    {
        TCliRun &Run;
        ~TDone()
        {
            Run.Generator.Output().SetSink(nullptr, 0);
            Run.ClearProgress();
        }
    } done{*this};
    // A ${...} that is almost a field's name is most likely a typing error: said once, before the
    // page is made, while the page stays as the template asks.
    if (!FNamesChecked) {
        FNamesChecked = true;
        for (TTemplate which : AllTemplates)
            for (const QString &warning : FieldNameWarnings(which, Scheme.Template(which)))
                FIo.Err(Pulmek::tr("pulmek-cli: warning: %1").arg(ControlFree(warning)));
    }
    FProgressTimer.start();
    FCheckingLinks = false;
    Generator.Start();
    // A page whose links were not all checked is not written.
    if (Interrupted || Generator.LinkCheckStopped())
        return false;
    output.Flush();
    if (digest) {
        const QByteArray result = hash.result();
        if (result == *digest)
            return false;
        *digest = result;
    }
    out.Commit();
    return true;
}

void TCliRun::BetweenSteps()
{
    if (Interrupted)
        Generator.Stop();

    // A few updates a second; the clock is cheap enough to read after every entry.
    if (FShowProgress && FProgressTimer.elapsed() >= 250) {
        FProgressTimer.restart();
        ShowProgress();
    }
}

void TCliRun::PartNotRead(const QString &problem)
{
    ClearProgress();
    FIo.Err(Pulmek::tr("pulmek-cli: cannot read %1").arg(problem));
}

void TCliRun::Noticed(const QString &notice)
{
    ClearProgress();
    FIo.Err(QStringLiteral("pulmek-cli: %1").arg(notice));
}

void TCliRun::ShowProgress()
{
    int width = 80;
    winsize size{};
    if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        width = size.ws_col;
    QString line = FCheckingLinks ? Pulmek::tr("checking links: %1/%2, %3 dead, slowest: ")
                                        .arg(FLinkProgress.Checked)
                                        .arg(FLinkProgress.ToCheck)
                                        .arg(FLinkProgress.Dead)
                                  : Pulmek::tr("%1 folders, %2 bookmarks: ")
                                        .arg(Generator.FolderCount())
                                        .arg(Generator.BookmarkCount());
    const qsizetype room = width - 1 - line.size();
    // A folder name may hold control characters; they must not reach the terminal.
    QString folder = ControlFree(FCheckingLinks ? FLinkProgress.SlowestHost : FFolderLabel);
    if (room <= 3)
        folder.clear();
    else if (folder.size() > room)
        folder = QStringLiteral("...") + folder.right(room - 3);
    line += folder;
    std::fprintf(stderr, "\r\033[K%s", line.toUtf8().constData());
    std::fflush(stderr);
    FProgressShown = true;
}

void TCliRun::ClearProgress()
{
    if (FProgressShown) {
        std::fputs("\r\033[K", stderr);
        std::fflush(stderr);
        FProgressShown = false;
    }
}
