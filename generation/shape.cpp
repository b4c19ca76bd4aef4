#include "generation/shape.h"

#include <QHash>
#include <QList>
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/collation.h"
#include "platform/largememory.h"

namespace {

constexpr quint32 None = 0xFFFFFFFF;

// The steps of the tree, kept in few bytes each: a record of the kind, what the step has, each
// text that is not empty (in one byte a character where all of them are Latin-1, else in two),
// and the times and icon where there are any, one after the other in large blocks. A text long
// enough to be handed on by its string is kept by sharing it.
class TStepStore
{
public:
    quint64 Keep(const TStepView &step)
    {
        // The record's most bytes: kind, flags, a mask of two bytes, then for each text a length of up to 10
        // bytes and its characters, then two times and the icon's index.
        size_t most = 4 + 2 * 8 + 10;
        for (size_t i = 0; i < StepTextCount; ++i)
            most += 10 + (step.SharedString(i) ? 0 : size_t(step.Texts[i].size()) * 2);
        if (FBlocks.empty() || FBlocks.back().Size() - FUsed < most) {
            FBlocks.emplace_back(std::max(most, BlockBytes));
            FUsed = 0;
        }
        const quint64 at = (quint64(FBlocks.size() - 1) << 32) | FUsed;
        auto *out = static_cast<unsigned char *>(FBlocks.back().Data()) + FUsed;
        unsigned char *const start = out;
        static_assert(StepTextCount <= 16);
        quint16 mask = 0;
        for (size_t i = 0; i < StepTextCount; ++i)
            if (!step.Texts[i].isEmpty())
                mask |= quint16(1u << i);
        const bool icon = step.Icon && !step.Icon->isEmpty();
        *out++ = step.Kind;
        *out++ = quint8((step.HasUrl ? 1 : 0) | (step.Toolbar ? 2 : 0) | (step.Added != NoTime ? 4 : 0) |
                        (step.Modified != NoTime ? 8 : 0) | (icon ? 16 : 0));
        *out++ = quint8(mask & 0xFF);
        *out++ = quint8(mask >> 8);
        for (size_t i = 0; i < StepTextCount; ++i)
            if (!step.Texts[i].isEmpty())
                out = PutText(out, step.Texts[i], step.SharedString(i));
        for (const qint64 time : {step.Added, step.Modified})
            if (time != NoTime) {
                std::memcpy(out, &time, 8);
                out += 8;
            }
        if (icon) {
            out = PutNumber(out, FIcons.size());
            FIcons.push_back(*step.Icon);
        }
        FUsed += size_t(out - start);
        return at;
    }

    // The step kept at at: its texts made in texts, which the view shows.
    TStepView View(quint64 at, TStepTexts<QString> &texts) const
    {
        const unsigned char *in = Record(at);
        TStepView view{.Kind = TWalkStep::TKind(in[0])};
        const quint8 flags = in[1];
        const unsigned mask = Mask(in);
        in += 4;
        view.HasUrl = flags & 1;
        view.Toolbar = flags & 2;
        for (size_t i = 0; i < StepTextCount; ++i) {
            if (!(mask & (1u << i))) {
                texts[i] = QString();
                view.Texts[i] = QStringView();
                continue;
            }
            const quint64 number = GetNumber(in);
            if (number & 1) {
                view.Set(TStepText(i), FStrings[size_t(number >> 2)]);
                continue;
            }
            const auto size = qsizetype(number >> 2);
            QString &text = texts[i];
            if (number & 2) {
                text = QString::fromLatin1(reinterpret_cast<const char *>(in), size);
                in += size;
            } else {
                text.resize(size);
                std::memcpy(text.data(), in, size_t(size) * 2);
                in += size * 2;
            }
            view.Texts[i] = text;
        }
        if (flags & 4) {
            std::memcpy(&view.Added, in, 8);
            in += 8;
        }
        if (flags & 8) {
            std::memcpy(&view.Modified, in, 8);
            in += 8;
        }
        if (flags & 16) {
            view.Icon = &FIcons[size_t(GetNumber(in))];
            view.IconLasts = true;
        }
        return view;
    }

    // One text of the step kept at at, made in text.
    void Text(quint64 at, TStepText which, QString &text) const
    {
        const unsigned char *in = Record(at);
        const unsigned mask = Mask(in);
        in += 4;
        text.clear();
        for (size_t i = 0; i < StepTextCount; ++i) {
            if (!(mask & (1u << i)))
                continue;
            const quint64 number = GetNumber(in);
            const auto size = qsizetype(number >> 2);
            if (i == size_t(which)) {
                if (number & 1)
                    text = FStrings[size_t(number >> 2)];
                else if (number & 2) {
                    text.resize(size);
                    QChar *into = text.data();
                    for (qsizetype c = 0; c < size; ++c)
                        into[c] = QLatin1Char(char(in[c]));
                } else {
                    text.resize(size);
                    std::memcpy(text.data(), in, size_t(size) * 2);
                }
                return;
            }
            if (!(number & 1))
                in += (number & 2 ? 1 : 2) * size;
        }
    }

    // Makes the time added of the step kept at at the earlier of its own and added; false where
    // the record has no time to put it in.
    bool SetEarlierAdded(quint64 at, qint64 added)
    {
        unsigned char *record = Record(at);
        if (!(record[1] & 4))
            return false;
        const unsigned char *in = record + 4;
        const unsigned mask = Mask(record);
        for (size_t i = 0; i < StepTextCount; ++i)
            if (mask & (1u << i)) {
                const quint64 number = GetNumber(in);
                if (!(number & 1))
                    in += (number & 2 ? 1 : 2) * (number >> 2);
            }
        unsigned char *field = record + (in - record);
        qint64 kept;
        std::memcpy(&kept, field, 8);
        if (added != NoTime && added < kept)
            std::memcpy(field, &added, 8);
        return true;
    }

private:
    static constexpr size_t BlockBytes = 4 * 1024 * 1024;

    // A text: its length (times four, with a bit for one byte a character and a bit for a string
    // kept whole), then its characters.
    unsigned char *PutText(unsigned char *out, QStringView text, const QString *shared)
    {
        if (shared) {
            FStrings.push_back(*shared);
            return PutNumber(out, (quint64(FStrings.size() - 1) << 2) | 1);
        }
        const bool latin1 = std::all_of(text.begin(), text.end(), [](QChar c) { return c.unicode() < 256; });
        out = PutNumber(out, (quint64(text.size()) << 2) | (latin1 ? 2 : 0));
        if (!latin1) {
            std::memcpy(out, text.data(), size_t(text.size()) * 2);
            return out + text.size() * 2;
        }
        for (const QChar c : text)
            *out++ = static_cast<unsigned char>(c.unicode());
        return out;
    }

    // Which texts a record holds, a bit for each.
    static unsigned Mask(const unsigned char *record)
    {
        return unsigned(record[2]) | unsigned(record[3]) << 8;
    }
    unsigned char *Record(quint64 at) const
    {
        return static_cast<unsigned char *>(FBlocks[size_t(at >> 32)].Data()) + (at & 0xFFFFFFFF);
    }
    static unsigned char *PutNumber(unsigned char *out, quint64 number)
    {
        while (number >= 0x80) {
            *out++ = static_cast<unsigned char>(number | 0x80);
            number >>= 7;
        }
        *out++ = static_cast<unsigned char>(number);
        return out;
    }
    static quint64 GetNumber(const unsigned char *&in)
    {
        quint64 number = 0;
        for (int shift = 0;; shift += 7) {
            const unsigned char byte = *in++;
            number |= quint64(byte & 0x7F) << shift;
            if (!(byte & 0x80))
                return number;
        }
    }

    std::vector<TLargeBlock> FBlocks;
    size_t FUsed = 0;
    std::vector<QString> FStrings;  // the long texts
    std::vector<QByteArray> FIcons; // the icons shown, shared with the source's
};

// A folder or bookmark of the shaped tree.
struct TNode
{
    quint64 At;          // its step in the store
    quint32 Next = None; // the next of its folder's entries
    quint32 A = None;    // a folder's first entry; a bookmark's index in the twins' sources, if any
    quint32 B = None;    // a folder's index among the folders
    quint16 Source;      // the source it came from
    bool Folder;
    bool Passed = true; // a bookmark the filter lets through
};

// What a folder has beyond its node.
struct TFolderInfo
{
    quint32 Node;
    quint32 Parent; // None: a base
    quint32 Last = None;
    quint32 Seen = 0;   // bookmarks in it and below, twins left out among them
    quint32 Passed = 0; // of them, those on the page
};

QStringList SplitTags(QStringView tags)
{
    QStringList result;
    for (QStringView tag : tags.split(u',')) {
        tag = tag.trimmed();
        if (!tag.isEmpty() && !result.contains(tag))
            result.append(tag.toString());
    }
    return result;
}

// The host of a URL, in lower case: what comes after "//" up to the path.
QString HostOf(QStringView url)
{
    const qsizetype start = url.indexOf(u"//");
    if (start < 0)
        return url.toString().toLower();
    qsizetype end = start + 2;
    while (end < url.size() && url[end] != u'/' && url[end] != u'?' && url[end] != u'#')
        ++end;
    return url.sliced(start + 2, end - start - 2).toString().toLower();
}

class TTreeSource : public TStepSource
{
public:
    TTreeSource(std::unique_ptr<TStepSource> source, const TTreeShape &shape,
                std::shared_ptr<TShapeCounts> counts)
        : FSource(std::move(source)), FShape(shape), FCounts(std::move(counts))
    {
    }
    void Open() override { FSource->Open(); }
    void Run(TStepSink &sink) override;

private:
    class TCollector;
    void Collect(const TStepView &step);
    void AddFolder(const TStepView &step);
    void AddBookmark(const TStepView &step);
    quint32 NewNode(const TStepView &step, quint32 folder, bool isFolder);
    void Report(const TStepView &step);
    quint16 SourceIndex() const { return quint16(std::min<size_t>(FSourceTitles.size() - 1, 0xFFFF)); }
    bool IsTwin(const TStepView &step);
    void TakeTwin(quint32 kept, const TStepView &twin);
    void GrowUrls();
    std::vector<quint32> Children(quint32 folder) const;
    void Order(std::vector<quint32> &children) const;
    void Filter();
    TStepView BookmarkView(quint32 index, TStepTexts<QString> &texts, QString &sources, QString &tags) const;
    void Give(quint32 node, TStepSink &sink) const;
    void GiveTree(quint32 root, TStepSink &sink) const;

    std::unique_ptr<TStepSource> FSource;
    TTreeShape FShape;
    std::shared_ptr<TShapeCounts> FCounts;
    TStepStore FSteps;
    std::vector<TNode> FNodes;
    std::vector<TFolderInfo> FFolderInfo;
    std::vector<quint32> FRoots;
    std::vector<quint32> FOpen;    // the folders open, as nodes
    std::vector<bool> FMergedOpen; // for each folder open: laid over one met before
    std::vector<quint64> FReports; // steps that carry only what is to be said
    std::vector<QString> FSourceTitles;
    QHash<std::pair<quint32, QString>, quint32> FFolders; // a merged folder's key below its parent
    // The bookmarks kept, by the hash of their normalised URL: open addressing, each slot the
    // hash's upper half and 1 + the node (0: empty).
    std::vector<quint64> FUrls;
    size_t FUrlCount = 0;
    int FUrlBits = 0;                               // the table has 2^FUrlBits slots
    QString FUrlBuffer, FKeptBuffer, FNormalBuffer; // reused for each bookmark
    std::vector<quint64> FTwinSources;              // a bookmark's sources, a bit each, of twins
    QHash<quint32, QList<quint16>> FManySources;    // those beyond the 64th
    QHash<quint32, QString> FTwinTags;              // tags twins added to a bookmark's
    QHash<quint32, qint64> FTwinAdded;              // a time added where the bookmark kept had none
    mutable TStepTexts<QString> FTexts;             // what a view made by the collector shows
};

class TTreeSource::TCollector : public TStepSink
{
public:
    TCollector(TTreeSource &tree, TStepSink &sink) : FTree(tree), FSink(sink) {}
    void Add(const TStepView &step) override
    {
        if ((++FSteps & 1023) == 0 && !FSink.KeepGoing())
            throw ERunStopped();
        FTree.Collect(step);
    }
    bool KeepGoing() override { return FSink.KeepGoing(); }
    bool StopAsked() const override { return FSink.StopAsked(); }

private:
    TTreeSource &FTree;
    TStepSink &FSink;
    qint64 FSteps = 0;
};

quint32 TTreeSource::NewNode(const TStepView &step, quint32 folder, bool isFolder)
{
    const auto index = quint32(FNodes.size());
    FNodes.push_back({.At = FSteps.Keep(step), .Source = SourceIndex(), .Folder = isFolder});
    if (isFolder) {
        FNodes.back().B = quint32(FFolderInfo.size());
        FFolderInfo.push_back({.Node = index, .Parent = folder});
    }
    if (folder != None) {
        TFolderInfo &above = FFolderInfo[FNodes[folder].B];
        if (above.Last == None)
            FNodes[folder].A = index;
        else
            FNodes[above.Last].Next = index;
        above.Last = index;
    }
    return index;
}

void TTreeSource::Report(const TStepView &step)
{
    if (step.Text(TStepText::Problem).isEmpty() && step.Text(TStepText::Notice).isEmpty())
        return;
    TStepView report{.Kind = TWalkStep::Report};
    report.Texts[size_t(TStepText::Problem)] = step.Text(TStepText::Problem);
    report.Texts[size_t(TStepText::Notice)] = step.Text(TStepText::Notice);
    FReports.push_back(FSteps.Keep(report));
}

void TTreeSource::Collect(const TStepView &step)
{
    switch (step.Kind) {
    case TWalkStep::FolderBegin:
        AddFolder(step);
        break;
    case TWalkStep::FolderEnd:
        // A folder's end is given again when the folder is; what it has to say is said.
        Report(step);
        if (!FOpen.empty()) {
            FOpen.pop_back();
            FMergedOpen.pop_back();
        }
        break;
    case TWalkStep::Bookmark:
        AddBookmark(step);
        break;
    case TWalkStep::Report:
        Report(step);
        break;
    }
}

void TTreeSource::AddFolder(const TStepView &step)
{
    if (FOpen.empty()) {
        // A source's base.
        FSourceTitles.push_back(step.Text(TStepText::Title).toString());
        const bool merged = FShape.Merge && !FRoots.empty();
        if (merged)
            Report(step);
        else
            FRoots.push_back(NewNode(step, None, true));
        FOpen.push_back(merged ? FRoots.front() : FRoots.back());
        FMergedOpen.push_back(merged);
        return;
    }
    const quint32 parent = FOpen.back();
    if (!FShape.Merge) {
        FOpen.push_back(NewNode(step, parent, true));
        FMergedOpen.push_back(false);
        return;
    }
    // A browser's toolbar is one folder whatever each browser calls it; other folders are one
    // where their titles are, without regard to case.
    const QString key =
        step.Toolbar ? QStringLiteral("\1toolbar") : step.Text(TStepText::Title).toString().toCaseFolded();
    const auto found = FFolders.constFind({parent, key});
    if (found != FFolders.constEnd()) {
        Report(step);
        FOpen.push_back(*found);
        FMergedOpen.push_back(true);
        return;
    }
    const quint32 node = NewNode(step, parent, true);
    FFolders.insert({parent, key}, node);
    FOpen.push_back(node);
    FMergedOpen.push_back(false);
}

// A normalised URL's hash, its bits mixed, so that its lower half places it in the table and its
// upper half tells most others apart.
quint64 SlotHash(const QString &url)
{
    quint64 hash = qHash(url);
    hash ^= hash >> 33;
    hash *= 0xff51afd7ed558ccdull;
    hash ^= hash >> 33;
    hash *= 0xc4ceb9fe1a85ec53ull;
    hash ^= hash >> 33;
    return hash;
}

void TTreeSource::GrowUrls()
{
    // A slot's place comes from the hash's upper bits, which the slot keeps: growing needs no URL.
    std::vector<quint64> old = std::move(FUrls);
    FUrlBits = std::max(10, FUrlBits + 1);
    FUrls.assign(size_t(1) << FUrlBits, 0);
    const size_t mask = FUrls.size() - 1;
    for (const quint64 slot : old) {
        if (slot == 0)
            continue;
        for (size_t i = size_t(slot >> (64 - FUrlBits));; i = (i + 1) & mask)
            if (FUrls[i] == 0) {
                FUrls[i] = slot;
                break;
            }
    }
}

bool TTreeSource::IsTwin(const TStepView &step)
{
    if (!step.HasUrl || step.Text(TStepText::Url).isEmpty())
        return false;
    if ((FUrlCount + 1) * 4 > FUrls.size() * 3)
        GrowUrls();
    QString &url = FUrlBuffer;
    NormaliseUrl(step.Text(TStepText::Url), url);
    const quint64 hash = SlotHash(url);
    const quint64 upper = (hash >> 32) << 32;
    const size_t mask = FUrls.size() - 1;
    QString &keptUrl = FKeptBuffer;
    for (size_t i = size_t(hash >> (64 - FUrlBits));; i = (i + 1) & mask) {
        const quint64 slot = FUrls[i];
        if (slot == 0) {
            FUrls[i] = upper | (quint64(FNodes.size()) + 1); // the node about to be made
            ++FUrlCount;
            return false;
        }
        if ((slot & 0xFFFFFFFF00000000) != upper)
            continue;
        const auto kept = quint32(slot & 0xFFFFFFFF) - 1;
        FSteps.Text(FNodes[kept].At, TStepText::Url, keptUrl);
        NormaliseUrl(keptUrl, FNormalBuffer);
        if (FNormalBuffer != url)
            continue;
        TakeTwin(kept, step);
        return true;
    }
}

void TTreeSource::TakeTwin(quint32 kept, const TStepView &twin)
{
    TNode &node = FNodes[kept];
    // The sources that held it.
    if (node.A == None) {
        node.A = quint32(FTwinSources.size());
        FTwinSources.push_back(node.Source < 64 ? 1ull << node.Source : 0);
        if (node.Source >= 64)
            FManySources[kept].append(node.Source);
    }
    const quint16 source = SourceIndex();
    if (source < 64)
        FTwinSources[node.A] |= 1ull << source;
    else if (!FManySources[kept].contains(source))
        FManySources[kept].append(source);
    // The earliest time added.
    if (twin.Added != NoTime && !FSteps.SetEarlierAdded(node.At, twin.Added)) {
        const auto added = FTwinAdded.find(kept);
        if (added == FTwinAdded.end())
            FTwinAdded.insert(kept, twin.Added);
        else
            *added = std::min(*added, twin.Added);
    }
    // The union of the tags.
    const QStringView twinTags = twin.Text(TStepText::Tags);
    if (twinTags.trimmed().isEmpty())
        return;
    const auto grown = FTwinTags.constFind(kept);
    if (grown == FTwinTags.constEnd()) {
        FSteps.Text(node.At, TStepText::Tags, FKeptBuffer);
        if (FKeptBuffer == twinTags)
            return; // the same tags, as most twins have
    }
    QStringList tags =
        SplitTags(grown != FTwinTags.constEnd() ? QStringView(*grown) : QStringView(FKeptBuffer));
    const qsizetype before = tags.size();
    for (const QString &tag : SplitTags(twinTags))
        if (!tags.contains(tag))
            tags.append(tag);
    if (tags.size() > before)
        FTwinTags.insert(kept, tags.join(u','));
}

void TTreeSource::AddBookmark(const TStepView &step)
{
    if (FOpen.empty())
        return;
    const quint32 parent = FOpen.back();
    ++FFolderInfo[FNodes[parent].B].Seen;
    if (FShape.Merge && IsTwin(step)) {
        ++FCounts->Twins;
        Report(step);
        return;
    }
    NewNode(step, parent, false);
}

void TTreeSource::Filter()
{
    // Each bookmark kept, as it goes on the page (its twins' times and tags with it), with the path
    // of its folder; depth first without recursion: a file may nest folders thousands deep.
    struct TFrame
    {
        quint32 Child;
        qsizetype PathEnd;
    };
    TStepTexts<QString> texts;
    for (const quint32 root : FRoots) {
        QString path;
        std::vector<TFrame> open{{FNodes[root].A, 0}};
        while (!open.empty()) {
            TFrame &frame = open.back();
            if (frame.Child == None) {
                path.truncate(open.back().PathEnd);
                open.pop_back();
                continue;
            }
            const quint32 index = frame.Child;
            TNode &node = FNodes[index];
            frame.Child = node.Next;
            if (node.Folder) {
                open.push_back({node.A, path.size()});
                if (open.size() > 2)
                    path += u'/';
                path += FSteps.View(node.At, texts).Text(TStepText::Title);
                continue;
            }
            QString sources;
            QString tags;
            node.Passed = FShape.Filter->Accepts(BookmarkView(index, texts, sources, tags), path);
        }
    }
}

std::vector<quint32> TTreeSource::Children(quint32 folder) const
{
    std::vector<quint32> children;
    for (quint32 child = FNodes[folder].A; child != None; child = FNodes[child].Next) {
        const TNode &node = FNodes[child];
        // A bookmark the filter leaves out goes, and a folder the filter or the merge left without
        // a bookmark; one that had none stays.
        if (!node.Folder && !node.Passed)
            continue;
        if (node.Folder && FFolderInfo[node.B].Seen > 0 && FFolderInfo[node.B].Passed == 0)
            continue;
        children.push_back(child);
    }
    Order(children);
    return children;
}

void TTreeSource::Order(std::vector<quint32> &children) const
{
    if (FShape.Order == TPageOrder::Kept || children.size() < 2)
        return;
    struct TKey
    {
        quint32 Node;
        bool Folder;
        qint64 Added;
        QString Host;
        QString Text; // title, or URL
    };
    std::vector<TKey> keys;
    keys.reserve(children.size());
    TStepTexts<QString> texts;
    for (const quint32 child : children) {
        const TNode &node = FNodes[child];
        const TStepView step = FSteps.View(node.At, texts);
        TKey key{.Node = child, .Folder = node.Folder, .Added = step.Added, .Host = {}, .Text = {}};
        if (FShape.Order == TPageOrder::Url && !node.Folder) {
            key.Host = HostOf(step.Text(TStepText::Url));
            key.Text = step.Text(TStepText::Url).toString();
        } else {
            key.Text = step.Text(TStepText::Title).toString();
        }
        if (const auto added = FTwinAdded.constFind(child); added != FTwinAdded.constEnd())
            key.Added = *added;
        keys.push_back(std::move(key));
    }
    static const TLocaleCollator collator;
    const auto less = [this](const TKey &a, const TKey &b) {
        if (a.Folder != b.Folder)
            return a.Folder == FShape.FoldersFirst;
        switch (FShape.Order) {
        case TPageOrder::Added:
            // Newest first; what has no time last (NoTime is the least).
            return a.Added > b.Added;
        case TPageOrder::Url:
            if (!a.Folder) {
                if (const int host = a.Host.compare(b.Host); host != 0)
                    return host < 0;
                return a.Text < b.Text;
            }
            break;
        case TPageOrder::Name:
        case TPageOrder::Kept:
            break;
        }
        return collator.Compare(a.Text, b.Text) < 0;
    };
    std::stable_sort(keys.begin(), keys.end(), less);
    for (size_t i = 0; i < keys.size(); ++i)
        children[i] = keys[i].Node;
}

TStepView TTreeSource::BookmarkView(quint32 index, TStepTexts<QString> &texts, QString &sources,
                                    QString &tags) const
{
    const TNode &node = FNodes[index];
    TStepView step = FSteps.View(node.At, texts);
    if (!FShape.Merge)
        return step;
    if (node.A == None) {
        sources = FSourceTitles[node.Source];
    } else {
        QStringList titles;
        const quint64 bits = FTwinSources[node.A];
        for (size_t source = 0; source < std::min<size_t>(64, FSourceTitles.size()); ++source)
            if (bits & (1ull << source))
                titles.append(FSourceTitles[source]);
        for (const quint16 source : FManySources.value(index))
            titles.append(FSourceTitles[source]);
        sources = titles.join(QStringLiteral(", "));
    }
    if (const auto grown = FTwinTags.constFind(index); grown != FTwinTags.constEnd()) {
        tags = *grown;
        step.Set(TStepText::Tags, tags);
    }
    if (const auto added = FTwinAdded.constFind(index); added != FTwinAdded.constEnd())
        step.Added = *added;
    step.Set(TStepText::Sources, sources);
    return step;
}

void TTreeSource::Give(quint32 index, TStepSink &sink) const
{
    if (FNodes[index].Folder) {
        sink.Add(FSteps.View(FNodes[index].At, FTexts));
        return;
    }
    QString sources;
    QString tags;
    sink.Add(BookmarkView(index, FTexts, sources, tags));
}

void TTreeSource::GiveTree(quint32 root, TStepSink &sink) const
{
    // Depth first without recursion: a file may nest folders thousands deep.
    struct TFrame
    {
        std::vector<quint32> Children;
        size_t Next = 0;
    };
    std::vector<TFrame> open;
    Give(root, sink);
    open.push_back({Children(root)});
    while (!open.empty()) {
        TFrame &frame = open.back();
        if (frame.Next == frame.Children.size()) {
            sink.Add(TStepView{.Kind = TWalkStep::FolderEnd});
            open.pop_back();
            continue;
        }
        const quint32 child = frame.Children[frame.Next++];
        Give(child, sink);
        if (FNodes[child].Folder)
            open.push_back({Children(child)});
    }
}

void TTreeSource::Run(TStepSink &sink)
{
    TCollector collector(*this, sink);
    FSource->Run(collector);
    if (FShape.Filter)
        Filter();
    // Each folder's counts of bookmarks, with those below it: a folder comes after the one that
    // holds it.
    for (size_t i = FFolderInfo.size(); i-- > 0;) {
        TFolderInfo &folder = FFolderInfo[i];
        for (quint32 child = FNodes[folder.Node].A; child != None; child = FNodes[child].Next)
            if (!FNodes[child].Folder && FNodes[child].Passed)
                ++folder.Passed;
        if (folder.Parent != None) {
            TFolderInfo &above = FFolderInfo[FNodes[folder.Parent].B];
            above.Seen += folder.Seen;
            above.Passed += folder.Passed;
        }
    }
    TStepTexts<QString> texts;
    for (const quint64 report : FReports)
        sink.Add(FSteps.View(report, texts));
    for (const quint32 root : FRoots)
        GiveTree(root, sink);
}

} // namespace

std::unique_ptr<TStepSource> ShapeSource(std::unique_ptr<TStepSource> source, const TTreeShape &shape,
                                         std::shared_ptr<TShapeCounts> counts)
{
    if (!counts)
        counts = std::make_shared<TShapeCounts>();
    return std::make_unique<TTreeSource>(std::move(source), shape, std::move(counts));
}

namespace {

// Appends text to result in lower case (ASCII letters; other characters as they are, as a URL's
// scheme and a host in its ASCII form have none).
void AppendLower(QString &result, QStringView text)
{
    for (const QChar c : text)
        result += c.unicode() >= u'A' && c.unicode() <= u'Z' ? QChar(c.unicode() + 32) : c;
}

bool IsDefaultPort(QStringView scheme, QStringView port)
{
    if (port.isEmpty())
        return true;
    if (scheme == u"http" || scheme == u"ws")
        return port == u"80";
    if (scheme == u"https" || scheme == u"wss")
        return port == u"443";
    return scheme == u"ftp" && port == u"21";
}

} // namespace

void NormaliseUrl(QStringView url, QString &result)
{
    result.clear();
    const qsizetype colon = url.indexOf(u':');
    const auto schemeChar = [](QChar c) {
        return (c.isLetterOrNumber() && c.unicode() < 128) || c == u'+' || c == u'-' || c == u'.';
    };
    if (colon <= 0 || !std::all_of(url.begin(), url.begin() + colon, schemeChar)) {
        result += url;
        return;
    }
    AppendLower(result, url.first(colon));
    result += u':';
    QStringView rest = url.sliced(colon + 1);
    if (!rest.startsWith(u"//")) {
        result += rest;
        return;
    }
    qsizetype end = 2;
    while (end < rest.size() && rest[end] != u'/' && rest[end] != u'?' && rest[end] != u'#')
        ++end;
    const QStringView authority = rest.sliced(2, end - 2);
    QStringView path = rest.sliced(end);
    // user info stays as it is; the host goes to lower case; a default port goes.
    const qsizetype at = authority.lastIndexOf(u'@');
    QStringView hostPort = authority.sliced(at + 1);
    QStringView port;
    const qsizetype portColon = hostPort.lastIndexOf(u':');
    if (portColon >= 0 && hostPort.indexOf(u']', portColon) < 0) {
        port = hostPort.sliced(portColon + 1);
        hostPort = hostPort.first(portColon);
    }
    result += u"//";
    result += authority.first(at + 1);
    AppendLower(result, hostPort);
    if (portColon >= 0 && !IsDefaultPort(QStringView(result).first(colon), port)) {
        result += u':';
        result += port;
    }
    if (path == u"/" || path.startsWith(u"/?") || path.startsWith(u"/#"))
        path = path.sliced(1);
    result += path;
}

QString NormalisedUrl(QStringView url)
{
    QString result;
    NormaliseUrl(url, result);
    return result;
}
