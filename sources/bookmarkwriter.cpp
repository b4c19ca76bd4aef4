/*
 * Turns a reader's calls into walk steps for the sink, nested inside one base folder. The base
 * begins with the first folder or bookmark, at the latest in Finish(), and takes the title held at
 * that moment. Steps go out through Give(), which attaches a waiting notice or problem; Finish()
 * comes last and closes what is still open.
 */
#include "sources/bookmarkwriter.h"

#include "platform/language.h"

void TBookmarkWriter::BeginBase()
{
    if (FBaseBegun)
        return;
    FBaseBegun = true;
    Give(TStepView{.Kind = TWalkStep::FolderBegin}.Set(TStepText::Title, FBaseTitle));
}

void TBookmarkWriter::Give(TStepView step)
{
    // A notice goes out with the next step.
    const QString notice = std::exchange(FNotice, QString());
    step.Set(TStepText::Notice, notice);
    const QString problem = std::exchange(FProblem, QString());
    if (!problem.isEmpty())
        step.Set(TStepText::Problem, problem);
    FSink.Add(step);
}

namespace {

const TItemDetails NoDetails;

// The texts of the details that are fields, of a bookmark or a folder.
void SetDetailTexts(TStepView &step, const TItemDetails &details)
{
    for (const TStepTextInfo &info : StepTexts)
        if (info.Field && (step.Kind == TWalkStep::Bookmark || info.OfFolders))
            step.Set(info.Id, details.Texts[size_t(info.Id)]);
}

} // namespace

void TBookmarkWriter::BeginFolder(const QString &title, const TItemDetails &given)
{
    const TItemDetails &details = FDetailsWanted ? given : NoDetails;
    BeginBase();
    // FDepth leaves out the base, so MaxFolderDepth folders may be open below it; the next one
    // fails before its step is given.
    if (FDepth == MaxFolderDepth)
        throw EBookmarkFileError(
            Pulmek::tr("its folders are nested deeper than %1 levels").arg(MaxFolderDepth));
    ++FDepth;
    TStepView step{.Kind = TWalkStep::FolderBegin,
                   .Added = details.Added,
                   .Modified = details.Modified,
                   .Toolbar = details.Toolbar};
    step.Set(TStepText::Title, title);
    SetDetailTexts(step, details);
    Give(step);
}

// Runs before the bookmark's Give(), so a loss met in this lookup goes out with that same
// bookmark.
const QByteArray *TBookmarkWriter::StoredIcon(const QString &url)
{
    if (!FIcons || url.isEmpty())
        return nullptr;
    const QByteArray *icon = FIcons->Icon(url);
    // Said once; the icons that can still be read are given.
    if (const QString why = FIcons->TakeLoss(); !why.isEmpty())
        IconsNotRead(FIconsPath, why);
    return icon;
}

void TBookmarkWriter::IconsNotRead(const QString &path, const QString &why)
{
    FNotice = Pulmek::tr("icons could not be read from %1: %2").arg(path, why);
}

void TBookmarkWriter::AddBookmark(const QString &title, const QString &url, QStringView icon,
                                  const TItemDetails &given)
{
    const TItemDetails &details = FDetailsWanted ? given : NoDetails;
    BeginBase();
    // The file's own icon wins; the store is asked only when that gives no bytes.
    const QByteArray fileIcon = FIconsWanted && !icon.isEmpty() ? IconFromDataUri(icon) : QByteArray();
    const QByteArray *stored = fileIcon.isEmpty() ? StoredIcon(url) : nullptr;
    // A stored icon stays in its store after this call, while fileIcon dies on return: IconLasts
    // tells the two apart.
    TStepView step{.Kind = TWalkStep::Bookmark,
                   .Icon = stored               ? stored
                           : fileIcon.isEmpty() ? nullptr
                                                : &fileIcon,
                   .IconLasts = stored != nullptr,
                   .Added = details.Added,
                   .Modified = details.Modified};
    // An untitled bookmark takes its address as title, unless that is null.
    step.Set(TStepText::Title, title.isEmpty() && !url.isNull() ? url : title).SetUrl(url);
    SetDetailTexts(step, details);
    Give(step);
}

void TBookmarkWriter::EndFolder()
{
    // A surplus end is dropped here, so it cannot close the base.
    if (FDepth == 0)
        return;
    --FDepth;
    Give(TStepView{.Kind = TWalkStep::FolderEnd});
}

void TBookmarkWriter::Finish()
{
    BeginBase();
    while (FDepth > 0)
        EndFolder();
    // The base's own end, given directly because EndFolder() does nothing at depth 0.
    Give(TStepView{.Kind = TWalkStep::FolderEnd});
}

void TBookmarkWriter::CheckStop()
{
    if (!FSink.KeepGoing())
        throw ERunStopped();
}
