#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QObject>
#include <QSocketNotifier>
#include <QString>
#include <QTimer>
#include <functional>
#include <map>
#include <memory>
#include <unordered_map>

#include "sources/inputs.h"

// Keeps a page current: watches what a run's sources read (their inputs: the folders of a tree,
// a bookmarks file with its database's log and the browser's icon store, the name each base is
// found by) and calls regenerate once a change has been quiet for a second. Each folder is watched
// on its own with inotify, by its bytes; after a run only the folders that came or went are
// watched anew. An input that is missing is watched for in the nearest folder above it that is
// there. The page and its temporary files are never inputs. With more folders than the system
// lets a program watch, the inputs are looked at every few seconds instead, which is said once.
class TSourceWatch : public QObject
{
public:
    // page: the page's file; say: a message for standard error.
    TSourceWatch(const QString &page, std::function<void()> regenerate,
                 std::function<void(const QString &)> say);
    ~TSourceWatch() override;

    // Watches what a run read that began at began (nanoseconds since the epoch): what changed
    // since it began is made anew once quiet.
    void Watch(TSourceInputs::TFolders inputs, qint64 began);

    static constexpr int QuietMs = 1000;
    // The longest a change waits for its page while changes go on.
    static constexpr qint64 MaxWaitMs = 10000;
    static constexpr int PollMs = 3000;

    // Now, as file times count it: nanoseconds since the epoch.
    static qint64 Now();

private:
    // Whether anything of the inputs changed since the time given (a folder's entries, a file's
    // content or its identity, a name that came or went).
    bool ChangedSince(const TSourceInputs::TFolders &inputs, qint64 since) const;
    // Whether a name is the page's or one of its temporary files, in the page's folder.
    bool IsPage(const QByteArray &folder, const QByteArray &name) const;
    void Events();
    void Changed();
    void Poll();
    void StartPolling();
    // Watches a folder, or updates what of it counts; false when the system's limit is reached.
    bool Add(const QByteArray &folder, const TSourceInputs::TFolder &input);

    QByteArray FPageFolder;
    QByteArray FPageName;
    std::function<void()> FRegenerate;
    std::function<void(const QString &)> FSay;
    int FInotify = -1;
    std::unique_ptr<QSocketNotifier> FNotifier;
    QTimer FQuiet;
    QElapsedTimer FWaiting; // since the first change not yet on the page
    QTimer FPoll;
    bool FPolling = false;
    qint64 FLastPoll = 0;
    TSourceInputs::TFolders FInputs;  // as the last run read them
    TSourceInputs::TFolders FWatched; // as watched: missing folders stand as names in a folder above
    std::map<QByteArray, int> FWatches;
    std::unordered_map<int, QByteArray> FFolders; // by watch
};
