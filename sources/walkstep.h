#pragma once

#include <QByteArray>
#include <QString>
#include <algorithm>
#include <array>
#include <exception>
#include <functional>
#include <limits>

#include "platform/table.h"

// The steps in which a source hands over its tree: a folder begun, a bookmark, the folder ended,
// in page order and nested in pairs. The first step begins the base, the last one ends it. A step
// carries its title, never its whole path: whoever needs a path puts it together from the titles
// of the folders open.

// A time a source gives (when a bookmark or folder was added, last changed): milliseconds since
// 1970-01-01 UTC; NoTime where the source has none.
inline constexpr qint64 NoTime = std::numeric_limits<qint64>::min();

// What a run wants of its sources beyond titles and addresses: the icons of bookmarks, and the
// details (times, tags, descriptions, keywords, the toolbar) of bookmarks and folders. Sources
// leave out, and do not read, what is not wanted.
struct TSourceWants
{
    bool Icons = false;
    bool Details = false;
};

// How deep folders may nest below the base. A source nested deeper fails with a message naming
// the limit: memory and time must not depend on what a hostile file makes of its nesting.
inline constexpr int MaxFolderDepth = 10000;

// The texts a step carries, named once: the read-ahead's chunks, the kept steps, the page's fields
// and the bookmark writer carry each of them in a loop, so that a new one is a row here and the
// source that gives it.
enum class TStepText : unsigned char
{
    Title,   // a folder's or bookmark's title as the page shows it
    Url,     // a bookmark's URL; null when it has none ("???" on the page)
    Problem, // what could not be read here, and why; empty when everything was read
    Notice,  // something the run should say once, that is no part left unread (icons not read)
    Tags,    // its tags, comma-separated
    Note,    // its description
    Keyword, // its keyword
    Sources, // where sources are merged: the titles of those that hold it
    // The attributes of its tag in a Netscape bookmark file that no other text or time holds
    // (LAST_VISIT, ICON_URI, FEED...), as written back: NAME="value" each, escaped for markup.
    Attributes,
    Private, // "true" for a bookmark its source keeps private (a Netscape file's PRIVATE), else empty
};

struct TStepTextInfo
{
    TStepText Id;
    // The field ${NAME} that shows it on the page, a detail a source gives only when a template
    // asks for one; null for a text that is no field (the title and URL are fields of their own).
    const char *Field;
    bool OfFolders; // a folder has it too, not only a bookmark
    // The attribute a Netscape bookmark file keeps it in; "<DD>": that tag; "*": attributes as they
    // are written.
    const char *Netscape;
    const char *Meaning; // what it stands for, as the help and the window say it
};

inline constexpr auto StepTexts = std::to_array<TStepTextInfo>({
    {TStepText::Title, nullptr, true, nullptr, nullptr},
    {TStepText::Url, nullptr, false, nullptr, nullptr},
    {TStepText::Problem, nullptr, true, nullptr, nullptr},
    {TStepText::Notice, nullptr, true, nullptr, nullptr},
    {TStepText::Tags, "tags", false, "TAGS", QT_TRANSLATE_NOOP("Pulmek", "its tags, comma-separated")},
    {TStepText::Note, "note", true, "<DD>", QT_TRANSLATE_NOOP("Pulmek", "its description")},
    {TStepText::Keyword, "keyword", false, "SHORTCUTURL", QT_TRANSLATE_NOOP("Pulmek", "its keyword")},
    {TStepText::Sources, "sources", false, nullptr,
     QT_TRANSLATE_NOOP("Pulmek", "the titles of the sources that hold it, comma-separated")},
    {TStepText::Attributes, "attributes", true, "*",
     QT_TRANSLATE_NOOP("Pulmek",
                       "the attributes of its tag in a Netscape bookmark file that no other field holds, as "
                       "written there: NAME=\"value\", separated by blanks")},
    {TStepText::Private, "private", false, "PRIVATE",
     QT_TRANSLATE_NOOP("Pulmek", "\"true\" for a bookmark its source keeps private, else empty")},
});
static_assert(RowsInOrder(StepTexts));
inline constexpr size_t StepTextCount = StepTexts.size();
template <typename T> using TStepTexts = std::array<T, StepTextCount>;

// A text at least this long is handed on by sharing the string that holds it rather than copied,
// where its source gives that string: a title of 100 MB costs its memory once, not once a thread.
inline constexpr qsizetype SharedTextLength = 64 * 1024;

struct TWalkStep
{
    enum TKind : unsigned char
    {
        FolderBegin,
        Bookmark,
        FolderEnd,
        // Only a Problem or a Notice, of a step that is not on the page as it was given (a folder
        // laid over another, a bookmark that another one has the URL of): adds nothing else.
        Report,
    };
    TKind Kind = FolderBegin;
    TStepTexts<QString> Texts;
    QString &Text(TStepText which) { return Texts[size_t(which)]; }
    const QString &Text(TStepText which) const { return Texts[size_t(which)]; }
    QString &Title() { return Text(TStepText::Title); }
    const QString &Title() const { return Text(TStepText::Title); }
    QString &Url() { return Text(TStepText::Url); }
    const QString &Url() const { return Text(TStepText::Url); }
    // A bookmark's icon as a data: URI (ASCII, shared with every bookmark that shows the same icon);
    // empty when it has none or none was asked for.
    QByteArray Icon;
    // When it was added and last changed, and for a folder whether it is the browser's toolbar,
    // where the source holds them.
    qint64 Added = NoTime;
    qint64 Modified = NoTime;
    bool Toolbar = false;
    // Title and Url are known to hold no NUL character, which the page is to have none of: the
    // taker need not look for one.
    bool NulFree = false;
};

// A step as a source hands it over: views of texts the source holds only until the call returns.
struct TStepView
{
    TWalkStep::TKind Kind = TWalkStep::FolderBegin;
    TStepTexts<QStringView> Texts{};
    // For a text given as a whole string, that string (unchanged until Add returns), which a taker
    // on another thread may share rather than copy where the text is long.
    TStepTexts<const QString *> Strings{};
    bool HasUrl = false;
    const QByteArray *Icon = nullptr; // null: none
    // The icon stays as it is while the source lives (a store's, shown by many bookmarks): a taker
    // on another thread may keep it by reference rather than share it.
    bool IconLasts = false;
    qint64 Added = NoTime;
    qint64 Modified = NoTime;
    bool Toolbar = false;

    QStringView Text(TStepText which) const { return Texts[size_t(which)]; }
    TStepView &Set(TStepText which, QStringView text)
    {
        Texts[size_t(which)] = text;
        Strings[size_t(which)] = nullptr;
        return *this;
    }
    TStepView &Set(TStepText which, const QString &text)
    {
        Texts[size_t(which)] = text;
        Strings[size_t(which)] = &text;
        return *this;
    }
    // The URL, and whether there is one: a null string is none.
    TStepView &SetUrl(const QString &url)
    {
        HasUrl = !url.isNull();
        return Set(TStepText::Url, url);
    }
    // The string that holds a long text whole, to share; null where it is to be copied.
    const QString *SharedString(size_t which) const
    {
        const QString *string = Strings[which];
        return string && Texts[which].size() >= SharedTextLength && string->size() == Texts[which].size() &&
                       string->constData() == Texts[which].data()
                   ? string
                   : nullptr;
    }
};

// Makes to a copy of from, in to's own memory where it has room and is not shared: a taker that
// makes step after step of views allocates nothing for most of them.
// Text is QString (from a QStringView) or QByteArray (from a QByteArrayView).
template <typename Text, typename View> inline void AssignView(Text &to, View from)
{
    if (from.isEmpty()) {
        if (!to.isEmpty())
            to.resize(0);
        return;
    }
    if (to.isDetached() && to.capacity() >= from.size()) {
        to.resize(from.size());
        std::copy_n(from.data(), from.size(), to.data());
    } else {
        to = Text(from.data(), from.size());
    }
}

// Makes step the step a view stands for: its texts copied (a URL that is there but empty stays
// apart from none; a long text given as a string shared), its icon shared.
inline void StepFromView(const TStepView &view, TWalkStep &step)
{
    step.Kind = view.Kind;
    for (size_t i = 0; i < StepTextCount; ++i) {
        if (const QString *shared = view.SharedString(i))
            step.Texts[i] = *shared;
        else
            AssignView(step.Texts[i], view.Texts[i]);
    }
    QString &url = step.Url();
    if (!view.HasUrl)
        url = QString();
    else if (url.isNull())
        url = u""_qs;
    step.Icon = view.Icon ? *view.Icon : QByteArray();
    step.Added = view.Added;
    step.Modified = view.Modified;
    step.Toolbar = view.Toolbar;
    step.NulFree = false;
}

// Where a source puts its steps: the page being made, or a read-ahead queue.
class TStepSink
{
public:
    virtual ~TStepSink() = default;
    // Takes one step. Throws ERunStopped once the run is to end; the source then unwinds.
    virtual void Add(const TStepView &step) = 0;
    // Asked between entries while a source lists or reads: false once the run is to end.
    virtual bool KeepGoing() = 0;
    // Whether the run is to end, asked where nothing else may happen meanwhile (from within a
    // database's own loops): reads a flag, handles no events, never throws.
    virtual bool StopAsked() const { return false; }
};

// A tree of bookmarks to be walked: a folder, a bookmarks file, a browser's database.
class TStepSource
{
public:
    virtual ~TStepSource() = default;
    // Finds out whether the source can be read at all, and raises why not. A run of several
    // sources opens them all before the first gives a step, so that one that cannot be read
    // fails the run before its page begins. Run() opens the source itself when it was not opened.
    virtual void Open() {}
    // Gives every step to the sink, each complete: a source reads whatever it gives on its own
    // thread. What goes wrong before the first step means the source cannot be read at all; a part
    // that cannot be read later is named in a step's Problem.
    virtual void Run(TStepSink &sink) = 0;
};

// How a reading learns that its run is to end: Check() throws ERunStopped then; Asked() only
// tells, for SQLite's own loops, which nothing may be thrown through.
struct TStopCheck
{
    std::function<void()> Check;
    std::function<bool()> Asked;
};

// Thrown through a source when the run it feeds has been stopped.
class ERunStopped : public std::exception
{
public:
    const char *what() const noexcept override { return "the run was stopped"; }
};
