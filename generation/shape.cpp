#include "generation/shape.h"

#include <QHash>
#include <QList>
#include <QSet>
#include <algorithm>
#include <vector>

#include "generation/keptsteps.h"
#include "platform/collation.h"

namespace {

constexpr quint32 None = 0xFFFFFFFF;

// A folder or bookmark of the shaped tree: its step among the kept ones, its place in the tree.
struct TNode
{
    quint32 Step;
    quint32 Parent;
    quint32 End = None; // a folder's FolderEnd step
    quint32 First = None;
    quint32 Last = None;
    quint32 Next = None;
    quint32 Seen = 0;   // bookmarks in it and below, twins left out among them
    quint32 Passed = 0; // of them, those on the page; for a bookmark, whether it is
    quint16 Source;
    bool Folder;
};

// What a bookmark kept has of the twins left out for it.
struct TTwins
{
    qint64 Added;
    QStringList Tags;
    QList<quint16> Sources;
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
    quint32 NewNode(const TStepView &step, quint32 parent, bool folder);
    quint32 Keep(const TStepView &step);
    void Report(const TStepView &step);
    bool IsTwin(const TStepView &step);
    std::vector<quint32> Children(quint32 folder) const;
    void Order(std::vector<quint32> &children) const;
    void Filter();
    TStepView BookmarkView(quint32 index, QString &sources, QString &tags) const;
    void Give(quint32 node, TStepSink &sink) const;
    void GiveTree(quint32 root, TStepSink &sink) const;

    std::unique_ptr<TStepSource> FSource;
    TTreeShape FShape;
    std::shared_ptr<TShapeCounts> FCounts;
    TKeptSteps FSteps;
    TWalkStep FScratch;
    std::vector<TNode> FNodes;
    std::vector<quint32> FRoots;
    std::vector<quint32> FOpen;    // the folders open, as nodes
    std::vector<quint32> FReports; // steps that carry only what is to be said
    std::vector<QString> FSourceTitles;
    QHash<std::pair<quint32, QString>, quint32> FFolders; // a folder's key below its parent
    QMultiHash<size_t, quint32> FUrls;                    // the bookmarks kept by their URL's hash
    QHash<quint32, TTwins> FTwins;
    std::vector<bool> FMergedOpen; // for each folder open: laid over one met before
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

quint32 TTreeSource::Keep(const TStepView &step)
{
    StepFromView(step, FScratch);
    FSteps.Keep(FScratch);
    return quint32(FSteps.Count() - 1);
}

quint32 TTreeSource::NewNode(const TStepView &step, quint32 parent, bool folder)
{
    const quint32 index = quint32(FNodes.size());
    FNodes.push_back({.Step = Keep(step),
                      .Parent = parent,
                      .Passed = folder ? 0u : 1u,
                      .Source = quint16(std::min<size_t>(FSourceTitles.size() - 1, 0xFFFF)),
                      .Folder = folder});
    if (parent != None) {
        TNode &above = FNodes[parent];
        if (above.Last == None)
            above.First = index;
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
    FReports.push_back(Keep(report));
}

void TTreeSource::Collect(const TStepView &step)
{
    switch (step.Kind) {
    case TWalkStep::FolderBegin:
        AddFolder(step);
        break;
    case TWalkStep::FolderEnd:
        if (FOpen.empty())
            break;
        if (FMergedOpen.back()) {
            Report(step);
        } else {
            FNodes[FOpen.back()].End = Keep(step);
        }
        FOpen.pop_back();
        FMergedOpen.pop_back();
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
        if (merged) {
            Report(step);
        } else {
            FRoots.push_back(NewNode(step, None, true));
        }
        FOpen.push_back(merged ? FRoots.front() : FRoots.back());
        FMergedOpen.push_back(merged);
        return;
    }
    const quint32 parent = FOpen.back();
    if (FShape.Merge) {
        // A browser's toolbar is one folder whatever each browser calls it; other folders are one
        // where their titles are, without regard to case.
        const QString key = step.Toolbar ? QStringLiteral("\1toolbar")
                                         : step.Text(TStepText::Title).toString().toCaseFolded();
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
    } else {
        FOpen.push_back(NewNode(step, parent, true));
    }
    FMergedOpen.push_back(false);
}

bool TTreeSource::IsTwin(const TStepView &step)
{
    if (!step.HasUrl || step.Text(TStepText::Url).isEmpty())
        return false;
    const QString url = NormalisedUrl(step.Text(TStepText::Url));
    const size_t hash = qHash(url);
    for (auto it = FUrls.constFind(hash); it != FUrls.constEnd() && it.key() == hash; ++it) {
        const quint32 kept = *it;
        const TStepView keptStep = FSteps.View(FNodes[kept].Step);
        if (NormalisedUrl(keptStep.Text(TStepText::Url)) != url)
            continue;
        auto twins = FTwins.find(kept);
        if (twins == FTwins.end())
            twins = FTwins.insert(
                kept, {keptStep.Added, SplitTags(keptStep.Text(TStepText::Tags)), {FNodes[kept].Source}});
        if (step.Added != NoTime && (twins->Added == NoTime || step.Added < twins->Added))
            twins->Added = step.Added;
        for (const QString &tag : SplitTags(step.Text(TStepText::Tags)))
            if (!twins->Tags.contains(tag))
                twins->Tags.append(tag);
        const auto source = quint16(std::min<size_t>(FSourceTitles.size() - 1, 0xFFFF));
        if (!twins->Sources.contains(source))
            twins->Sources.append(source);
        return true;
    }
    FUrls.insert(hash, quint32(FNodes.size()));
    return false;
}

void TTreeSource::AddBookmark(const TStepView &step)
{
    if (FOpen.empty())
        return;
    const quint32 parent = FOpen.back();
    ++FNodes[parent].Seen;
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
    for (const quint32 root : FRoots) {
        QString path;
        std::vector<TFrame> open{{FNodes[root].First, 0}};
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
                open.push_back({node.First, path.size()});
                if (open.size() > 2)
                    path += u'/';
                path += FSteps.View(node.Step).Text(TStepText::Title);
                continue;
            }
            QString sources;
            QString tags;
            node.Passed = FShape.Filter->Accepts(BookmarkView(index, sources, tags), path) ? 1 : 0;
        }
    }
}

std::vector<quint32> TTreeSource::Children(quint32 folder) const
{
    std::vector<quint32> children;
    for (quint32 child = FNodes[folder].First; child != None; child = FNodes[child].Next) {
        const TNode &node = FNodes[child];
        // A bookmark the filter leaves out goes, and a folder the filter or the merge left without
        // a bookmark; one that had none stays.
        if (node.Passed == 0 && (!node.Folder || node.Seen > 0))
            continue;
        children.push_back(child);
    }
    Order(children);
    return children;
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
    for (quint32 child : children) {
        const TNode &node = FNodes[child];
        const TStepView step = FSteps.View(node.Step);
        TKey key{.Node = child, .Folder = node.Folder, .Added = step.Added, .Host = {}, .Text = {}};
        if (FShape.Order == TPageOrder::Url && !node.Folder) {
            key.Host = HostOf(step.Text(TStepText::Url));
            key.Text = step.Text(TStepText::Url).toString();
        } else {
            key.Text = step.Text(TStepText::Title).toString();
        }
        if (FShape.Order == TPageOrder::Added && !node.Folder) {
            if (const auto twins = FTwins.constFind(child); twins != FTwins.constEnd())
                key.Added = twins->Added;
        }
        keys.push_back(std::move(key));
    }
    static const TLocaleCollator collator;
    const auto less = [this](const TKey &a, const TKey &b) {
        if (a.Folder != b.Folder)
            return a.Folder == FShape.FoldersFirst;
        switch (FShape.Order) {
        case TPageOrder::Added:
            // Newest first; what has no time last.
            if (a.Added != b.Added)
                return a.Added > b.Added;
            return false;
        case TPageOrder::Url:
            if (!a.Folder) {
                if (const int host = a.Host.compare(b.Host); host != 0)
                    return host < 0;
                return a.Text < b.Text;
            }
            return collator.Compare(a.Text, b.Text) < 0;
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

TStepView TTreeSource::BookmarkView(quint32 index, QString &sources, QString &tags) const
{
    const TNode &node = FNodes[index];
    TStepView step = FSteps.View(node.Step);
    if (!FShape.Merge)
        return step;
    if (const auto twins = FTwins.constFind(index); twins != FTwins.constEnd()) {
        QStringList titles;
        for (quint16 source : twins->Sources)
            titles.append(FSourceTitles[source]);
        sources = titles.join(QStringLiteral(", "));
        tags = twins->Tags.join(u',');
        step.Added = twins->Added;
        step.Set(TStepText::Tags, tags);
    } else {
        sources = FSourceTitles[node.Source];
    }
    step.Set(TStepText::Sources, sources);
    return step;
}

void TTreeSource::Give(quint32 index, TStepSink &sink) const
{
    if (FNodes[index].Folder) {
        sink.Add(FSteps.View(FNodes[index].Step));
        return;
    }
    QString sources;
    QString tags;
    sink.Add(BookmarkView(index, sources, tags));
}

void TTreeSource::GiveTree(quint32 root, TStepSink &sink) const
{
    // Depth first without recursion: a file may nest folders thousands deep.
    struct TFrame
    {
        quint32 Folder;
        std::vector<quint32> Children;
        size_t Next = 0;
    };
    std::vector<TFrame> open;
    Give(root, sink);
    open.push_back({root, Children(root)});
    while (!open.empty()) {
        TFrame &frame = open.back();
        if (frame.Next == frame.Children.size()) {
            const TNode &folder = FNodes[frame.Folder];
            if (folder.End != None)
                sink.Add(FSteps.View(folder.End));
            else
                sink.Add(TStepView{.Kind = TWalkStep::FolderEnd});
            open.pop_back();
            continue;
        }
        const quint32 child = frame.Children[frame.Next++];
        Give(child, sink);
        if (FNodes[child].Folder)
            open.push_back({child, Children(child)});
    }
}

void TTreeSource::Run(TStepSink &sink)
{
    TCollector collector(*this, sink);
    FSource->Run(collector);
    if (FShape.Filter)
        Filter();
    // Each folder's counts of bookmarks, with those below it: a node comes after the folder that
    // holds it.
    for (size_t i = FNodes.size(); i-- > 0;)
        if (const quint32 parent = FNodes[i].Parent; parent != None) {
            FNodes[parent].Seen += FNodes[i].Seen;
            FNodes[parent].Passed += FNodes[i].Passed;
        }
    for (quint32 report : FReports)
        sink.Add(FSteps.View(report));
    for (quint32 root : FRoots)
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

QString NormalisedUrl(QStringView url)
{
    const qsizetype colon = url.indexOf(u':');
    if (colon <= 0)
        return url.toString();
    for (QChar c : url.first(colon))
        if (!(c.isLetterOrNumber() && c.unicode() < 128) && c != u'+' && c != u'-' && c != u'.')
            return url.toString();
    QString result = url.first(colon).toString().toLower();
    result += u':';
    QStringView rest = url.sliced(colon + 1);
    if (!rest.startsWith(u"//")) {
        result += rest;
        return result;
    }
    qsizetype end = 2;
    while (end < rest.size() && rest[end] != u'/' && rest[end] != u'?' && rest[end] != u'#')
        ++end;
    QStringView authority = rest.sliced(2, end - 2);
    QStringView path = rest.sliced(end);
    // user info stays as it is; the host goes to lower case; a default port goes.
    const qsizetype at = authority.lastIndexOf(u'@');
    const QStringView user = at < 0 ? QStringView() : authority.first(at + 1);
    QStringView hostPort = authority.sliced(at + 1);
    QStringView port;
    const qsizetype portColon = hostPort.lastIndexOf(u':');
    if (portColon >= 0 && hostPort.indexOf(u']', portColon) < 0) {
        port = hostPort.sliced(portColon + 1);
        hostPort = hostPort.first(portColon);
    }
    static const QHash<QString, QString> defaultPorts = {
        {QStringLiteral("http"), QStringLiteral("80")}, {QStringLiteral("https"), QStringLiteral("443")},
        {QStringLiteral("ftp"), QStringLiteral("21")},  {QStringLiteral("ws"), QStringLiteral("80")},
        {QStringLiteral("wss"), QStringLiteral("443")},
    };
    result += u"//";
    result += user;
    result += hostPort.toString().toLower();
    if (!port.isNull() && (port.isEmpty() || defaultPorts.value(result.first(colon)) == port))
        port = {};
    if (!port.isNull()) {
        result += u':';
        result += port;
    }
    if (path == u"/" || path.startsWith(u"/?") || path.startsWith(u"/#"))
        path = path.sliced(1);
    result += path;
    return result;
}
