#pragma once

#include <QDate>
#include <QString>
#include <QStringList>

#include "platform/linelist.h"
#include "platform/localdate.h"

// The five templates of a scheme, in the order the settings file stores them.
enum class TTemplate
{
    Header,
    Footer,
    FolderHeader,
    FolderFooter,
    UrlData
};

// The window's state: its six state fields, and the window state that lives in the front end's
// controls (the templates, the folder label, the Generate/Stop caption, the encode check box, the
// scheme list and the current-scheme label), reached through the virtual functions below. The
// window implements them with its controls; TPlainWindow keeps them in plain members for
// pulmek-cli and the tests. A run asks for a template each time it expands one, and reads FEncode
// and FBaseDir at that moment, so a change made in the middle of a run applies from the next block
// on.
class TFormState
{
public:
    virtual ~TFormState() = default;

    // Window state held by the front end.
    virtual QStringList TemplateLines(TTemplate which) const = 0;
    // Clears the template and adds the lines.
    virtual void SetTemplateLines(TTemplate which, const QStringList &lines) = 0;
    virtual void SetFolderLabelText(const QString &text) = 0;
    virtual void SetStartCaption(const QString &caption) = 0;
    // Called after every directory entry of a run: the front end handles what is pending (window
    // events, a progress line), and any command may run from here, a Stop click included.
    virtual void ProcessPendingEvents() = 0;
    // The encode check box. Setting it to another state runs CheckBoxEncodeClick, as a click does.
    virtual bool EncodeChecked() const = 0;
    virtual void SetEncodeChecked(bool checked) = 0;
    // The check box "Unix line breaks (LF)": a run's page lines end in LF alone when it is checked
    // as the run starts, in CR LF otherwise.
    virtual bool UnixLineBreaksChecked() const = 0;
    virtual void SetUnixLineBreaksChecked(bool checked) = 0;
    // The scheme list, kept sorted alphabetically without regard to case.
    virtual void ClearSchemeList() = 0;
    virtual void AddScheme(const QString &name) = 0;
    virtual qsizetype SchemeCount() const = 0;
    virtual QString SchemeText(qsizetype index) const = 0;
    virtual void DeleteScheme(qsizetype index) = 0;
    virtual bool SchemeSelected(qsizetype index) const = 0;
    virtual void SetSchemeSelected(qsizetype index, bool selected) = 0;
    // Single selection normally; the program marks entries only with multiple selection on.
    virtual void SetSchemeMultiSelect(bool multiple) = 0;
    virtual void SetCurrentSchemeLabel(const QString &text) = 0;
    // The modal text-input dialog: the entered text, or the initial text when cancelled.
    virtual QString InputQuery(const QString &caption, const QString &prompt, const QString &initial) = 0;

    // The encode check box changed state: FEncode follows it.
    void CheckBoxEncodeClick() { FEncode = EncodeChecked(); }

    // What the folder label shows while no run goes: the base, and how many sources follow it.
    QString BaseLabelText() const
    {
        return FMoreBases.isEmpty() ? FBaseDir
                                    : FBaseDir + QStringLiteral(" + %1 more").arg(FMoreBases.size());
    }

    // Today's local date; taken anew for each bookmark.
    virtual QDate LocalDate() const { return FDateClock.Today(); }

protected:
    bool FStopped = true;   // true while no run goes and once a stop is asked for
    QString FBaseDir;       // the folder whose tree a run walks (or a bookmarks file)
    QStringList FMoreBases; // further sources whose trees follow the first one's on the page
    TLineList FOutput;      // the page: of the last run, or as far as the running one got
    QStringList FBuffer;    // one template's copy while its placeholders are replaced
    bool FEncode = false;   // whether EncodeText escapes; follows the encode check box
    QString FCurrentScheme; // the name under which the settings are saved

private:
    mutable TLocalDateClock FDateClock;
};
