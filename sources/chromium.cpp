// The Bookmarks file of a Chromium-family profile: JSON whose "roots" hold the bookmark bar, the
// other bookmarks and the synced (mobile) ones, each a folder node; a folder node has "children",
// a url node a "url". Some browsers keep more roots: Opera its Speed Dial, unsorted bookmarks and
// trash in "custom_root", an object that holds root folders of its own.
//
// The file is read with a streaming parser, never held whole. Chromium writes an object's keys in
// alphabetical order, so a folder's "children" come before its "name" and "type": the first
// reading checks the file's structure and notes, for each "children" array, whether its node is a
// folder, the folder's name and whether it holds anything; the second gives the standard roots'
// folders and bookmarks in order, a folder begun where its children begin. A third gives the
// other roots, when there are any: they follow the standard three on the page, in the file's
// order. Chromium replaces the file as a whole when it saves it, so every reading of the one open
// file sees the same text.
//
// What is noted stays smaller than the text it is noted from: a few bytes and the name's UTF-8 for
// each "children" array (and, when a page shows them, its folder's two times), a bit for each root
// beyond the standard three; nothing for a node that has no children.
//
// Times are strings of microseconds since 1601-01-01 UTC; "0" is none.

#include <cerrno>
#include <cstring>
#ifdef __SSE2__
#include <emmintrin.h>
#endif
#include <exception>
#include <rapidjson/error/en.h>
#include <rapidjson/reader.h>
#include <unistd.h>
#include <vector>

#include "platform/language.h"
#include "platform/text.h"
#include "sources/bookmarkwriter.h"
#include "sources/jsonreader.h"

namespace {

// How deep the JSON itself may nest: two levels (an object and its children array) per folder.
constexpr int MaxJsonDepth = 2 * MaxFolderDepth + 16;
// The longest name whose room is kept for the next node of its depth.
constexpr size_t KeptNameRoom = 256;

// The roots every Chromium file has, given first, in the file's order; Falkon's file, JSON of the
// same shape, keeps its menu among them (its keys sorted: the toolbar, the menu, the unsorted).
bool StandardRoot(QByteArrayView key)
{
    return key == "bookmark_bar" || key == "other" || key == "synced" || key == "bookmark_menu";
}

// Roots that hold what the user threw away, left out of the page.
bool TrashRoot(QByteArrayView key)
{
    return key.compare("trash", Qt::CaseInsensitive) == 0;
}

// What the first reading notes of a node that has a "children" array.
struct TArrayInfo
{
    quint32 NameOffset = 0; // in TFirstReading::Names
    quint32 NameLength = 0;
    bool Folder = false;     // false: a url node that happens to have children
    bool HasContent = false; // a folder that holds a bookmark or a folder
};

// A folder's times, which follow its children in the file.
struct TArrayTimes
{
    qint64 Added = NoTime;
    qint64 Modified = NoTime;
};

// A time as the file gives it (microseconds since 1601), in milliseconds since 1970.
qint64 ChromiumTime(QByteArrayView text)
{
    bool ok = false;
    const qint64 micro = text.toLongLong(&ok);
    if (!ok || micro <= 0)
        return NoTime;
    constexpr qint64 From1601To1970 = 11'644'473'600'000LL; // milliseconds
    return micro / 1000 - From1601To1970;
}

struct TFirstReading
{
    std::vector<TArrayInfo> Arrays; // by the order the arrays begin in the file
    std::vector<TArrayTimes> Times; // the same, only when details are wanted
    QByteArray Names;               // the folders' names, UTF-8
    // For each root that is none of the standard three, in the file's order: whether it is a
    // folder node (else its members may be roots of their own, as "custom_root" holds them).
    std::vector<bool> OtherRootIsFolder;
    bool OtherRoots = false; // a root beyond the standard three may show something
};

enum class TPass
{
    Check,     // the first reading
    Standard,  // gives the standard roots
    OtherRoots // gives the other roots
};

class THandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, THandler>
{
public:
    THandler(TFirstReading &first, TBookmarkWriter &out, TPass pass) : FFirst(first), FOut(out), FPass(pass)
    {
    }

    bool Default() { return Scalar(nullptr, 0); }
    bool String(const char *text, rapidjson::SizeType length, bool) { return Scalar(text, length); }
    bool Key(const char *text, rapidjson::SizeType length, bool);
    bool StartObject() { return Start(true); }
    bool EndObject(rapidjson::SizeType);
    bool StartArray() { return Start(false); }
    bool EndArray(rapidjson::SizeType);

    // Why the handler ended the reading, when it did.
    QString Error;
    std::exception_ptr Thrown;
    bool RootsSeen() const { return FRootsSeen; }

private:
    enum class TExpect : unsigned char
    {
        TopObject,
        RootsObject,
        RootNode,
        SubRootNode,
        ChildNode,
        ChildrenArray,
        Name,
        Type,
        Url,
        Added,
        Modified,
        LastUsed,
        Note,
        Keyword,
        Ignore,
    };
    enum class TRole : unsigned char
    {
        Child,        // a node in a folder's children
        StandardRoot, // bookmark_bar, other, synced
        OtherRoot,    // any other member of "roots"
        SubRoot,      // a member of an other root that is no folder itself
    };
    struct TFrame
    {
        enum TContext : unsigned char
        {
            Top,
            Roots,
            Node,
            Children,
        };
        explicit TFrame(TContext context) : Context(context) {}
        TContext Context;
        TRole Role = TRole::Child;
        bool Gives = false; // Node: its folder or bookmark goes on the page (this pass gives it)
        bool Emits = false; // Node: a folder begun on the page; Children: whose nodes are given
        bool Trash = false; // Node: a root left out, with all below it
        bool Empty = false; // Node: a root left out when it holds nothing
        bool HasChildren = false;
        bool HasContent = false;
        bool HasUrl = false;
        bool Toolbar = false; // Node: the bookmark bar
        size_t Array = 0;     // Node: the index of its children array
        size_t OtherRoot = 0; // Node, OtherRoot: its index among them
        enum TType : unsigned char
        {
            OtherType,
            UrlType,
            FolderType,
        } Type = OtherType; // of "type": a node's is "url" or "folder"
        TArrayTimes Times;
        qint64 LastUsed = NoTime;
        // A bookmark's description and keyword, which Falkon keeps; empty where there are none.
        QString Note;
        QString Keyword;
        // What the writer is given beside its name.
        TItemDetails Details() const
        {
            TItemDetails details{.Added = Times.Added,
                                 .Modified = Times.Modified != NoTime ? Times.Modified : LastUsed,
                                 .Toolbar = Toolbar};
            details.Text(TStepText::Note) = Note;
            details.Text(TStepText::Keyword) = Keyword;
            return details;
        }
    };

    bool Scalar(const char *text, rapidjson::SizeType length);
    bool Start(bool object);
    bool StartNode(TExpect expect);
    bool StartChildren();
    bool EndNode(TFrame &frame);
    bool Fail(const QString &why)
    {
        Error = why;
        return false;
    }
    // Runs a step of the writer; what it throws ends the reading and is thrown again after it.
    template <typename F> bool Give(F f)
    {
        try {
            f();
            return true;
        } catch (...) {
            Thrown = std::current_exception();
            return false;
        }
    }
    // Now and then: whether the run goes on (a pass may give nothing for long).
    bool Tick()
    {
        if (++FEvents % 4096 == 0)
            return Give([this] { FOut.CheckStop(); });
        return true;
    }
    const QString &ArrayName(const TArrayInfo &info)
    {
        AssignUtf8(FNameText, QByteArrayView(FFirst.Names.constData() + info.NameOffset, info.NameLength));
        return FNameText;
    }
    // The room of a long name or URL is not kept.
    void KeepTextRoom()
    {
        for (QString *text : {&FNameText, &FUrlText})
            if (text->capacity() > qsizetype(KeptNameRoom))
                *text = QString();
    }

    TFirstReading &FFirst;
    TBookmarkWriter &FOut;
    TPass FPass;
    std::vector<TFrame> FFrames;
    TExpect FNext = TExpect::TopObject;
    int FSkipping = 0; // levels of a value passed over
    int FNodeDepth = 0;
    // The names of the nodes open, by depth, UTF-8: kept from node to node, so that a node's name
    // costs no memory of its own.
    struct TNodeTexts
    {
        std::vector<char> Name;
        std::vector<char> Url;
        // A long name of a node that is given, made text at once rather than kept as UTF-8 too.
        QString LongName;
        bool HasLongName = false;
    };
    std::vector<TNodeTexts> FTexts;
    TNodeTexts &NodeTexts() { return FTexts[size_t(FNodeDepth) - 1]; }
    // The UTF-8 of a long name, once it is text, goes before the name is given: the page's copy of
    // it is made while the name is held once.
    // The node's name as text, in FNameText.
    void TakeName(TNodeTexts &texts)
    {
        if (texts.HasLongName) {
            FNameText = std::move(texts.LongName);
            texts.HasLongName = false;
            return;
        }
        AssignUtf8(FNameText, QByteArrayView(texts.Name.data(), qsizetype(texts.Name.size())));
    }
    // The texts a bookmark or folder is given with, kept from one to the next (as much room as
    // KeptTextRoom at most), so that they cost no memory of their own.
    QString FNameText;
    QString FUrlText;
    size_t FArrayCount = 0;
    size_t FOtherRootCount = 0;
    bool FRootsSeen = false;
    bool FStandardSeen[4] = {};
    QByteArray FRootKey; // the key of the root (or member of an other root) about to begin
    size_t FEvents = 0;
};

bool THandler::Scalar(const char *text, rapidjson::SizeType length)
{
    if (!Tick())
        return false;
    if (FSkipping > 0)
        return true;
    const TExpect expect = FNext;
    FNext = TExpect::Ignore;
    switch (expect) {
    case TExpect::TopObject:
        return Fail(Pulmek::tr("it is no JSON object"));
    case TExpect::RootsObject:
        return Fail(Pulmek::tr("its \"roots\" is not an object"));
    case TExpect::ChildNode:
        return Fail(Pulmek::tr("a folder holds a child that is not an object"));
    case TExpect::ChildrenArray:
        return Fail(Pulmek::tr("a folder's children are not an array"));
    case TExpect::Name:
        if (text) {
            TNodeTexts &texts = NodeTexts();
            if (FPass != TPass::Check && FFrames.back().Gives && qsizetype(length) >= SharedTextLength) {
                // Only the text is needed: a name of 100 MB is not held as UTF-8 and as text.
                AssignUtf8(texts.LongName, QByteArrayView(text, length));
                texts.HasLongName = true;
                texts.Name = {};
            } else {
                texts.Name.assign(text, text + length);
                texts.HasLongName = false;
            }
        }
        break;
    case TExpect::Type:
        if (text) {
            const QByteArrayView type(text, length);
            FFrames.back().Type = type == "url"      ? TFrame::UrlType
                                  : type == "folder" ? TFrame::FolderType
                                                     : TFrame::OtherType;
        }
        break;
    case TExpect::Url:
        if (text && FFrames.back().Gives) {
            NodeTexts().Url.assign(text, text + length);
            FFrames.back().HasUrl = true;
        }
        break;
    case TExpect::Added:
        FFrames.back().Times.Added = ChromiumTime(QByteArrayView(text, text ? length : 0));
        break;
    case TExpect::Modified:
        FFrames.back().Times.Modified = ChromiumTime(QByteArrayView(text, text ? length : 0));
        break;
    case TExpect::LastUsed:
        FFrames.back().LastUsed = ChromiumTime(QByteArrayView(text, text ? length : 0));
        break;
    case TExpect::Note:
        if (text && FFrames.back().Gives)
            AssignUtf8(FFrames.back().Note, QByteArrayView(text, length));
        break;
    case TExpect::Keyword:
        if (text && FFrames.back().Gives)
            AssignUtf8(FFrames.back().Keyword, QByteArrayView(text, length));
        break;
    // A member of "roots" that is no object is no root (Chromium keeps "sync_transaction_version"
    // there), nor is a member of an other root that is no object.
    case TExpect::RootNode:
    case TExpect::SubRootNode:
    case TExpect::Ignore:
        break;
    }
    return true;
}

// The keys of a node that the readings look at.
enum class TNodeKey : unsigned char
{
    Other,
    Children,
    Name,
    Type,
    Url,
    DateAdded,
    DateModified,
    DateLastUsed,
    Description,
    Keyword,
};

TNodeKey NodeKey(const char *text, size_t length)
{
    const auto is = [text, length](const char *key, size_t size) {
        return length == size && std::memcmp(text, key, size) == 0;
    };
    switch (length) {
    case 3:
        return is("url", 3) ? TNodeKey::Url : TNodeKey::Other;
    case 4:
        return is("name", 4) ? TNodeKey::Name : is("type", 4) ? TNodeKey::Type : TNodeKey::Other;
    case 7:
        return is("keyword", 7) ? TNodeKey::Keyword : TNodeKey::Other;
    case 11:
        return is("description", 11) ? TNodeKey::Description : TNodeKey::Other;
    case 8:
        return is("children", 8) ? TNodeKey::Children : TNodeKey::Other;
    case 10:
        return is("date_added", 10) ? TNodeKey::DateAdded : TNodeKey::Other;
    case 13:
        return is("date_modified", 13) ? TNodeKey::DateModified : TNodeKey::Other;
    case 14:
        return is("date_last_used", 14) ? TNodeKey::DateLastUsed : TNodeKey::Other;
    default:
        return TNodeKey::Other;
    }
}

bool THandler::Key(const char *text, rapidjson::SizeType length, bool)
{
    if (FSkipping > 0)
        return true;
    TFrame &frame = FFrames.back();
    FNext = TExpect::Ignore;
    if (frame.Context == TFrame::Node) {
        switch (NodeKey(text, length)) {
        case TNodeKey::Children:
            FNext = frame.HasChildren ? TExpect::Ignore : TExpect::ChildrenArray;
            return true;
        case TNodeKey::Name:
            FNext = TExpect::Name;
            return true;
        case TNodeKey::Type:
            FNext = TExpect::Type;
            return true;
        case TNodeKey::Url:
            FNext = TExpect::Url;
            return true;
        case TNodeKey::DateAdded:
            if (FOut.DetailsWanted()) {
                FNext = TExpect::Added;
                return true;
            }
            break;
        case TNodeKey::DateModified:
            if (FOut.DetailsWanted()) {
                FNext = TExpect::Modified;
                return true;
            }
            break;
        case TNodeKey::DateLastUsed:
            if (FOut.DetailsWanted()) {
                FNext = TExpect::LastUsed;
                return true;
            }
            break;
        case TNodeKey::Description:
            if (FOut.DetailsWanted()) {
                FNext = TExpect::Note;
                return true;
            }
            break;
        case TNodeKey::Keyword:
            if (FOut.DetailsWanted()) {
                FNext = TExpect::Keyword;
                return true;
            }
            break;
        case TNodeKey::Other:
            break;
        }
        if (frame.Role == TRole::OtherRoot) {
            FNext = TExpect::SubRootNode;
            FRootKey = QByteArray(text, length);
        }
        return true;
    }
    const QByteArrayView key(text, length);
    if (frame.Context == TFrame::Top) {
        if (key == "roots" && !FRootsSeen) {
            FRootsSeen = true;
            FNext = TExpect::RootsObject;
        }
    } else if (frame.Context == TFrame::Roots) {
        // A standard root given twice is taken once, the first time.
        const int standard = key == "bookmark_bar"    ? 0
                             : key == "other"         ? 1
                             : key == "synced"        ? 2
                             : key == "bookmark_menu" ? 3
                                                      : -1;
        if (standard < 0 || !std::exchange(FStandardSeen[standard], true)) {
            FNext = TExpect::RootNode;
            FRootKey = key.toByteArray();
        }
    }
    return true;
}

bool THandler::Start(bool object)
{
    if (!Tick())
        return false;
    if (FSkipping > 0) {
        if (int(FFrames.size()) + ++FSkipping > MaxJsonDepth)
            return Fail(Pulmek::tr("it is nested deeper than %1 levels").arg(MaxJsonDepth));
        return true;
    }
    const TExpect expect = FNext;
    FNext = TExpect::Ignore;
    if (!object) {
        switch (expect) {
        case TExpect::ChildrenArray:
            return StartChildren();
        case TExpect::TopObject:
        case TExpect::RootsObject:
        case TExpect::ChildNode:
            FNext = expect;
            return Scalar(nullptr, 0); // fails as for any value that is no object
        default:
            FSkipping = 1;
            return true;
        }
    }
    switch (expect) {
    case TExpect::TopObject:
        FFrames.emplace_back(TFrame::Top);
        return true;
    case TExpect::RootsObject:
        FFrames.emplace_back(TFrame::Roots);
        return true;
    case TExpect::RootNode:
    case TExpect::SubRootNode:
    case TExpect::ChildNode:
        return StartNode(expect);
    case TExpect::ChildrenArray:
        return Fail(Pulmek::tr("a folder's children are not an array"));
    default:
        FSkipping = 1;
        return true;
    }
}

bool THandler::StartNode(TExpect expect)
{
    if (++FNodeDepth > MaxFolderDepth + 2)
        return Fail(Pulmek::tr("its folders are nested deeper than %1 levels").arg(MaxFolderDepth));
    if (FTexts.size() < size_t(FNodeDepth))
        FTexts.resize(size_t(FNodeDepth));
    // The room of a long name or URL is not kept: all depths together keep at most a few MiB.
    NodeTexts().LongName = QString();
    NodeTexts().HasLongName = false;
    for (std::vector<char> *text : {&NodeTexts().Name, &NodeTexts().Url}) {
        if (text->capacity() > KeptNameRoom)
            *text = {};
        text->clear();
    }
    TFrame frame(TFrame::Node);
    const bool check = FPass == TPass::Check;
    if (expect == TExpect::ChildNode) {
        frame.Gives = !check && FFrames.back().Emits;
    } else if (expect == TExpect::RootNode && StandardRoot(FRootKey)) {
        frame.Role = TRole::StandardRoot;
        frame.Gives = FPass == TPass::Standard;
        // The other and synced (mobile) bookmarks show nothing when they hold nothing.
        frame.Empty = FRootKey != "bookmark_bar";
        frame.Toolbar = FRootKey == "bookmark_bar";
    } else if (expect == TExpect::RootNode) {
        frame.Role = TRole::OtherRoot;
        frame.OtherRoot = FOtherRootCount++;
        if (check)
            FFirst.OtherRootIsFolder.push_back(false);
        else if (frame.OtherRoot >= FFirst.OtherRootIsFolder.size())
            return Fail(Pulmek::tr("it changed while it was read"));
        frame.Trash = TrashRoot(FRootKey);
        frame.Gives = FPass == TPass::OtherRoots && !frame.Trash && FFirst.OtherRootIsFolder[frame.OtherRoot];
    } else {
        const TFrame &root = FFrames.back();
        frame.Role = TRole::SubRoot;
        frame.Trash = root.Trash || TrashRoot(FRootKey);
        frame.Gives = FPass == TPass::OtherRoots && !frame.Trash && !FFirst.OtherRootIsFolder[root.OtherRoot];
    }
    FFrames.push_back(std::move(frame));
    return true;
}

bool THandler::StartChildren()
{
    TFrame &node = FFrames.back();
    node.HasChildren = true;
    node.Array = FArrayCount++;
    if (FPass == TPass::Check) {
        FFirst.Arrays.emplace_back();
        if (FOut.DetailsWanted())
            FFirst.Times.emplace_back();
    } else if (node.Array >= FFirst.Arrays.size()) {
        return Fail(Pulmek::tr("it changed while it was read"));
    } else if (node.Gives) {
        const TArrayInfo &info = FFirst.Arrays[node.Array];
        if (info.Folder && !(node.Empty && !info.HasContent)) {
            node.Emits = true;
            TItemDetails details{.Toolbar = node.Toolbar};
            if (node.Array < FFirst.Times.size()) {
                details.Added = FFirst.Times[node.Array].Added;
                details.Modified = FFirst.Times[node.Array].Modified;
            }
            if (!Give([&] { FOut.BeginFolder(ArrayName(info), details); }))
                return false;
            KeepTextRoom();
        }
    }
    const bool emits = node.Emits;
    FFrames.emplace_back(TFrame::Children).Emits = emits;
    FNext = TExpect::ChildNode;
    return true;
}

bool THandler::EndNode(TFrame &frame)
{
    TNodeTexts &texts = NodeTexts();
    const QByteArrayView nodeName(texts.Name.data(), qsizetype(texts.Name.size()));
    --FNodeDepth;
    const bool url = frame.Type == TFrame::UrlType;
    const bool folder = !url && (frame.Type == TFrame::FolderType || frame.HasChildren);
    if (FPass == TPass::Check) {
        if (frame.HasChildren) {
            TArrayInfo &info = FFirst.Arrays[frame.Array];
            info.Folder = !url;
            info.HasContent = frame.HasContent;
            if (info.Folder) {
                info.NameOffset = quint32(FFirst.Names.size());
                info.NameLength = quint32(nodeName.size());
                FFirst.Names += nodeName;
            }
            if (frame.Array < FFirst.Times.size())
                FFirst.Times[frame.Array] = frame.Times;
        }
        if (frame.Role == TRole::OtherRoot)
            FFirst.OtherRootIsFolder[frame.OtherRoot] = folder;
        if ((frame.Role == TRole::OtherRoot || frame.Role == TRole::SubRoot) && folder && !frame.Trash)
            FFirst.OtherRoots = true;
        // The folder this node stands in holds something to show.
        if ((url || folder) && FFrames.size() >= 2 && FFrames.back().Context == TFrame::Children)
            FFrames[FFrames.size() - 2].HasContent = true;
    } else if (frame.Emits) {
        if (!Give([this] { FOut.EndFolder(); }))
            return false;
    } else if (frame.Gives && url) {
        static const QString none;
        TakeName(texts);
        if (frame.HasUrl) {
            AssignUtf8(FUrlText, QByteArrayView(texts.Url.data(), qsizetype(texts.Url.size())));
            if (FUrlText.isNull())
                FUrlText = u""_qs; // there, but empty
        }
        if (!Give([&] { FOut.AddBookmark(FNameText, frame.HasUrl ? FUrlText : none, {}, frame.Details()); }))
            return false;
        KeepTextRoom();
    } else if (frame.Gives && folder && !frame.HasChildren && !frame.Empty) {
        // A folder without children: an empty folder of its own.
        TakeName(texts);
        if (!Give([&] {
                FOut.BeginFolder(FNameText, frame.Details());
                FOut.EndFolder();
            }))
            return false;
        KeepTextRoom();
    }
    if (!FFrames.empty() && FFrames.back().Context == TFrame::Children)
        FNext = TExpect::ChildNode;
    return true;
}

bool THandler::EndObject(rapidjson::SizeType)
{
    if (FSkipping > 0) {
        --FSkipping;
        return true;
    }
    TFrame frame = std::move(FFrames.back());
    FFrames.pop_back();
    if (frame.Context == TFrame::Node)
        return EndNode(frame);
    return true;
}

bool THandler::EndArray(rapidjson::SizeType)
{
    if (FSkipping > 0) {
        --FSkipping;
        return true;
    }
    FFrames.pop_back(); // a node's children
    return true;
}

// The file read in blocks from where its descriptor stands, as a stream for RapidJSON's reader:
// its FileReadStream, but with the whitespace between tokens skipped 16 bytes at a time
// (SkipWhitespace below, found by the reader for this stream), for a browser writes its file
// indented: most of its bytes are blanks.
class TBlockStream
{
public:
    using Ch = char;
    explicit TBlockStream(int fd) : FFd(fd), FBuffer(BlockSize + Padding, '\0')
    {
        FCurrent = FEnd = FBuffer.data();
        Fill();
    }
    // At the end, NUL.
    Ch Peek() const { return *FCurrent; }
    Ch Take()
    {
        const Ch c = *FCurrent;
        if (FCurrent < FEnd && ++FCurrent == FEnd)
            Fill();
        return c;
    }
    size_t Tell() const { return size_t(FOffset + (FCurrent - FBuffer.data())); }
    // Whether a read failed: the parse ended at what looked like the end.
    bool Failed() const { return FFailed; }

    // Not used by a reader.
    Ch *PutBegin() { return nullptr; }
    void Put(Ch) {}
    void Flush() {}
    size_t PutEnd(Ch *) { return 0; }

    friend void SkipWhitespace(TBlockStream &is);

private:
    static constexpr size_t BlockSize = 64 * 1024;
    static constexpr size_t Padding = 16;

    void Fill()
    {
        FOffset += FEnd - FBuffer.data();
        char *data = FBuffer.data();
        ssize_t n;
        do
            n = ::read(FFd, data, BlockSize);
        while (n < 0 && errno == EINTR);
        if (n < 0) {
            FFailed = true;
            n = 0;
        }
        FCurrent = data;
        FEnd = data + n;
        *FEnd = '\0';
    }

    int FFd;
    std::vector<char> FBuffer;
    const char *FCurrent;
    char *FEnd;
    qint64 FOffset = 0; // of the block's first byte, from where the stream began
    bool FFailed = false;
};

bool IsJsonBlank(char c)
{
    return c == ' ' || c == '\n' || c == '\r' || c == '\t';
}

void SkipWhitespace(TBlockStream &is)
{
    for (;;) {
        const char *p = is.FCurrent;
        const char *const end = is.FEnd;
#ifdef __SSE2__
        const __m128i blank = _mm_set1_epi8(' '), newline = _mm_set1_epi8('\n'), ret = _mm_set1_epi8('\r'),
                      tab = _mm_set1_epi8('\t');
        for (; end - p >= 16; p += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
            const __m128i blanks =
                _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, blank), _mm_cmpeq_epi8(bytes, newline)),
                             _mm_or_si128(_mm_cmpeq_epi8(bytes, ret), _mm_cmpeq_epi8(bytes, tab)));
            const unsigned others = ~unsigned(_mm_movemask_epi8(blanks)) & 0xFFFFu;
            if (others != 0) {
                is.FCurrent = p + __builtin_ctz(others);
                return;
            }
        }
#endif
        while (p < end && IsJsonBlank(*p))
            ++p;
        is.FCurrent = p;
        if (p < end || end == is.FBuffer.data())
            return; // a token, or the end of the file
        is.Fill();
    }
}

// Puts fd at the start of the JSON text: a byte-order mark, which some tools write, is no part of
// it. Whether there was one.
bool SeekText(int fd)
{
    char mark[3];
    const bool marked = ::pread(fd, mark, 3, 0) == 3 && QByteArrayView(mark, 3) == "\xEF\xBB\xBF";
    if (::lseek(fd, marked ? 3 : 0, SEEK_SET) < 0)
        throw EBookmarkFileError(qt_error_string(errno));
    return marked;
}

// What ended the handler's reading, raised: what it raised, or why it failed.
void RaiseHandlerEnd(const THandler &handler)
{
    if (handler.Thrown)
        std::rethrow_exception(handler.Thrown);
    if (!handler.Error.isEmpty())
        throw EBookmarkFileError(handler.Error);
}

// The file read by RapidJSON, which says what is wrong with text that is no JSON.
void Read(int fd, THandler &handler)
{
    const bool marked = SeekText(fd);
    TBlockStream stream(fd);
    rapidjson::Reader reader;
    const rapidjson::ParseResult result =
        reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(stream, handler);
    const bool readError = stream.Failed();
    RaiseHandlerEnd(handler);
    if (readError)
        throw EBookmarkFileError(Pulmek::tr("it could not be read to its end"));
    if (result.IsError()) {
        QString what = QString::fromLatin1(rapidjson::GetParseError_En(result.Code()));
        if (what.endsWith(u'.'))
            what.chop(1);
        throw EBookmarkFileError(
            Pulmek::tr("%1 at byte %2").arg(what).arg(result.Offset() + (marked ? 3 : 0)));
    }
}

// The file read by the fast reader; false where it declines the text, for RapidJSON to read.
bool ReadFast(int fd, THandler &handler, jsonreader::TBuffer &buffer)
{
    SeekText(fd);
    const TJsonRead read = ReadJson(fd, handler, buffer);
    if (read == TJsonRead::Stopped)
        RaiseHandlerEnd(handler);
    if (read == TJsonRead::ReadFailed)
        throw EBookmarkFileError(Pulmek::tr("it could not be read to its end"));
    return read != TJsonRead::Declined;
}

} // namespace

namespace {

void ReadChromium(int fd, TBookmarkWriter &out, bool tryFast)
{
    // Each reading by the fast reader where it reads the file, else by RapidJSON. Both give the
    // handler the same calls: only a file that the fast reader reads in its first reading and not
    // in a later one (one written over while it was read) fails for that.
    TFirstReading first;
    jsonreader::TBuffer buffer; // the same room for every reading
    bool fast = false;
    {
        THandler check(first, out, TPass::Check);
        fast = tryFast && ReadFast(fd, check, buffer);
        if (!fast) {
            first = {};
            THandler again(first, out, TPass::Check);
            Read(fd, again);
            if (!again.RootsSeen())
                throw EBookmarkFileError(Pulmek::tr("it has no \"roots\""));
        } else if (!check.RootsSeen()) {
            throw EBookmarkFileError(Pulmek::tr("it has no \"roots\""));
        }
    }
    const auto give = [&](TPass pass) {
        THandler handler(first, out, pass);
        if (!fast)
            Read(fd, handler);
        else if (!ReadFast(fd, handler, buffer))
            throw EBookmarkFileError(Pulmek::tr("it changed while it was read"));
    };
    give(TPass::Standard);
    if (first.OtherRoots)
        give(TPass::OtherRoots);
}

} // namespace

void ReadChromiumBookmarks(int fd, TBookmarkWriter &out)
{
    ReadChromium(fd, out, true);
}

void ReadChromiumBookmarksByRapidJson(int fd, TBookmarkWriter &out)
{
    ReadChromium(fd, out, false);
}
