// The Bookmarks file of a Chromium-family profile: JSON whose "roots" hold the bookmark bar, the
// other bookmarks and the synced (mobile) ones, each a folder node; a folder node has "children",
// a url node a "url".
//
// The file is read twice with a streaming parser, never held whole. Chromium writes an object's
// keys in alphabetical order, so a folder's "children" come before its "name" and "type": the
// first reading checks the file's structure and notes what each node is and each folder's name,
// the second gives the folders and bookmarks in order. Chromium replaces the file as a whole when
// it saves it, so both readings of the one open file see the same text.

#include <QSet>
#include <cerrno>
#include <cstdio>
#include <exception>
#include <rapidjson/error/en.h>
#include <rapidjson/filereadstream.h>
#include <rapidjson/reader.h>
#include <unistd.h>
#include <vector>

#include "sources/bookmarkwriter.h"

namespace {

// How deep the JSON itself may nest: two levels (an object and its children array) per folder.
constexpr int MaxJsonDepth = 2 * MaxFolderDepth + 16;

enum class TNodeKind : unsigned char
{
    Other, // neither a folder nor a url: passed over with all below it
    Folder,
    Url,
};

// What the first reading notes of each node, in the order the nodes begin in the file.
struct TNodeInfo
{
    TNodeKind Kind = TNodeKind::Other;
    bool HasContent = false; // a folder that holds a bookmark or a folder
    QString Name;
};

class THandler : public rapidjson::BaseReaderHandler<rapidjson::UTF8<>, THandler>
{
public:
    // out: null for the first reading; the second gives the steps to it.
    THandler(std::vector<TNodeInfo> &nodes, TBookmarkWriter &out, bool give)
        : FNodes(nodes), FOut(give ? &out : nullptr), FWriter(out)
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
        ChildNode,
        ChildrenArray,
        Name,
        Type,
        Url,
        Ignore,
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
        explicit TFrame(TContext context, bool emits = false) : Context(context), Emits(emits) {}
        TContext Context;
        bool Emits = false;    // Node: an emitted folder; Children: whose nodes are emitted
        bool Collects = false; // Node: an emitted bookmark, whose name and url are collected
        bool HasChildren = false;
        bool HasContent = false;
        bool HasUrl = false;
        size_t Index = 0;
        QByteArray Type;
        QString Name;
        QString Url;
    };

    bool Scalar(const char *text, rapidjson::SizeType length);
    bool Start(bool object);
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
    // Now and then: whether the run goes on. The second reading learns it from each step it gives.
    bool Tick()
    {
        if (++FEvents % 4096 == 0 && FOut == nullptr)
            return Give([this] { FWriter.CheckStop(); });
        return true;
    }

    std::vector<TNodeInfo> &FNodes;
    TBookmarkWriter *FOut; // the second reading's
    TBookmarkWriter &FWriter;
    std::vector<TFrame> FFrames;
    TExpect FNext = TExpect::TopObject;
    int FSkipping = 0; // levels of a value passed over
    int FNodeDepth = 0;
    size_t FNodeCount = 0;
    bool FRootsSeen = false;
    QSet<QByteArray> FRootKeys;
    QByteArray FRootKey; // the root being read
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
        return Fail(QStringLiteral("it is no JSON object"));
    case TExpect::RootsObject:
        return Fail(QStringLiteral("its \"roots\" is not an object"));
    case TExpect::RootNode:
        return Fail(QStringLiteral("one of its roots is not an object"));
    case TExpect::ChildNode:
        return Fail(QStringLiteral("a folder holds a child that is not an object"));
    case TExpect::ChildrenArray:
        return Fail(QStringLiteral("a folder's children are not an array"));
    case TExpect::Name:
        if (text)
            FFrames.back().Name = QString::fromUtf8(text, length);
        break;
    case TExpect::Type:
        if (text)
            FFrames.back().Type = QByteArray(text, length);
        break;
    case TExpect::Url:
        if (text && FFrames.back().Collects) {
            FFrames.back().Url = QString::fromUtf8(text, length);
            if (FFrames.back().Url.isNull())
                FFrames.back().Url = u""_qs;
            FFrames.back().HasUrl = true;
        }
        break;
    case TExpect::Ignore:
        break;
    }
    return true;
}

bool THandler::Key(const char *text, rapidjson::SizeType length, bool)
{
    if (FSkipping > 0)
        return true;
    const QByteArrayView key(text, length);
    TFrame &frame = FFrames.back();
    FNext = TExpect::Ignore;
    if (frame.Context == TFrame::Top) {
        if (key == "roots" && !FRootsSeen) {
            FRootsSeen = true;
            FNext = TExpect::RootsObject;
        }
    } else if (frame.Context == TFrame::Roots) {
        // A key given twice is taken once, the first time.
        const QByteArray name = key.toByteArray();
        if (!FRootKeys.contains(name)) {
            FRootKeys.insert(name);
            FNext = TExpect::RootNode;
            FRootKey = name;
        }
    } else if (frame.Context == TFrame::Node) {
        if (key == "children")
            FNext = TExpect::ChildrenArray;
        else if (key == "name")
            FNext = TExpect::Name;
        else if (key == "type")
            FNext = TExpect::Type;
        else if (key == "url")
            FNext = TExpect::Url;
    }
    return true;
}

bool THandler::Start(bool object)
{
    if (!Tick())
        return false;
    if (FSkipping > 0) {
        if (int(FFrames.size()) + ++FSkipping > MaxJsonDepth)
            return Fail(QStringLiteral("it is nested deeper than %1 levels").arg(MaxJsonDepth));
        return true;
    }
    const TExpect expect = FNext;
    FNext = TExpect::Ignore;
    if (!object) {
        switch (expect) {
        case TExpect::ChildrenArray: {
            TFrame &node = FFrames.back();
            node.HasChildren = true;
            const bool emits = node.Emits;
            FFrames.emplace_back(TFrame::Children, emits);
            FNext = TExpect::ChildNode;
            return true;
        }
        case TExpect::TopObject:
        case TExpect::RootsObject:
        case TExpect::RootNode:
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
    case TExpect::ChildNode: {
        if (++FNodeDepth > MaxFolderDepth + 1)
            return Fail(QStringLiteral("its folders are nested deeper than %1 levels").arg(MaxFolderDepth));
        TFrame frame(TFrame::Node);
        frame.Index = FNodeCount++;
        if (!FOut) {
            FNodes.emplace_back();
        } else if (expect == TExpect::RootNode || FFrames.back().Emits) {
            // Given only where every node above is an emitted folder.
            if (frame.Index >= FNodes.size())
                return Fail(QStringLiteral("it changed while it was read"));
            const TNodeInfo &info = FNodes[frame.Index];
            // The other and synced (mobile) bookmarks show nothing when they hold nothing.
            const bool emptyRoot = expect == TExpect::RootNode && !info.HasContent &&
                                   (FRootKey == "other" || FRootKey == "synced");
            if (info.Kind == TNodeKind::Folder && !emptyRoot) {
                frame.Emits = true;
                if (!Give([&] { FOut->BeginFolder(info.Name); }))
                    return false;
            } else if (info.Kind == TNodeKind::Url) {
                frame.Collects = true;
            }
        }
        FFrames.push_back(std::move(frame));
        return true;
    }
    case TExpect::ChildrenArray:
        return Fail(QStringLiteral("a folder's children are not an array"));
    default:
        FSkipping = 1;
        return true;
    }
}

bool THandler::EndObject(rapidjson::SizeType)
{
    if (FSkipping > 0) {
        --FSkipping;
        return true;
    }
    TFrame frame = std::move(FFrames.back());
    FFrames.pop_back();
    if (frame.Context == TFrame::Node) {
        --FNodeDepth;
        if (!FOut) {
            TNodeInfo &info = FNodes[frame.Index];
            if (frame.Type == "url")
                info.Kind = TNodeKind::Url;
            else if (frame.Type == "folder" || frame.HasChildren)
                info.Kind = TNodeKind::Folder;
            if (info.Kind == TNodeKind::Folder) {
                info.Name = std::move(frame.Name);
                info.HasContent = frame.HasContent;
            }
            // The folder this node stands in holds something to show.
            if (info.Kind != TNodeKind::Other && FFrames.size() >= 2 &&
                FFrames.back().Context == TFrame::Children)
                FFrames[FFrames.size() - 2].HasContent = true;
        } else if (frame.Emits) {
            if (!Give([this] { FOut->EndFolder(); }))
                return false;
        } else if (frame.Collects) {
            if (!Give([&] { FOut->AddBookmark(frame.Name, frame.HasUrl ? frame.Url : QString()); }))
                return false;
        }
        if (!FFrames.empty() && FFrames.back().Context == TFrame::Children)
            FNext = TExpect::ChildNode;
    }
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

void Read(int fd, THandler &handler)
{
    if (::lseek(fd, 0, SEEK_SET) != 0)
        throw EBookmarkFileError(qt_error_string(errno));
    char buffer[64 * 1024];
    // A stream of its own over the descriptor, read from its start.
    const int copy = ::dup(fd);
    FILE *file = copy >= 0 ? ::fdopen(copy, "rb") : nullptr;
    if (!file) {
        if (copy >= 0)
            ::close(copy);
        throw EBookmarkFileError(qt_error_string(errno));
    }
    rapidjson::FileReadStream stream(file, buffer, sizeof buffer);
    rapidjson::Reader reader;
    const rapidjson::ParseResult result =
        reader.Parse<rapidjson::kParseIterativeFlag | rapidjson::kParseValidateEncodingFlag>(stream, handler);
    const bool readError = std::ferror(file);
    std::fclose(file);
    if (handler.Thrown)
        std::rethrow_exception(handler.Thrown);
    if (!handler.Error.isEmpty())
        throw EBookmarkFileError(handler.Error);
    if (readError)
        throw EBookmarkFileError(QStringLiteral("it could not be read to its end"));
    if (result.IsError()) {
        QString what = QString::fromLatin1(rapidjson::GetParseError_En(result.Code()));
        if (what.endsWith(u'.'))
            what.chop(1);
        throw EBookmarkFileError(QStringLiteral("%1 at byte %2").arg(what).arg(result.Offset()));
    }
}

} // namespace

void ReadChromiumBookmarks(int fd, TBookmarkWriter &out)
{
    std::vector<TNodeInfo> nodes;
    {
        THandler check(nodes, out, false);
        Read(fd, check);
        if (!check.RootsSeen())
            throw EBookmarkFileError(QStringLiteral("it has no \"roots\""));
    }
    THandler give(nodes, out, true);
    Read(fd, give);
}
