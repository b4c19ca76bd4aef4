#include "generation/generator.h"

#include "generation/filter.h"

#include <algorithm>
#include <chrono>
#include <limits>

#include <QDateTime>

#include "generation/readahead.h"
#include "generation/textops.h"
#include "platform/error.h"
#include "platform/language.h"
#include "platform/text.h"
#include "sources/source.h"

namespace {

// The taker's longest wait for the read-ahead before it handles pending events again.
constexpr std::chrono::milliseconds TakerWait(5);

} // namespace

// A source run on the run's own thread gives its steps straight to the page, pending events
// handled after each, as the run handles them after each step taken from a read-ahead.
class TPageGenerator::TInlineSink : public TStepSink
{
public:
    explicit TInlineSink(TPageGenerator &run) : FRun(run) {}
    void Add(const TStepView &view) override
    {
        TWalkStep step;
        StepFromView(view, step);
        FRun.Take(step);
        if (!KeepGoing())
            throw ERunStopped();
    }
    bool KeepGoing() override
    {
        // A page made again from kept steps takes a moment, and nothing may happen meanwhile.
        if (!FRun.FRemaking)
            FRun.FHost.BetweenSteps();
        return !FRun.Stopped();
    }
    bool StopAsked() const override { return FRun.Stopped(); }

private:
    TPageGenerator &FRun;
};

template <typename F> void TPageGenerator::RunAhead(std::unique_ptr<TStepSource> source, F take)
{
    TReadAhead ahead(std::move(source));
    TWalkStep step;
    while (!Stopped()) {
        const TReadAhead::TResult result = ahead.Next(step, TakerWait);
        if (result == TReadAhead::TResult::Ended)
            break;
        if (result == TReadAhead::TResult::Step)
            take(step);
        FHost.BetweenSteps();
    }
}

TTreeShape TPageGenerator::TreeShape() const
{
    return {.Order = FScheme.Order,
            .FoldersFirst = FScheme.FoldersFirst,
            .Merge = FScheme.Merge && FScheme.Bases().size() > 1,
            .Filter = ReadFilter(FScheme.Filter, FLinks)};
}

QString TPageGenerator::ShapeSettings() const
{
    // Links checked or not, and dead ones dropped or not, give another tree (and other fields).
    return QStringLiteral("%1 %2 %3 %4 %5 %6")
        .arg(int(FScheme.Order))
        .arg(int(FScheme.FoldersFirst))
        .arg(int(FScheme.Merge))
        .arg(int(FScheme.CheckLinks))
        .arg(int(FScheme.DeadLinks))
        .arg(FScheme.Filter);
}

void TPageGenerator::Stop()
{
    FStopped.store(true, std::memory_order_relaxed);
}

void TPageGenerator::Start()
{
    if (FRunning)
        return; // one page never mixes two runs
    // An empty base folder is no folder: it would stand for the root of the file system.
    if (FScheme.BaseDir.isEmpty())
        throw EPulmekError(Pulmek::tr(NoFolderChosenMessage));
    // A template's ${...} that cannot be made is said before anything is read or made.
    const TSourceWants wants = SourceWants();
    // A filter that cannot be read is said before anything is read too.
    TTreeShape shape = TreeShape();
    FRunBases = FScheme.Bases();
    FLinkCheckStopped = false;
    FLinksAsked = 0;
    FDeadLinks = 0;
    // This run's links: those of the last run stay until this one's page begins.
    QHash<QString, TLinkResult> links;
    if (FScheme.CheckLinks) {
        if (!CheckPageLinks(wants, shape, links)) {
            FLinkCheckStopped = true;
            return; // no page: the last one stays
        }
        if (FScheme.DeadLinks == TDeadLinks::Drop)
            shape.Filter = LiveLinksFilter(shape.Filter, FLinks);
    }
    std::unique_ptr<TStepSource> source =
        FSourceMaker ? FSourceMaker(FRunBases, wants) : OpenSources(FRunBases, wants, FInputs);
    FShapeCounts = std::make_shared<TShapeCounts>();
    if (shape.Any())
        source = ShapeSource(std::move(source), shape, FShapeCounts);
    FKeptShape = ShapeSettings();
    // This run's steps are kept as they are taken, as long as there are not too many.
    FKept.Clear();
    FLinks->Map() = std::move(links);
    FKeptBases = FRunBases;
    FKeptWants = wants;
    FKeeping = FKeepSteps;
    Run(std::move(source), FWalkAhead);
}

void TPageGenerator::CollectLinks(const TSourceWants &wants, const TTreeShape &shape,
                                  QHash<QString, TLinkResult> &links)
{
    // Only the bookmarks the page is to have, where that is known before their links are: a filter
    // of their status is not, and lets every one through until then.
    const std::shared_ptr<const TBookmarkFilter> filter =
        shape.Filter && !shape.Filter->AsksLinkStatus() ? shape.Filter : nullptr;
    const TSourceWants urlWants{.Icons = false, .Details = filter && wants.Details};
    std::unique_ptr<TStepSource> source =
        FSourceMaker ? FSourceMaker(FRunBases, urlWants) : OpenSources(FRunBases, urlWants, nullptr);
    if (filter)
        source = ShapeSource(std::move(source), TTreeShape{.Filter = filter}, nullptr);
    // Read ahead on a thread of its own, as a run reads.
    RunAhead(std::move(source), [&links](TWalkStep &step) {
        QString &url = step.Url();
        if (step.Kind == TWalkStep::Bookmark && !url.isNull() && IsCheckedScheme(url)) {
            // As the page has it: a NUL character shows as U+FFFD there.
            url.replace(QChar(0), QChar::ReplacementCharacter);
            links.insert(url, TLinkResult());
        }
    });
}

bool TPageGenerator::CheckPageLinks(const TSourceWants &wants, const TTreeShape &shape,
                                    QHash<QString, TLinkResult> &links)
{
    // A run from here on: Stop() ends it, and no other starts meanwhile.
    struct TChecking
    {
        TPageGenerator &Run;
        ~TChecking()
        {
            Run.FStopped = true;
            Run.FRunning = false;
        }
    } checking{*this};
    FRunning = true;
    FStopped = false;
    CollectLinks(wants, shape, links);
    if (Stopped())
        return false;
    TLinkCache cache(FLinkCachePath.isEmpty() ? TLinkCache::DefaultPath() : FLinkCachePath);
    constexpr qint64 DayMs = 86400 * 1000;
    const qint64 notBefore = FRecheck ? std::numeric_limits<qint64>::max()
                                      : QDateTime::currentMSecsSinceEpoch() -
                                            qint64(std::max(FScheme.Links.MaxAgeDays, 0)) * DayMs;
    cache.FindAll(links, notBefore);
    if (const QString notice = cache.TakeNotice(); !notice.isEmpty())
        FHost.Noticed(notice);
    QStringList toCheck;
    for (auto link = links.cbegin(); link != links.cend(); ++link)
        if (link->Status == TLinkStatus::Unchecked)
            toCheck.append(link.key());
    const TLinkCheckOptions options{
        .Settings = FScheme.Links, .Resolver = FResolver, .UserAgent = LinkCheckUserAgent()};
    std::vector<TLinkResult> results;
    const bool checked = CheckLinks(toCheck, options, results, [this](const TLinkProgress &progress) {
        FHost.LinksChecking(progress);
        FHost.BetweenSteps();
        return !Stopped();
    });
    // What was found is kept, the check stopped or not.
    std::vector<std::pair<QString, TLinkResult>> found;
    for (qsizetype i = 0; i < toCheck.size(); ++i)
        if (results[size_t(i)].Status != TLinkStatus::Unchecked) {
            links[toCheck.at(i)] = results[size_t(i)];
            found.emplace_back(toCheck.at(i), std::move(results[size_t(i)]));
        }
    cache.Store(found);
    if (const QString notice = cache.TakeNotice(); !notice.isEmpty())
        FHost.Noticed(notice);
    FLinksAsked = qint64(found.size());
    FDeadLinks = std::count_if(links.cbegin(), links.cend(),
                               [](const TLinkResult &result) { return IsDeadLink(result.Status); });
    return checked && !Stopped();
}

// Gives the kept steps of the last run again, as their source gave them.
class TPageGenerator::TKeptSource : public TStepSource
{
public:
    explicit TKeptSource(const TKeptSteps &steps) : FSteps(steps) {}
    void Run(TStepSink &sink) override { FSteps.Give(sink); }

private:
    const TKeptSteps &FSteps;
};

bool TPageGenerator::CanRemakePage()
{
    if (FRunning || !FKeeping)
        return false;
    // The last run read no more than its templates asked for: what the templates ask now must
    // have been read then.
    TSourceWants wants;
    try {
        wants = SourceWants();
    } catch (const EPulmekError &) {
        return false;
    }
    return (!wants.Icons || FKeptWants.Icons) && (!wants.Details || FKeptWants.Details) &&
           FKeptShape == ShapeSettings();
}

bool TPageGenerator::RemakePage()
{
    if (!CanRemakePage())
        return false;
    FRunBases = FKeptBases;
    FRemaking = true;
    struct TRemaking
    {
        bool &Flag;
        ~TRemaking() { Flag = false; }
    } remaking{FRemaking};
    Run(std::make_unique<TKeptSource>(FKept), false);
    return true;
}

void TPageGenerator::Run(std::unique_ptr<TStepSource> source, bool ahead)
{
    FRunSource = -1;
    // Sources merged are one base; a page made again from kept steps was shaped as the scheme
    // says now (CanRemakePage), so this holds for it too.
    FOneBase = FRunBases.size() <= 1 || FScheme.Merge;
    // Leave Idle again on every way out, an error from a front end's handler included.
    struct TRunGuard
    {
        TPageGenerator &Run;
        ~TRunGuard()
        {
            Run.FPreviousPage.Clear();
            Run.FFolders.clear();
            Run.FPathEnds.clear();
            Run.FRunSource = 0;
            Run.FStopped = true;
            Run.FRunning = false;
        }
    };
    FRunning = true;
    FStopped = false;
    FStepCount = 0;
    FFolderCount = 0;
    FBookmarkCount = 0;
    FMissingUrlCount = 0;
    FProblemCount = 0;
    FFirstProblems.clear();
    FNotices.clear();
    FPageBegun = false;
    TRunGuard guard{*this};
    try {
        if (ahead)
            RunAhead(std::move(source), [this](TWalkStep &step) { Take(step); });
        else
            RunSource(*source);
    } catch (...) {
        // A source that fails leaves no page of its own: the last one is put back.
        if (FPageBegun) {
            const std::lock_guard lock(FOutputMutex);
            FOutput.SwapLines(FPreviousPage);
        }
        throw;
    }
    // A run stopped before its source gave anything still makes a page.
    if (!FPageBegun)
        BeginPage();
    // A stopped run still closes every folder it had opened, innermost first.
    while (!FFolders.empty()) {
        TWalkStep end;
        end.Kind = TWalkStep::FolderEnd;
        Take(end);
    }
    AppendTemplate(TTemplate::Footer);
}

TSourceWants TPageGenerator::SourceWants()
{
    TSourceWants wants;
    const QStringList &lines = FScheme.Template(TTemplate::UrlData);
    wants.Icons =
        std::any_of(lines.begin(), lines.end(), [](const QString &line) { return line.contains(u"$icon"); });
    for (TTemplate which : AllTemplates)
        for (const TFieldUse &use : FieldUsesOf(which)) {
            wants.Icons = wants.Icons || use.Field == TField::Icon;
            wants.Details = wants.Details || use.Field >= TField::Added;
        }
    // Ordered by the time added, filtered by a detail or merged (toolbars known as such, twins'
    // times and tags), the tree needs the details too.
    wants.Details = wants.Details || FScheme.Order == TPageOrder::Added ||
                    !FScheme.Filter.trimmed().isEmpty() || (FScheme.Merge && FScheme.Bases().size() > 1);
    return wants;
}

const QString &TPageGenerator::SourceBase() const
{
    // The first source's base is read as the run goes, as it always was; a page made again from
    // kept steps has the bases of their run.
    if (FRemaking)
        return FRunBases.at(std::clamp<qsizetype>(FRunSource, 0, FRunBases.size() - 1));
    return FRunSource <= 0 || FRunSource >= FRunBases.size() ? FScheme.BaseDir : FRunBases.at(FRunSource);
}

void TPageGenerator::RunSource(TStepSource &source)
{
    TInlineSink sink(*this);
    try {
        source.Run(sink);
    } catch (const ERunStopped &) {
    }
}

void TPageGenerator::BeginPage()
{
    FPageBegun = true;
    {
        const std::lock_guard lock(FOutputMutex);
        FPreviousPage.Clear();
        FPreviousPage.SwapLines(FOutput);
        FOutput.SetUnixLineEnds(FScheme.UnixLineBreaks);
        if (FScheme.ByteOrderMark)
            FOutput.BeginWithByteOrderMark();
    }
    AppendTemplate(TTemplate::Header);
}

void TPageGenerator::Take(TWalkStep &step)
{
    ++FStepCount;
    if (!FPageBegun)
        BeginPage();
    // A NUL character has no place in a page (a title or URL can hold one: JSON's \u0000, a
    // database's text, a raw byte in a file): it shows as U+FFFD, as HTML's references give it.
    if (!step.NulFree) {
        if (step.Title().contains(QChar(0)))
            step.Title().replace(QChar(0), QChar::ReplacementCharacter);
        if (step.Url().contains(QChar(0)))
            step.Url().replace(QChar(0), QChar::ReplacementCharacter);
        step.NulFree = true;
    }
    if (FKeeping && !FRemaking) {
        const bool tooMany = (step.Kind == TWalkStep::Bookmark && FBookmarkCount >= KeptBookmarksLimit) ||
                             FKept.Count() >= 3 * KeptBookmarksLimit;
        if (tooMany) {
            FKeeping = false;
            FKept.Clear();
        } else {
            FKept.Keep(step);
        }
    }
    if (const QString &problem = step.Text(TStepText::Problem); !problem.isEmpty()) {
        ++FProblemCount;
        if (FFirstProblems.size() < FirstProblemsKept)
            FFirstProblems.append(problem);
        if (!FRemaking)
            FHost.PartNotRead(problem);
    }
    if (const QString &notice = step.Text(TStepText::Notice);
        !notice.isEmpty() && !FNotices.contains(notice)) {
        FNotices.append(notice);
        if (!FRemaking)
            FHost.Noticed(notice);
    }
    switch (step.Kind) {
    case TWalkStep::FolderBegin:
        ++FFolderCount;
        FPathEnds.push_back(FPath.size());
        if (FFolders.empty()) {
            // The next source's base.
            ++FRunSource;
            FPath = FRunBases.value(FRunSource);
        } else {
            FPath += PathSeparator;
            FPath += step.Title();
        }
        if (!FRemaking)
            FHost.FolderEntered(FPath);
        // The title goes first: the texts that follow are the step's others.
        FFolders.push_back({std::move(step.Title()), step.Added, step.Modified, nullptr, step.Toolbar});
        if (std::any_of(step.Texts.begin() + 1, step.Texts.end(),
                        [](const QString &t) { return !t.isEmpty(); }))
            FFolders.back().Texts = std::make_unique<TStepTexts<QString>>(std::move(step.Texts));
        AppendFolderTemplate(TTemplate::FolderHeader);
        break;
    case TWalkStep::Bookmark:
        ++FBookmarkCount;
        AppendUrlData(step);
        break;
    case TWalkStep::Report:
        break;
    case TWalkStep::FolderEnd:
        if (FFolders.empty())
            break;
        AppendFolderTemplate(TTemplate::FolderFooter);
        FFolders.pop_back();
        FPath.truncate(FPathEnds.back());
        FPathEnds.pop_back();
        break;
    }
}

QString TPageGenerator::PartsNotReadMessage() const
{
    QString message =
        FProblemCount == 1
            ? Pulmek::tr("A part of the source could not be read; the page was made without it:")
            : Pulmek::tr("%1 parts of the source could not be read; the page was made without them:")
                  .arg(FProblemCount);
    for (const QString &problem : FFirstProblems)
        message += u'\n' + problem;
    if (FProblemCount > FFirstProblems.size())
        message += Pulmek::tr("\n... and %1 more").arg(FProblemCount - FFirstProblems.size());
    return message;
}

void TPageGenerator::UpdateDate()
{
    const QDate today = LocalDate();
    TValueCache &cache = FValueCache;
    if (cache.Date != today || cache.Day.isEmpty()) {
        cache.Date = today;
        cache.Day = QString::number(today.day());
        cache.Month = QString::number(today.month());
        cache.Year = QString::number(today.year());
    }
}

const QString &TPageGenerator::Indent(int level)
{
    // Made when the level changes, and kept for the blocks of the same level that follow: a file
    // nested thousands of levels deep costs no string per level.
    const qsizetype length = 2 * qsizetype(std::max(level, 1) - 1);
    if (FIndent.size() != length || FIndent.isNull())
        FIndent = QString(length, u' ');
    return FIndent;
}

void TPageGenerator::AppendTemplate(TTemplate which)
{
    // The page's header and footer know the date alone.
    UpdateDate();
    TValueTexts texts;
    texts.Set(TValueOf::Day, FValueCache.Day);
    texts.Set(TValueOf::Month, FValueCache.Month);
    texts.Set(TValueOf::Year, FValueCache.Year);
    const QStringList lines = ExpandTemplate(which, FScheme.Template(which), PlaceholderValues(which, texts));
    const std::lock_guard lock(FOutputMutex);
    FOutput.Append(lines);
}

const std::vector<TFieldUse> &TPageGenerator::FieldUsesOf(TTemplate which)
{
    TFieldCache &cache = FFieldUses[size_t(which)];
    const QStringList &lines = FScheme.Template(which);
    // The same list shares its data with the one kept (a change would have copied it): only
    // another list is compared.
    if (!cache.Parsed ||
        ((cache.Lines.constData() != lines.constData() || cache.Lines.size() != lines.size()) &&
         cache.Lines != lines)) {
        cache.Uses = FieldUses(which, lines); // raises what cannot be made
        cache.Texts = FieldUseTexts(cache.Uses);
        cache.Lines = lines;
        cache.Parsed = true;
    }
    return cache.Uses;
}

QString TPageGenerator::FieldText(TField field, const TWalkStep *bookmark) const
{
    // A bookmark's fields, or those of the innermost folder open.
    const TOpenFolder &folder = FFolders.back();
    const size_t holder = bookmark ? FFolders.size() : FFolders.size() - 1; // levels above it
    switch (field) {
    case TField::Title:
        return bookmark ? bookmark->Title() : folder.Title;
    case TField::Url:
        return bookmark ? bookmark->Url() : QString();
    case TField::Folder:
        return holder > 0 ? FFolders[holder - 1].Title : QString();
    case TField::Path: {
        // The folder's path below its source's base; a folder's own for a folder template.
        const QString &base = SourceBase();
        return FPath.size() > base.size() ? FPath.mid(base.size() + 1) : QString();
    }
    case TField::Level:
        return QString::number(holder + 1);
    case TField::Indent:
        return QString(2 * qsizetype(holder), u' ');
    case TField::Icon:
        return bookmark ? QString::fromLatin1(bookmark->Icon) : QString();
    case TField::Source:
        return FFolders.front().Title;
    case TField::Toolbar:
        return !bookmark && folder.Toolbar ? QStringLiteral("true") : QString();
    case TField::Base:
        return !bookmark && InPageBase() ? QStringLiteral("true") : QString();
    case TField::Added:
    case TField::Modified:
    case TField::Checked:
        return QString();
    case TField::Status:
    case TField::StatusCode:
    case TField::FinalUrl:
    case TField::Dead:
    case TField::Reason:
        return bookmark ? LinkFieldText(field, *bookmark) : QString();
    }
    // One of the step's texts; where no merge named the sources of a bookmark, its one source.
    const TStepText which = Fields[size_t(field)].Text;
    static const QString none;
    const QString &text = bookmark       ? bookmark->Texts[size_t(which)]
                          : folder.Texts ? (*folder.Texts)[size_t(which)]
                                         : none;
    if (which == TStepText::Sources && text.isEmpty() && bookmark)
        return FFolders.front().Title;
    return text;
}

const TLinkResult *TPageGenerator::LinkOf(const TWalkStep &bookmark) const
{
    return FLinks->Map().isEmpty() || !IsCheckedScheme(bookmark.Url()) ? nullptr
                                                                       : FLinks->Find(bookmark.Url());
}

QString TPageGenerator::LinkFieldText(TField field, const TWalkStep &bookmark) const
{
    const TLinkResult *link = LinkOf(bookmark);
    switch (field) {
    case TField::Status:
        return LinkStatusName(link ? link->Status : TLinkStatus::Unchecked);
    case TField::StatusCode:
        return link && link->Code != 0 ? QString::number(link->Code) : QString();
    case TField::FinalUrl:
        return link ? link->FinalUrl : QString();
    case TField::Reason:
        return link ? link->Problem : QString();
    case TField::Dead:
        return FScheme.DeadLinks == TDeadLinks::Mark && link && IsDeadLink(link->Status)
                   ? QStringLiteral("true")
                   : QString();
    default:
        return QString();
    }
}

qint64 TPageGenerator::FieldTime(TField field, const TWalkStep *bookmark) const
{
    if (!bookmark) {
        const TOpenFolder &folder = FFolders.back();
        return field == TField::Added ? folder.Added : folder.Modified;
    }
    if (field == TField::Checked) {
        const TLinkResult *link = LinkOf(*bookmark);
        return link ? link->Checked : NoTime;
    }
    return field == TField::Added ? bookmark->Added : bookmark->Modified;
}

TPageGenerator::TValueTexts TPageGenerator::BlockTexts(const TSplitTemplate &block, const QString &title,
                                                       int level)
{
    TValueTexts texts;
    texts.Set(TValueOf::Title, title);
    texts.Set(TValueOf::Level, LevelText(level));
    if (block.Uses(TPlaceholder::Indent))
        texts.Set(TValueOf::Indent, Indent(level));
    texts.Set(TValueOf::Day, FValueCache.Day);
    texts.Set(TValueOf::Month, FValueCache.Month);
    texts.Set(TValueOf::Year, FValueCache.Year);
    return texts;
}

void TPageGenerator::SetPlaceholders(TSplitTemplate &block, TTemplate which, const TValueTexts &texts) const
{
    for (const TPlaceholderInfo &info : Placeholders) {
        if (!(info.KnownIn & TemplateBit(which)) || !block.Uses(info.Id))
            continue;
        if (info.Of == TValueOf::Icon) {
            // The icon goes in as the bytes it is (ASCII), not converted for each block.
            block.PresetUtf8(info.Id, texts.Icon ? *texts.Icon : QByteArray());
            continue;
        }
        const QString &text = *texts.Texts[size_t(info.Of)];
        if (Lasting(info.Of))
            block.SetLasting(info.Id, text);
        else if (info.Escape == TValueEscape::Html)
            block.SetText(info.Id, text, TEscape::Html);
        else if (info.Escape == TValueEscape::Encode && FScheme.Encode)
            block.SetText(info.Id, text, TEscape::Entities);
        else
            block.SetText(info.Id, text);
    }
}

TPlaceholderValues TPageGenerator::PlaceholderValues(TTemplate which, const TValueTexts &texts) const
{
    // Made whether the template holds their placeholder or not: a pass also acts on what an
    // earlier one inserted.
    TPlaceholderValues values;
    for (const TPlaceholderInfo &info : Placeholders) {
        if (!(info.KnownIn & TemplateBit(which)) ||
            (info.Of != TValueOf::Icon && !texts.Texts[size_t(info.Of)]))
            continue;
        QString &value = values[size_t(info.Id)];
        if (info.Of == TValueOf::Icon)
            value = texts.Icon ? QString::fromLatin1(*texts.Icon) : QString();
        else if (info.Escape == TValueEscape::Html)
            value = EscapeHtml(*texts.Texts[size_t(info.Of)]);
        else if (info.Escape == TValueEscape::Encode)
            value = EncodeText(*texts.Texts[size_t(info.Of)]);
        else
            value = *texts.Texts[size_t(info.Of)];
    }
    return values;
}

void TPageGenerator::AppendFolderTemplate(TTemplate which)
{
    UpdateDate();
    const TOpenFolder &folder = FFolders.back();
    const QString &title = folder.Title;
    const int level = int(FFolders.size());
    const QStringList &lines = FScheme.Template(which);
    const std::vector<TFieldUse> &uses = FieldUsesOf(which);
    std::vector<QString> &fields = FFolderFieldValues;
    fields.resize(uses.size());
    const bool base = InPageBase();
    for (size_t i = 0; i < uses.size(); ++i)
        fields[i] =
            FieldValue(uses[i], FieldText(uses[i].Field, nullptr), FieldTime(uses[i].Field, nullptr), base);
    // Put together from its pieces, as a Url Data block is.
    TSplitTemplate &block = which == TTemplate::FolderHeader ? FFolderHeader : FFolderFooter;
    block.Use(which, lines, FFieldUses[size_t(which)].Texts);
    const TValueTexts texts = BlockTexts(block, title, level);
    SetPlaceholders(block, which, texts);
    for (size_t i = 0; i < uses.size(); ++i)
        block.SetText(PlaceholderCount + i, fields[i]);
    if (ExpandInto(block))
        return;
    FBuffer = ExpandTemplate(which, lines, PlaceholderValues(which, texts), FFieldUses[size_t(which)].Texts,
                             fields);
    const std::lock_guard lock(FOutputMutex);
    FOutput.Append(FBuffer);
}

void TPageGenerator::AppendUrlData(TWalkStep &step)
{
    const QString &dir = FPath;
    const QString &title = step.Title();
    static const QString missing = QStringLiteral("???");
    if (step.Url().isNull())
        ++FMissingUrlCount;
    const QString &url = step.Url().isNull() ? missing : step.Url();
    // The folder's and the date's values stay the same for many blocks: made once, and handed on
    // as the same strings, whose UTF-8 the split template keeps.
    TValueCache &cache = FValueCache;
    const QString &base = SourceBase();
    if (cache.Dir != dir || cache.BaseDir != base || cache.Encode != FScheme.Encode || !cache.FolderValid) {
        cache.FolderValid = true;
        cache.Dir = dir;
        cache.BaseDir = base;
        cache.Encode = FScheme.Encode;
        cache.Relative = RelativePath(dir);
        cache.Spaced = RelativePathSpaced(dir);
    }
    UpdateDate();
    const QStringList &lines = FScheme.Template(TTemplate::UrlData);
    const std::vector<TFieldUse> &uses = FieldUsesOf(TTemplate::UrlData);
    FUrlData.Use(TTemplate::UrlData, lines, FFieldUses[size_t(TTemplate::UrlData)].Texts);
    // A bookmark stands one level below its folder.
    const int level = int(FFolders.size()) + 1;
    // Each value the split template puts in goes in as its UTF-8, made here from the text it is
    // made of (escaped on the way), or kept from block to block for the folder's and the day's.
    TSplitTemplate &block = FUrlData;
    TValueTexts texts = BlockTexts(block, title, level);
    texts.Set(TValueOf::Url, url);
    texts.Set(TValueOf::Folder, dir);
    texts.Set(TValueOf::Below, cache.Relative);
    texts.Set(TValueOf::BelowSpaced, cache.Spaced);
    texts.Icon = &step.Icon;
    SetPlaceholders(block, TTemplate::UrlData, texts);
    std::vector<QString> &fields = FBlockValues;
    fields.resize(uses.size());
    for (size_t i = 0; i < uses.size(); ++i) {
        fields[i] = FieldValue(uses[i], FieldText(uses[i].Field, &step), FieldTime(uses[i].Field, &step));
        block.SetText(PlaceholderCount + i, fields[i]);
    }
    if (ExpandInto(block))
        return;
    // A value or the template holds a "$" of its own: the passes are made.
    FBuffer = ExpandTemplate(TTemplate::UrlData, lines, PlaceholderValues(TTemplate::UrlData, texts),
                             FFieldUses[size_t(TTemplate::UrlData)].Texts, fields);
    const std::lock_guard lock(FOutputMutex);
    FOutput.Append(FBuffer);
}

bool TPageGenerator::ExpandInto(TSplitTemplate &block)
{
    const std::lock_guard lock(FOutputMutex);
    return block.Expand([this](qsizetype size, auto fill) { FOutput.AppendUtf8(size, fill); });
}

const QString &TPageGenerator::LevelText(int level)
{
    if (FLevelText.isNull() || FLevel != level) {
        FLevel = level;
        FLevelText = QString::number(level);
    }
    return FLevelText;
}

QString TPageGenerator::EncodeText(const QString &text) const
{
    return FScheme.Encode ? EscapeEntities(text) : text;
}

QString TPageGenerator::RelativePath(const QString &folder) const
{
    return EncodeText(folder.mid(SourceBase().size() + 1));
}

QString TPageGenerator::RelativePathSpaced(const QString &folder) const
{
    QString path = RelativePath(folder);
    path.replace(PathSeparator, u' ');
    return path;
}
