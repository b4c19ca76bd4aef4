#include "sources/bookmarkwriter.h"

void TBookmarkWriter::BeginBase()
{
    if (FBaseBegun)
        return;
    FBaseBegun = true;
    Give({TWalkStep::FolderBegin, FBaseTitle, {}, false, {}, {}, false, {}, false, {}});
}

void TBookmarkWriter::Give(TStepView step)
{
    // A notice goes out with the next step.
    const QString notice = std::exchange(FNotice, QString());
    step.Notice = notice;
    FSink.Add(step);
}

void TBookmarkWriter::BeginFolder(QStringView title)
{
    BeginBase();
    if (FDepth == MaxFolderDepth)
        throw EBookmarkFileError(
            QStringLiteral("its folders are nested deeper than %1 levels").arg(MaxFolderDepth));
    ++FDepth;
    Give({TWalkStep::FolderBegin, title, {}, false, {}, {}, false, {}, false, {}});
}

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
    FNotice = QStringLiteral("icons could not be read from %1: %2").arg(path, why);
}

void TBookmarkWriter::AddBookmark(QStringView title, const QString &url, QStringView icon)
{
    BeginBase();
    const QByteArray fileIcon = FIconsWanted && !icon.isEmpty() ? IconFromDataUri(icon) : QByteArray();
    const QByteArray *stored = fileIcon.isEmpty() ? StoredIcon(url) : nullptr;
    Give({TWalkStep::Bookmark,
          title.isEmpty() && !url.isNull() ? QStringView(url) : title,
          url,
          !url.isNull(),
          {},
          {},
          false,
          stored               ? stored
          : fileIcon.isEmpty() ? nullptr
                               : &fileIcon,
          stored != nullptr,
          {}});
}

void TBookmarkWriter::EndFolder()
{
    if (FDepth == 0)
        return;
    --FDepth;
    Give({TWalkStep::FolderEnd, {}, {}, false, {}, {}, false, {}, false, {}});
}

void TBookmarkWriter::Finish()
{
    BeginBase();
    while (FDepth > 0)
        EndFolder();
    Give({TWalkStep::FolderEnd, {}, {}, false, {}, {}, false, {}, false, {}});
}

void TBookmarkWriter::CheckStop()
{
    if (!FSink.KeepGoing())
        throw ERunStopped();
}
