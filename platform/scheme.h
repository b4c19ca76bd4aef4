#pragma once

#include <QString>
#include <QStringList>
#include <array>
#include <optional>

#include "platform/language.h"

// The five templates of a scheme, in the order the settings file stores them.
enum class TTemplate
{
    Header,
    Footer,
    FolderHeader,
    FolderFooter,
    UrlData
};
inline constexpr std::array<TTemplate, 5> AllTemplates = {TTemplate::Header, TTemplate::Footer,
                                                          TTemplate::FolderHeader, TTemplate::FolderFooter,
                                                          TTemplate::UrlData};

// How the entries of each folder follow each other on the page: as the source keeps them (a folder
// tree in collation order, files before folders; a bookmarks file in its own order), by title, by
// the time they were added (newest first), or by host and then URL.
enum class TPageOrder : unsigned char
{
    Kept,
    Name,
    Added,
    Url
};

// The order's name in the settings file and on the command line ("kept", "name", "added", "url"),
// and the order a name stands for (without regard to case); none for another name.
QString PageOrderName(TPageOrder order);
std::optional<TPageOrder> PageOrderNamed(const QString &name);

// What becomes of a bookmark whose link is dead (gone or unreachable) once links are checked: it
// stays as it is, it stays with ${dead} saying so, or it is left out (a folder left empty with it).
enum class TDeadLinks : unsigned char
{
    Keep,
    Mark,
    Drop
};
// The setting's name in the settings file and on the command line ("keep", "mark", "drop"), and the
// setting a name stands for (without regard to case); none for another name.
QString DeadLinksName(TDeadLinks deadLinks);
std::optional<TDeadLinks> DeadLinksNamed(const QString &name);

// How links are checked: how long one request may take, how many go at once and to one host, and
// how old a result kept from an earlier check may be.
struct TLinkCheckSettings
{
    int TimeoutMs = 10'000;
    int InFlight = 32;
    int PerHost = 2;
    int MaxAgeDays = 7;
    bool operator==(const TLinkCheckSettings &) const = default;
};

// A scheme: what a page is made from, as the settings file keeps it under a name. A value: a front
// end holds the one being edited and shows it in its controls, the settings file loads and saves
// it, a run reads it as it goes (so that a change made in the middle of a run applies from the
// next block on).
struct TScheme
{
    QString BaseDir;             // the first source: a folder or a bookmarks file; empty: none chosen
    QStringList MoreBases;       // further sources, whose blocks follow the first one's on the page
    bool Encode = false;         // whether the escaped placeholders ($title1, $path1, $path2) escape
    bool UnixLineBreaks = false; // the page's lines end in LF alone, not CR LF
    TPageOrder Order = TPageOrder::Kept;
    bool FoldersFirst = true;   // in an order other than Kept, a folder's folders before its bookmarks
    bool Merge = false;         // the sources laid over each other, each URL once
    QString Filter;             // which bookmarks go on the page; empty: all
    bool ByteOrderMark = false; // the page begins with UTF-8's byte-order mark (for spreadsheets)
    QString FileType;           // the page's file name extension, without its dot; empty: htm
    // Whether the page's http and https links are checked before the page is made (nothing is sent
    // anywhere otherwise), and what becomes of those found dead.
    bool CheckLinks = false;
    TDeadLinks DeadLinks = TDeadLinks::Keep;
    TLinkCheckSettings Links;
    std::array<QStringList, 5> Templates;

    QStringList &Template(TTemplate which) { return Templates[size_t(which)]; }
    const QStringList &Template(TTemplate which) const { return Templates[size_t(which)]; }

    // The sources a run reads: the base, then each further source that is not empty.
    QStringList Bases() const
    {
        QStringList bases{BaseDir};
        for (const QString &base : MoreBases)
            if (!base.isEmpty())
                bases.append(base);
        return bases;
    }
    // What the folder label shows while no run goes: the base, and how many sources follow it.
    QString BaseLabelText() const
    {
        return MoreBases.isEmpty() ? BaseDir : BaseDir + Pulmek::tr(" + %1 more").arg(MoreBases.size());
    }

    bool operator==(const TScheme &) const = default;
};
