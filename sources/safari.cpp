// Safari's Bookmarks.plist: a property list, binary (as Safari writes it) or XML (as plutil or a
// backup may leave it), whose root is a list of lists: the favourites bar ("BookmarksBar"), the
// menu ("BookmarksMenu"), the Reading List ("com.apple.ReadingList") and the user's folders. A list
// (WebBookmarkType "WebBookmarkTypeList") has a Title and Children; a bookmark
// ("WebBookmarkTypeLeaf") its address in URLString and its title in URIDictionary; a Reading List
// item keeps its preview text and the time it was added in ReadingList. Proxies (History) and
// anything else are passed over.
//
// A binary list is held whole, as it must be (it is found by the offset table at its end), and read
// object by object through that table; an XML one is read by expat, block by block, twice, since a
// list's Children come before its Title (Safari sorts the keys): the first reading notes each
// list's title and kind. Only the folders open are kept besides the
// file; an object that refers to one of the lists it stands in is passed over, and folders nest at
// most MaxFolderDepth deep, whatever the file says.

#include <QDateTime>
#include <cerrno>
#include <cstring>
#include <exception>
#include <expat.h>
#include <memory>
#include <unistd.h>
#include <vector>

#include "platform/language.h"
#include "platform/largememory.h"
#include "platform/text.h"
#include "sources/bookmarkerror.h"
#include "sources/bookmarkwriter.h"

namespace {

// No Safari keeps a list of bookmarks this large; beyond it, the file is not read.
constexpr qsizetype MaxPlistSize = 256 * 1024 * 1024;
// Seconds from 1970-01-01 to 2001-01-01, where a property list's times count from.
constexpr qint64 From1970To2001 = 978'307'200;

// What a list or bookmark dictionary says of itself.
struct TSafariItem
{
    enum TType : unsigned char
    {
        Other,
        List,
        Leaf,
    } Type = Other;
    QString Title;
    QString Url;
    bool HasUrl = false;
    QString Note;
    qint64 Added = NoTime;
};

TSafariItem::TType ItemType(QStringView type)
{
    return type == u"WebBookmarkTypeList"   ? TSafariItem::List
           : type == u"WebBookmarkTypeLeaf" ? TSafariItem::Leaf
                                            : TSafariItem::Other;
}

// The title a list of Safari's own is shown by.
QString ListTitle(const QString &title)
{
    if (title == u"BookmarksBar")
        return QStringLiteral("Favorites");
    if (title == u"BookmarksMenu")
        return QStringLiteral("Bookmarks Menu");
    if (title == u"com.apple.ReadingList")
        return QStringLiteral("Reading List");
    return title;
}

TItemDetails Details(const TSafariItem &item, bool toolbar)
{
    TItemDetails details{.Added = item.Added, .Toolbar = toolbar};
    details.Text(TStepText::Note) = item.Note;
    return details;
}

// The file's bytes, read whole.
TLargeBlock ReadWhole(int fd, qsizetype &size)
{
    TLargeBlock block(1 << 20);
    size = 0;
    for (;;) {
        if (size == qsizetype(block.Size()))
            block.Grow(block.Size() * 2);
        const ssize_t n = ::read(fd, static_cast<char *>(block.Data()) + size, block.Size() - size_t(size));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            throw EBookmarkFileError(qt_error_string(errno));
        if (n == 0)
            return block;
        size += n;
        if (size > MaxPlistSize)
            throw EBookmarkFileError(Pulmek::tr("it is larger than %1 MiB").arg(MaxPlistSize >> 20));
    }
}

[[noreturn]] void Damaged()
{
    throw EBookmarkFileError(Pulmek::tr("it is no property list, or a damaged one"));
}

// A binary property list ("bplist00"): objects, their offsets in a table, and a trailer that says
// where the table stands, how wide its entries and the objects' references are, and which object is
// the top one. Every offset and reference is checked before it is followed.
class TBinaryPlist
{
public:
    TBinaryPlist(const unsigned char *data, qsizetype size) : FData(data), FSize(size)
    {
        if (size < 8 + 32)
            Damaged();
        const unsigned char *trailer = data + size - 32;
        FOffsetSize = trailer[6];
        FRefSize = trailer[7];
        FCount = Number(trailer + 8, 8);
        FTop = Number(trailer + 16, 8);
        FTable = Number(trailer + 24, 8);
        if (FOffsetSize < 1 || FOffsetSize > 8 || FRefSize < 1 || FRefSize > 8 || FCount == 0 ||
            FTop >= FCount || FTable < 8 || FTable >= quint64(size) - 32 ||
            FCount > (quint64(size) - 32 - FTable) / FOffsetSize)
            Damaged();
    }
    quint64 Top() const { return FTop; }
    quint64 Count() const { return FCount; }

    // An object's marker: its kind in the high four bits.
    unsigned Kind(quint64 object) const { return FData[Offset(object)] >> 4; }
    // The objects a dictionary, array or set refers to; for a dictionary, its keys first, then
    // its values, count each.
    quint64 Refs(quint64 object, const unsigned char *&refs) const
    {
        quint64 at = Offset(object);
        const quint64 count = Length(at);
        const quint64 per = Kind(object) == 0xD ? 2 : 1;
        if (count > (quint64(FSize) - at) / FRefSize / per)
            Damaged();
        refs = FData + at;
        return count;
    }
    quint64 Ref(const unsigned char *refs, quint64 index) const
    {
        const quint64 ref = Number(refs + index * FRefSize, FRefSize);
        if (ref >= FCount)
            Damaged();
        return ref;
    }
    // The value of key in a dictionary; FCount where it has none.
    quint64 Value(quint64 dict, QStringView key) const
    {
        if (Kind(dict) != 0xD)
            return FCount;
        const unsigned char *refs = nullptr;
        const quint64 count = Refs(dict, refs);
        for (quint64 i = 0; i < count; ++i)
            if (IsString(Ref(refs, i), key))
                return Ref(refs, count + i);
        return FCount;
    }
    // A string object's text; null for an object that is none.
    QString Text(quint64 object) const
    {
        if (object >= FCount)
            return QString();
        const unsigned kind = Kind(object);
        if (kind != 0x5 && kind != 0x6)
            return QString();
        quint64 at = Offset(object);
        const quint64 length = Length(at);
        if (kind == 0x5) {
            if (length > quint64(FSize) - at)
                Damaged();
            return QString::fromLatin1(reinterpret_cast<const char *>(FData + at), qsizetype(length));
        }
        if (length > (quint64(FSize) - at) / 2)
            Damaged();
        QString text(qsizetype(length), Qt::Uninitialized);
        for (quint64 i = 0; i < length; ++i)
            text[qsizetype(i)] = QChar(char16_t(FData[at + 2 * i] << 8 | FData[at + 2 * i + 1]));
        return text;
    }
    // A date object's time, in milliseconds since 1970; NoTime for an object that is none.
    qint64 Time(quint64 object) const
    {
        if (object >= FCount || FData[Offset(object)] != 0x33)
            return NoTime;
        const quint64 at = Offset(object) + 1;
        if (at + 8 > quint64(FSize))
            Damaged();
        const quint64 bits = Number(FData + at, 8);
        double seconds;
        std::memcpy(&seconds, &bits, 8);
        if (!(seconds > -1e11 && seconds < 1e11))
            return NoTime;
        return qint64((seconds + double(From1970To2001)) * 1000.0);
    }

private:
    static quint64 Number(const unsigned char *p, unsigned size)
    {
        quint64 n = 0;
        for (unsigned i = 0; i < size; ++i)
            n = n << 8 | p[i];
        return n;
    }
    quint64 Offset(quint64 object) const
    {
        const quint64 offset = Number(FData + FTable + object * FOffsetSize, FOffsetSize);
        if (offset < 8 || offset >= FTable)
            Damaged();
        return offset;
    }
    // The count the marker at at gives (the next object an integer where it says 0xF); at moves
    // behind the marker and the count.
    quint64 Length(quint64 &at) const
    {
        const unsigned low = FData[at] & 0xF;
        ++at;
        if (low != 0xF)
            return low;
        if (at >= FTable || (FData[at] >> 4) != 0x1)
            Damaged();
        const unsigned size = 1u << (FData[at] & 0xF);
        ++at;
        if (size > 8 || at + size > FTable)
            Damaged();
        const quint64 length = Number(FData + at, size);
        at += size;
        return length;
    }
    bool IsString(quint64 object, QStringView key) const
    {
        const unsigned kind = Kind(object);
        if (kind != 0x5 && kind != 0x6)
            return false;
        return Text(object) == key;
    }

    const unsigned char *FData;
    qsizetype FSize;
    unsigned FOffsetSize = 0;
    unsigned FRefSize = 0;
    quint64 FCount = 0;
    quint64 FTop = 0;
    quint64 FTable = 0;
};

// What a list's or bookmark's dictionary says of it.
TSafariItem BinaryItem(const TBinaryPlist &plist, quint64 dict)
{
    const quint64 none = plist.Count();
    TSafariItem read;
    read.Type = ItemType(plist.Text(plist.Value(dict, u"WebBookmarkType")));
    read.Title = plist.Text(plist.Value(dict, u"Title"));
    if (read.Type != TSafariItem::Leaf)
        return read;
    read.Url = plist.Text(plist.Value(dict, u"URLString"));
    read.HasUrl = !read.Url.isNull();
    const quint64 uri = plist.Value(dict, u"URIDictionary");
    if (uri != none)
        read.Title = plist.Text(plist.Value(uri, u"title"));
    const quint64 reading = plist.Value(dict, u"ReadingList");
    if (reading != none) {
        read.Note = plist.Text(plist.Value(reading, u"PreviewText"));
        read.Added = plist.Time(plist.Value(reading, u"DateAdded"));
    }
    return read;
}

// The objects a list's Children refer to, and how many; none where it has no array of them.
quint64 BinaryChildren(const TBinaryPlist &plist, quint64 list, const unsigned char *&refs)
{
    const quint64 children = plist.Value(list, u"Children");
    refs = nullptr;
    if (children == plist.Count() || plist.Kind(children) != 0xA)
        return 0;
    return plist.Refs(children, refs);
}

void ReadBinary(const unsigned char *data, qsizetype size, TBookmarkWriter &out)
{
    const TBinaryPlist plist(data, size);
    if (BinaryItem(plist, plist.Top()).Type != TSafariItem::List)
        throw EBookmarkFileError(Pulmek::tr("it is no Safari list of bookmarks"));
    // The lists open, each with where its children are and how far they are given. A list is given
    // once: one that stands in itself (an object that refers to one above it), or in two lists,
    // is passed over the second time, so that the work is bounded by the file's objects.
    struct TOpen
    {
        quint64 List;
        const unsigned char *Refs;
        quint64 Count;
        quint64 Next;
    };
    std::vector<bool> given(plist.Count());
    std::vector<TOpen> lists;
    const auto push = [&](quint64 list) {
        TOpen entry{list, nullptr, 0, 0};
        entry.Count = BinaryChildren(plist, list, entry.Refs);
        given[list] = true;
        lists.push_back(entry);
    };
    push(plist.Top());
    quint64 steps = 0;
    while (!lists.empty()) {
        TOpen &top = lists.back();
        if (top.Next == top.Count) {
            lists.pop_back();
            if (!lists.empty())
                out.EndFolder();
            continue;
        }
        if (++steps % 4096 == 0)
            out.CheckStop();
        const quint64 child = plist.Ref(top.Refs, top.Next++);
        if (given[child])
            continue;
        const TSafariItem read = BinaryItem(plist, child);
        const bool topLevel = lists.size() == 1;
        const unsigned char *refs = nullptr;
        if (read.Type == TSafariItem::Leaf) {
            out.AddBookmark(read.Title, read.HasUrl ? read.Url : QString(), {}, Details(read, false));
        } else if (read.Type == TSafariItem::List && !(topLevel && BinaryChildren(plist, child, refs) == 0)) {
            // (A list of Safari's own, the menu or the Reading List, that holds nothing is left out.)
            out.BeginFolder(ListTitle(read.Title), Details(read, topLevel && read.Title == u"BookmarksBar"));
            push(child);
        }
    }
}

// An XML property list, read by expat from the file: a first reading notes the title and
// kind of each dictionary that has Children, in the order their Children begin; the second gives
// the folders and bookmarks.
class TXmlPlistReader
{
public:
    TXmlPlistReader(int fd, TBookmarkWriter &out) : FFd(fd), FOut(out) {}

    void Read()
    {
        Pass(true);
        Pass(false);
    }

private:
    // An element of the property list open: a dictionary, an array, or a value.
    struct TFrame
    {
        enum TKind : unsigned char
        {
            Dict,
            Array,
            KeyName,
            Value, // string, date, integer... whose text is read
            Skip,  // anything else
        } Kind = Skip;
        QString Owner;      // the key it is the value of, where it stands in a dictionary
        QString Key;        // Dict: the key whose value comes next
        int Item = -1;      // Dict: its index in FItems where it is a list's or bookmark's own
        int Within = -1;    // the item it stands in: the dictionary nearest above that is one
        QByteArray Element; // Value: its element's name
    };
    struct TListInfo
    {
        QString Title;
        TSafariItem::TType Type = TSafariItem::Other;
        bool HasContent = false; // a bookmark or a list among its children
    };

    void Pass(bool first)
    {
        FFirst = first;
        FRootSeen = false;
        if (first)
            FLists.clear();
        FFrames.clear();
        FItems.clear();
        FNextList = 0;
        FDepth = 0;
        FError = QString();
        FThrown = nullptr;
        std::unique_ptr<std::remove_pointer_t<XML_Parser>, decltype(&XML_ParserFree)> parser(
            XML_ParserCreate(nullptr), &XML_ParserFree);
        if (!parser)
            throw std::bad_alloc();
        FParser = parser.get();
        XML_SetUserData(parser.get(), this);
        XML_SetElementHandler(parser.get(), &OnStart, &OnEnd);
        XML_SetCharacterDataHandler(parser.get(), &OnText);
        // A document type's entities are not expanded beyond the file: none is loaded.
        XML_SetParamEntityParsing(parser.get(), XML_PARAM_ENTITY_PARSING_NEVER);
        // Read from the start each time, a block at a time into expat's own buffer.
        if (::lseek(FFd, 0, SEEK_SET) != 0)
            throw EBookmarkFileError(qt_error_string(errno));
        constexpr int Block = 64 * 1024;
        qsizetype total = 0;
        for (bool last = false; !last;) {
            void *buffer = XML_GetBuffer(parser.get(), Block);
            if (!buffer)
                throw std::bad_alloc();
            ssize_t n;
            do {
                n = ::read(FFd, buffer, size_t(Block));
            } while (n < 0 && errno == EINTR);
            if (n < 0)
                throw EBookmarkFileError(qt_error_string(errno));
            total += n;
            if (total > MaxPlistSize)
                throw EBookmarkFileError(Pulmek::tr("it is larger than %1 MiB").arg(MaxPlistSize >> 20));
            last = n == 0;
            if (XML_ParseBuffer(parser.get(), int(n), last) != XML_STATUS_OK) {
                if (FThrown)
                    std::rethrow_exception(FThrown);
                if (!FError.isEmpty())
                    throw EBookmarkFileError(FError);
                throw EBookmarkFileError(
                    Pulmek::tr("%1 at byte %2")
                        .arg(QString::fromUtf8(XML_ErrorString(XML_GetErrorCode(parser.get()))))
                        .arg(XML_GetCurrentByteIndex(parser.get())));
            }
        }
        if (!FRootSeen)
            throw EBookmarkFileError(Pulmek::tr("it is no Safari list of bookmarks"));
    }

    static void OnStart(void *self, const XML_Char *name, const XML_Char **)
    {
        static_cast<TXmlPlistReader *>(self)->Start(name);
    }
    static void OnEnd(void *self, const XML_Char *) { static_cast<TXmlPlistReader *>(self)->End(); }
    static void OnText(void *self, const XML_Char *text, int length)
    {
        auto *reader = static_cast<TXmlPlistReader *>(self);
        if (!reader->FFrames.empty() &&
            (reader->FFrames.back().Kind == TFrame::Value || reader->FFrames.back().Kind == TFrame::KeyName))
            reader->FText.append(text, length);
    }

    // Runs a handler's work; what it throws, or an error it finds, stops the parser.
    template <typename F> void Guarded(F f)
    {
        if (FThrown || !FError.isEmpty())
            return;
        try {
            f();
        } catch (...) {
            FThrown = std::current_exception();
        }
        if (FThrown || !FError.isEmpty())
            XML_StopParser(FParser, XML_FALSE);
    }

    void Start(const char *name)
    {
        Guarded([&] {
            // A folder is a dictionary and its Children: elements nested deeper than its folders
            // may be are no folders, and cost expat memory.
            if (++FDepth > 2 * MaxFolderDepth + 64) {
                FError = Pulmek::tr("its folders are nested deeper than %1 levels").arg(MaxFolderDepth);
                return;
            }
            if (++FEvents % 4096 == 0)
                FOut.CheckStop();
            FFrames.push_back(NewFrame(QByteArrayView(name)));
            FText.clear();
        });
    }

    // The frame of an element that begins, below the frames open.
    TFrame NewFrame(QByteArrayView element)
    {
        TFrame frame;
        TFrame *parent = FFrames.empty() ? nullptr : &FFrames.back();
        if (parent) {
            frame.Within = parent->Kind == TFrame::Dict && parent->Item >= 0 ? parent->Item : parent->Within;
            if (parent->Kind == TFrame::Dict)
                frame.Owner = parent->Key;
        }
        if (element == "dict") {
            frame.Kind = TFrame::Dict;
            StartDict(frame, parent);
        } else if (element == "array") {
            frame.Kind = TFrame::Array;
            frame.Within = parent && parent->Kind == TFrame::Dict ? parent->Item : -1;
            if (frame.Within >= 0 && frame.Owner == u"Children")
                BeginChildren(frame.Within);
        } else if (element == "key") {
            frame.Kind = TFrame::KeyName;
        } else if (element == "string" || element == "date") {
            frame.Kind = TFrame::Value;
            frame.Element = element.toByteArray();
        }
        return frame;
    }

    // A dictionary in a list's Children, or the root: a list's or bookmark's own, an item.
    void StartDict(TFrame &frame, const TFrame *parent)
    {
        const bool inChildren =
            parent && parent->Kind == TFrame::Array && parent->Owner == u"Children" && parent->Within >= 0;
        const bool root = parent && parent->Kind == TFrame::Skip && FFrames.size() == 1;
        if (!inChildren && !(root && !FRootSeen))
            return;
        FRootSeen = FRootSeen || root;
        frame.Item = int(FItems.size());
        FItems.emplace_back();
        FItems.back().Depth = int(FFrames.size());
        FItems.back().Parent = inChildren ? parent->Within : -1;
    }

    void End()
    {
        --FDepth;
        Guarded([&] {
            TFrame frame = std::move(FFrames.back());
            FFrames.pop_back();
            TFrame *parent = FFrames.empty() ? nullptr : &FFrames.back();
            switch (frame.Kind) {
            case TFrame::KeyName:
                if (parent && parent->Kind == TFrame::Dict)
                    parent->Key = QString::fromUtf8(FText);
                break;
            case TFrame::Value:
                TakeValue(frame, parent);
                break;
            case TFrame::Array:
                if (frame.Within >= 0 && frame.Owner == u"Children")
                    EndChildren(frame.Within);
                break;
            case TFrame::Dict:
                if (frame.Item >= 0)
                    EndItem(frame.Item);
                break;
            case TFrame::Skip:
                break;
            }
            FText.clear();
        });
    }

    // A string or date: of the item it stands in, directly or in its URIDictionary or ReadingList.
    void TakeValue(const TFrame &frame, const TFrame *parent)
    {
        if (!parent || parent->Kind != TFrame::Dict || frame.Within < 0)
            return;
        TItemState &item = FItems[size_t(frame.Within)];
        // The item's dictionary stands at its Depth: a value of its own one below, a value of a
        // dictionary it holds two below.
        const int depth = int(FFrames.size());
        const QString &key = frame.Owner;
        const QString text = QString::fromUtf8(FText);
        if (depth == item.Depth + 1) {
            if (key == u"WebBookmarkType")
                item.Read.Type = ItemType(text);
            else if (key == u"Title")
                item.Read.Title = text;
            else if (key == u"URLString") {
                item.Read.Url = text;
                item.Read.HasUrl = true;
            }
        } else if (depth == item.Depth + 2) {
            const QString &owner = FFrames.back().Owner;
            if (owner == u"URIDictionary" && key == u"title")
                item.UriTitle = text;
            else if (owner == u"ReadingList" && key == u"PreviewText")
                item.Read.Note = text;
            else if (owner == u"ReadingList" && key == u"DateAdded" && frame.Element == "date")
                item.Read.Added = XmlTime(text);
        }
    }

    static qint64 XmlTime(const QString &text)
    {
        const QDateTime time = QDateTime::fromString(text.trimmed(), Qt::ISODate);
        return time.isValid() ? time.toMSecsSinceEpoch() : NoTime;
    }

    // A list's Children begin: in the second reading, its folder, titled as the first reading found.
    void BeginChildren(int index)
    {
        TItemState &item = FItems[size_t(index)];
        if (FFirst) {
            item.ListIndex = int(FLists.size());
            FLists.emplace_back();
            return;
        }
        if (size_t(FNextList) >= FLists.size())
            throw EBookmarkFileError(Pulmek::tr("it changed while it was read"));
        const TListInfo &list = FLists[size_t(FNextList++)];
        item.ChildrenBegun = true;
        if (index == 0) {
            if (list.Type != TSafariItem::List)
                throw EBookmarkFileError(Pulmek::tr("it is no Safari list of bookmarks"));
            return; // the root is the base
        }
        // Children of what is no list are passed over, and so is a list of Safari's own (the menu,
        // the Reading List) that holds nothing.
        const bool top = item.Depth == FItems[0].Depth + 2;
        if (list.Type != TSafariItem::List || (top && !list.HasContent)) {
            item.Passed = true;
            ++FPassing;
            return;
        }
        if (FPassing == 0) {
            FOut.BeginFolder(ListTitle(list.Title), Details({}, top && list.Title == u"BookmarksBar"));
            item.Begun = true;
        }
    }

    void EndChildren(int index)
    {
        TItemState &item = FItems[size_t(index)];
        if (FFirst)
            return;
        if (item.Passed)
            --FPassing;
        if (item.Begun)
            FOut.EndFolder();
        item.Begun = false;
        item.Passed = false;
    }

    void EndItem(int index)
    {
        TItemState &item = FItems[size_t(index)];
        if (!item.UriTitle.isNull())
            item.Read.Title = item.UriTitle;
        if (FFirst) {
            if (item.ListIndex >= 0) {
                FLists[size_t(item.ListIndex)].Title = item.Read.Title;
                FLists[size_t(item.ListIndex)].Type = item.Read.Type;
            }
            const bool shown = item.Read.Type == TSafariItem::Leaf || item.Read.Type == TSafariItem::List;
            if (shown && item.Parent >= 0 && FItems[size_t(item.Parent)].ListIndex >= 0)
                FLists[size_t(FItems[size_t(item.Parent)].ListIndex)].HasContent = true;
        } else if (FPassing == 0 && index != 0) {
            if (item.Read.Type == TSafariItem::Leaf)
                FOut.AddBookmark(item.Read.Title, item.Read.HasUrl ? item.Read.Url : QString(), {},
                                 Details(item.Read, false));
            else if (item.Read.Type == TSafariItem::List && !item.ChildrenBegun &&
                     item.Depth != FItems[0].Depth + 2) {
                // A list without Children: an empty folder (none of Safari's own, which are left out).
                FOut.BeginFolder(ListTitle(item.Read.Title));
                FOut.EndFolder();
            }
        }
        // Only the items open are kept: the one that ends is the last.
        if (size_t(index) + 1 == FItems.size() && index != 0)
            FItems.pop_back();
        else {
            const int depth = item.Depth;
            const int parent = item.Parent;
            item = TItemState();
            item.Depth = depth;
            item.Parent = parent;
        }
    }

    struct TItemState
    {
        int Depth = 0;   // the depth of its dictionary's frame
        int Parent = -1; // the list it stands in, in FItems
        TSafariItem Read;
        QString UriTitle;
        int ListIndex = -1;
        bool ChildrenBegun = false;
        bool Begun = false;
        bool Passed = false;
    };

    int FFd;
    TBookmarkWriter &FOut;
    XML_Parser FParser = nullptr;
    bool FFirst = true;
    bool FRootSeen = false;
    std::vector<TFrame> FFrames;
    std::vector<TItemState> FItems; // the items open, the root first
    std::vector<TListInfo> FLists;  // of the first reading, by the order their Children begin
    qsizetype FNextList = 0;
    int FPassing = 0; // within children of what is no list
    int FDepth = 0;
    quint64 FEvents = 0;
    QByteArray FText;
    QString FError;
    std::exception_ptr FThrown;
};

} // namespace

void ReadSafariBookmarks(int fd, TBookmarkWriter &out)
{
    out.SetBaseTitle(QStringLiteral("Safari"));
    char magic[8] = {};
    ssize_t n;
    do {
        n = ::pread(fd, magic, sizeof magic, 0);
    } while (n < 0 && errno == EINTR);
    if (n == qsizetype(sizeof magic) && std::memcmp(magic, "bplist00", 8) == 0) {
        qsizetype size = 0;
        const TLargeBlock bytes = ReadWhole(fd, size);
        ReadBinary(static_cast<const unsigned char *>(bytes.Data()), size, out);
        return;
    }
    TXmlPlistReader(fd, out).Read();
}
