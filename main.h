#pragma once

#include <QByteArrayView>
#include <QElapsedTimer>
#include <QWidget>
#include <array>
#include <functional>
#include <memory>

#include "generation/backgroundrun.h"
#include "generation/generator.h"
#include "platform/scheme.h"
#include "settings/schemesettings.h"

class QAction;
class QMenu;

class QCheckBox;
class QProgressBar;
class QComboBox;
class QLineEdit;
class QCloseEvent;
class QResizeEvent;
class QFileDialog;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;
class QTemporaryDir;
class TPreview;

// The program's one window. It shows a scheme in its controls (the five editors its templates, the
// check boxes its encode setting and line ends, the folder label its sources) and keeps the scheme
// in step with them; the list box holds the scheme list, a label the current scheme's name. It owns
// the scheme, the run that makes a page of it and the settings file's commands. Every handler runs
// on the window's thread; a run goes on a thread of its own, so the window stays live and any
// handler can run in the middle of a run: what it changes of the scheme is handed to the run, and
// applies from its next block.
class TFormMain : public QWidget, public TSchemeListView
{
    Q_OBJECT

public:
    // Creates the controls and runs FormCreate. settingsFile, when given, is used in place of the
    // settings file beside the program; examplesFile holds the example schemes offered while there
    // is no settings file yet (FindExamplesFile() for the program).
    explicit TFormMain(const QString &settingsFile = QString(), const QString &examplesFile = QString());
    ~TFormMain() override;

    void FormCreate();
    void FormDestroy();

    // Handlers, named after control and event.
    // Starts a run when none goes, asks the running one to stop otherwise; a click while a stopped
    // run is still ending is ignored, so that one page never mixes two runs.
    void ButtonStartClick();
    void CheckBoxEncodeClick();
    // The filter as typed into the scheme, and what is wrong with it under its field.
    void EditFilterChange();
    // Asks for a name and adds a scheme of it, which becomes the current one, its entry marked.
    void ButtonAddSchemeClick();
    // The user selected another entry: the current scheme is saved, the selected one loaded.
    void ListBoxSchemesClick();
    // Deletes the current scheme's settings and the selected entry.
    void ButtonDeleteSchemeClick();
    void ButtonSaveSchemeClick() { FSchemeSettings.SaveScheme(); }
    void ButtonSaveAsClick();
    void ButtonExitClick();
    void ButtonSearchFolderClick();
    // Shows the page on the Preview page: of the last run, or of the running one as far as it got;
    // after a template, the encoding or the line ends changed, made again from the last run's
    // steps (when they were kept), without reading its sources again.
    void RefreshPreview();
    // Opens the page in the desktop's browser, from a temporary file.
    void ButtonOpenPreviewClick();

    // The settings file's operations on the window's scheme and scheme list.
    void LoadScheme() { FSchemeSettings.LoadScheme(); }
    void SaveScheme() { FSchemeSettings.SaveScheme(); }
    void DeleteSchemeSettings() { FSchemeSettings.DeleteSchemeSettings(); }
    QString SettingsFileName() const { return FSchemeSettings.SettingsFileName(); }

    // The scheme as the window shows it, the page of the last run (or of the running one, as far
    // as it got), and the run's state.
    const TScheme &Scheme() const { return FScheme; }
    const TLineList &Output() const { return FOutput; }
    const TPageGenerator &Generator() const { return FRun.Generator(); }
    // The run on its own thread.
    TBackgroundRun &Run() { return FRun; }
    // From a click on Generate until the run has ended and the window heard so.
    bool Running() const { return FRunState != TRunState::Idle; }
    const QString &CurrentScheme() const { return FCurrentScheme; }

    // A template's lines as its editor shows them; set, they replace the editor's text.
    QStringList TemplateLines(TTemplate which) const { return FScheme.Template(which); }
    void SetTemplateLines(TTemplate which, const QStringList &lines);

    // What the scheme commands tell: the list box shows the scheme list, the label the current
    // scheme's name, the controls a scheme loaded.
    void SchemeListChanged() override;
    void CurrentSchemeNamed(const QString &name) override;
    void SchemeLoaded() override;
    // The modal text-input dialog: the entered text, or the initial text when cancelled.
    QString InputQuery(const QString &caption, const QString &prompt, const QString &initial);

    // The components, in this order.
    QLabel *LabelDir;
    QPushButton *ButtonStart;
    QPushButton *ButtonExit;
    QPushButton *ButtonSaveAs;
    QFileDialog *SaveDialog = nullptr; // made when first shown
    QPushButton *ButtonSearchFolder;
    QTabWidget *PageControl;
    QWidget *TabSheet1;
    QWidget *TabSheet2;
    QPlainTextEdit *MemoHeader;
    QPlainTextEdit *MemoFooter;
    QWidget *TabSheet3;
    QWidget *TabSheet4;
    QPlainTextEdit *MemoFolderHeader;
    QPlainTextEdit *MemoFolderFooter;
    QWidget *Memo;
    QPlainTextEdit *MemoUrlData;
    QLabel *Label2;
    QLabel *Label1;
    QWidget *TabSheet5;
    QCheckBox *CheckBoxEncode;
    QCheckBox *CheckBoxUnixLineBreaks;
    QCheckBox *CheckBoxByteOrderMark; // the page begins with UTF-8's byte-order mark
    QListWidget *ListBoxSchemes;
    QPushButton *ButtonAddScheme;
    QPushButton *ButtonDeleteScheme;
    QPushButton *ButtonSaveScheme;
    QLabel *LabelCurrentScheme;
    // Below the check boxes, right of the list: how the sources' tree is shaped.
    QCheckBox *CheckBoxMerge;
    QLabel *LabelOrder;
    QComboBox *ComboBoxOrder;
    QCheckBox *CheckBoxFoldersFirst;
    QLabel *LabelFilter;
    QLineEdit *EditFilter;
    QLabel *LabelFilterError; // what is wrong with the filter as typed
    // Left of the list: whether links are checked, and what becomes of dead ones.
    QCheckBox *CheckBoxCheckLinks;
    QLabel *LabelDeadLinks;
    QComboBox *ComboBoxDeadLinks;
    // Left of the buttons below, while links are checked: how far the check has got.
    QProgressBar *ProgressBarLinks;
    QLabel *Label3;
    // Above the header's and the footer's editors: the placeholders they know.
    QLabel *Label4;
    QLabel *Label5;
    // The Preview page, after Url Data.
    QWidget *TabSheet6;
    TPreview *BrowserPreview;
    QPushButton *ButtonOpenPreview;
    QLabel *LabelPreview; // says when the preview cannot show the templates as they are now
    // Below each editor: what is wrong with its template as typed, or a name that is almost a field.
    std::array<QLabel *, 5> LabelTemplateStatus{};

    // The window's default size, which is also its least.
    static constexpr int DefaultWidth = 692;
    static constexpr int DefaultHeight = 445;

protected:
    void closeEvent(QCloseEvent *event) override;
    // Ctrl+Tab and Ctrl+Shift+Tab move the focus out of a template's editor, where Tab types a tab.
    bool eventFilter(QObject *watched, QEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

    TScheme FScheme;
    TBackgroundRun FRun;
    TSchemeSettings FSchemeSettings{FScheme, *this};
    // The state fields, as the scheme, the run and the settings file hold them.
    QString &FBaseDir = FScheme.BaseDir;
    TLineList &FOutput = FRun.Generator().Output();
    QStringList &FBuffer = FRun.Generator().Buffer();
    bool &FEncode = FScheme.Encode;
    QString &FCurrentScheme = FSchemeSettings.CurrentScheme();

private:
    void CreateControls();
    void CreateTopControls();
    void CreatePages();
    void CreateEditors();
    void CreateCommonSettings();
    void CreateShapeControls();
    void CreateLinkControls();
    // The progress bar, while the run's links are checked.
    void ShowLinkProgress();
    void ConnectHandlers();
    // Gives every control a name and description for screen readers.
    void DescribeControls();
    // Places the controls for the window's size: what holds text grows with it, the buttons keep
    // their places relative to the edges they sit near.
    void LayOut();
    // The folder label: the text given, elided in the middle when it does not fit (whole in the
    // tooltip, with every source).
    void ShowLabelDir(const QString &text);
    // The run has ended, or could not be made.
    void RunFinished();
    void RunFailed(const QString &message);
    // What the run ended with: the window is idle again, and closes where it was asked to.
    void RunEnded();
    // The scheme changed in a control: the preview is stale, and a run goes on with the change.
    void SchemeEdited();
    // The label above a template's editor, width pixels wide.
    void ShowTemplateLabel(TTemplate which, int width);
    // What the label below a template's editor says of it as it is now; cut to the label's width.
    void ShowTemplateStatus(TTemplate which);
    void CutTemplateStatus(TTemplate which);
    // What the last run made, in the folder label, until the sources or the scheme change.
    void ShowRunSummary(double seconds);
    // The window's size and place as the settings file keeps them, and back.
    void RestoreGeometry();
    void KeepGeometry();
    QPlainTextEdit *Editor(TTemplate which) const;
    // The label above a template's editor.
    QLabel *TemplateLabel(TTemplate which) const;
    // "Insert placeholder": every placeholder and field of the template, put in at the cursor.
    void AddInsertPlaceholderMenu(QMenu &menu, TTemplate which);
    // The source menu's choices: a folder, a bookmarks file, the browsers' stores found here.
    void AddSourceChoices(QMenu &menu) const;
    QAction *ExecSourceMenu(QMenu &menu);
    // The path a choice names, asked for in a picker where it is one (empty: cancelled, or none).
    QString ChosenSource(const QAction *chosen);

    std::unique_ptr<QTemporaryDir> FPreviewDir; // where Open in browser writes the page
    QString FLastSaveName;                      // the last confirmed Save as file name
    int FLastSaveFilter = 0;                    // and file-type choice
    bool FCloseWhenIdle = false;
    enum class TRunState
    {
        Idle,
        Running,
        Stopping,
    } FRunState = TRunState::Idle;
    QElapsedTimer FRunClock;
    int FProgramSelects = 0; // nonzero while the program itself changes the list's selection
    QString FLabelText;      // the folder label's whole text
    // Whether the scheme changed since the page was made, and the page the preview shows.
    bool FPageStale = false;
    QByteArray FPreviewShown; // its digest
    bool FPreviewMade = false;
    bool FPreviewCut = false; // texts of it are shown cut
    // What the labels below the editors say, whole.
    std::array<QString, 5> FTemplateStatus;
};

// Runs a handler; what it throws ends it and is shown in the error box.
void RunHandler(const std::function<void()> &handler);
// The error box: modal, captioned with the application title, a stop icon, the message with a
// full stop added when it is not empty and its last character sorts after ".".
void ShowErrorBox(const QString &message);
// The folder picker, captioned "Browse for Folder": opens at rootFolder and reaches every folder of
// the machine; a non-empty title labels it. When the user confirms a folder, path receives it;
// otherwise path keeps its value.
void BrowseForFolder(const QString &rootFolder, const QString &title, QString &path);
// ~/Favorites when it exists, otherwise the home folder.
QString FavoritesFolder();
// Where the picker opens: the base folder when it is one (a bookmarks file's folder when it is a
// file), otherwise FavoritesFolder().
QString PickerStartFolder(const QString &baseDir);
// The file picker for a bookmarks file; path receives the file confirmed, else keeps its value.
void BrowseForBookmarksFile(const QString &startFolder, QString &path);
// Whether a page (UTF-8) looks like HTML: it begins with a tag. The preview renders it then, and
// the browser is given it as an HTML file.
bool LooksLikeHtml(QByteArrayView page);
// A plain text editor's lines as typed (each ended by Enter), however the editor wraps them on
// screen; an empty last line, left by a line break at the very end, does not count.
QStringList TypedLines(const QPlainTextEdit *editor);
