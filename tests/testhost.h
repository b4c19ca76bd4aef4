#pragma once

#include <QDate>
#include <QStringList>
#include <functional>

#include "generation/generator.h"
#include "platform/scheme.h"

// A run as the tests drive it: a scheme held in memory, the run that makes a page of it on the
// test's thread, and a hook between its steps, where a test can stop, edit and toggle in the
// middle of a run. The date is fixed, 4 March 2026.
class TTestHost : public TRunHost
{
public:
    explicit TTestHost(const QString &urlData = QStringLiteral("$title0 = $url"))
    {
        SetTemplateLines(TTemplate::Header, {"H"});
        SetTemplateLines(TTemplate::Footer, {"F"});
        SetTemplateLines(TTemplate::FolderHeader, {"FH $title0"});
        SetTemplateLines(TTemplate::FolderFooter, {"FF $title0"});
        SetTemplateLines(TTemplate::UrlData, {urlData});
        Generator.SetDate(QDate(2026, 3, 4));
    }
    TTestHost(const TTestHost &) = delete;
    TTestHost &operator=(const TTestHost &) = delete;

    TScheme Scheme;
    TPageGenerator Generator{Scheme, *this};

    // The scheme.
    void SetTemplateLines(TTemplate which, const QStringList &lines) { Scheme.Template(which) = lines; }
    const QStringList &TemplateLines(TTemplate which) const { return Scheme.Template(which); }
    void SetBaseDir(const QString &base) { Scheme.BaseDir = base; }
    const QString &BaseDir() const { return Scheme.BaseDir; }
    void SetMoreBases(const QStringList &bases) { Scheme.MoreBases = bases; }
    void SetEncode(bool encode) { Scheme.Encode = encode; }

    // The run.
    void Start() { Generator.Start(); }
    void Stop() { Generator.Stop(); }
    bool Running() const { return Generator.Running(); }
    bool Stopped() const { return Generator.Stopped(); }
    qint64 FolderCount() const { return Generator.FolderCount(); }
    qint64 BookmarkCount() const { return Generator.BookmarkCount(); }
    qint64 MissingUrlCount() const { return Generator.MissingUrlCount(); }
    qint64 ProblemCount() const { return Generator.ProblemCount(); }
    const QStringList &FirstProblems() const { return Generator.FirstProblems(); }
    QString PartsNotReadMessage() const { return Generator.PartsNotReadMessage(); }
    const QStringList &Notices() const { return Generator.Notices(); }
    // The page's lines, and the page as written.
    QStringList Lines() const { return Generator.Output().ToStringList(); }
    const TLineList &Output() const { return Generator.Output(); }

    void BetweenSteps() override
    {
        ++Events;
        if (OnEvents)
            OnEvents(*this);
    }
    void FolderEntered(const QString &path) override { Folders.append(path); }
    void PartNotRead(const QString &problem) override { Problems.append(problem); }

    QStringList Folders;  // every folder the run entered
    QStringList Problems; // the parts not read, as the run named them
    int Events = 0;       // how often the run handed over to the front end
    std::function<void(TTestHost &)> OnEvents;
};
