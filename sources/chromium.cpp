// The Bookmarks file of a Chromium-family profile: JSON whose "roots" hold the bookmark bar, the
// other bookmarks and the synced (mobile) ones, each a folder node; a folder node has "children",
// a url node a "url".

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "sources/bookmarkfile.h"

void ReadChromiumBookmarks(QByteArray bytes, TStepBuilder &steps)
{
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(bytes, &error);
    bytes = QByteArray(); // a large file's text is not kept beside its document
    if (error.error != QJsonParseError::NoError)
        throw TBookmarkFileError{QStringLiteral("%1 at byte %2").arg(error.errorString()).arg(error.offset)};
    const QJsonObject roots = document.object().value(QStringLiteral("roots")).toObject();
    if (roots.isEmpty())
        throw TBookmarkFileError{QStringLiteral("it has no \"roots\"")};
    // Chromium writes these three in this order; any others follow.
    QStringList order{QStringLiteral("bookmark_bar"), QStringLiteral("other"), QStringLiteral("synced")};
    for (const QString &key : roots.keys())
        if (!order.contains(key))
            order << key;
    // Depth first without recursion: per open folder, its children and the next one to take.
    struct TOpen
    {
        QJsonArray Children;
        qsizetype Next = 0;
    };
    std::vector<TOpen> open;
    const auto enter = [&](const QJsonObject &node) {
        const QString type = node.value(QStringLiteral("type")).toString();
        const QString name = node.value(QStringLiteral("name")).toString();
        if (type == u"url") {
            const QJsonValue url = node.value(QStringLiteral("url"));
            steps.AddBookmark(name, url.isString() ? url.toString() : QString());
        } else if (type == u"folder" || node.contains(QStringLiteral("children"))) {
            steps.BeginFolder(name);
            open.push_back({node.value(QStringLiteral("children")).toArray(), 0});
        }
    };
    for (const QString &key : order) {
        const QJsonValue root = roots.value(key);
        if (!root.isObject())
            continue;
        enter(root.toObject());
        while (!open.empty()) {
            TOpen &top = open.back();
            if (top.Next == top.Children.size()) {
                open.pop_back();
                steps.EndFolder();
                continue;
            }
            enter(top.Children.at(top.Next++).toObject());
        }
    }
}
