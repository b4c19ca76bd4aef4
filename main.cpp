#include "main.h"

#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QResizeEvent>
#include <QStandardPaths>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTextDocument>
#include <QUrl>
#include <algorithm>
#include <utility>

#include "folderpicker.h"
#include "generation/fields.h"
#include "generation/filter.h"
#include "generation/pagewriter.h"
#include "generation/placeholders.h"
#include "platform/collation.h"
#include "platform/error.h"
#include "platform/language.h"
#include "preview.h"
#include "sources/bookmarkfile.h"
#include "sources/stores.h"

namespace {

// The file name extension a scheme's pages are saved with: its file type, else htm.
QString PageSuffix(const TScheme &scheme)
{
    return scheme.FileType.isEmpty() ? QStringLiteral("htm") : scheme.FileType;
}

// The file-type choices of Save as: the scheme's own, then every file. The dialog shows each name
// without its last parenthesis, whose patterns it uses instead: "All files" must list every file,
// also those whose names have no dot, which a translation's pattern *.* would hide.
QStringList SaveFilters(const TScheme &scheme)
{
    const QString suffix = PageSuffix(scheme);
    QString type;
    if (suffix == u"htm")
        type = Pulmek::tr("HTML files (*.htm)");
    else {
        static const std::pair<const char *, const char *> kinds[] = {
            {"html", QT_TRANSLATE_NOOP("Pulmek", "HTML")},
            {"md", QT_TRANSLATE_NOOP("Pulmek", "Markdown")},
            {"csv", QT_TRANSLATE_NOOP("Pulmek", "CSV")},
            {"tsv", QT_TRANSLATE_NOOP("Pulmek", "Tab-separated")},
            {"json", QT_TRANSLATE_NOOP("Pulmek", "JSON")},
            {"xbel", QT_TRANSLATE_NOOP("Pulmek", "XBEL")},
            {"txt", QT_TRANSLATE_NOOP("Pulmek", "Text")}};
        QString kind = suffix.toUpper();
        for (const auto &[known, name] : kinds)
            if (suffix.compare(QLatin1String(known), Qt::CaseInsensitive) == 0)
                kind = Pulmek::tr(name);
        type = Pulmek::tr("%1 files (*.%2)").arg(kind, suffix);
    }
    return {type + QStringLiteral(" (*.%1)").arg(suffix),
            Pulmek::tr("All files (*)") + QStringLiteral(" (*)")};
}

// Text as a menu shows it: an "&" is no mnemonic.
QString MenuText(QString text)
{
    return text.replace(u'&', QLatin1String("&&"));
}

template <typename T> T *Make(QWidget *parent, const char *name, int left, int top, int width, int height)
{
    T *control = new T(parent);
    control->setObjectName(QLatin1String(name));
    if (width > 0)
        control->setGeometry(left, top, width, height);
    return control;
}

QLabel *MakeLabel(QWidget *parent, const char *name, int left, int top, const QString &text)
{
    QLabel *label = Make<QLabel>(parent, name, left, top, 0, 0);
    label->setTextFormat(Qt::PlainText);
    label->setText(text);
    label->move(left, top);
    label->adjustSize(); // labels size themselves to their text
    return label;
}

QPushButton *MakeButton(QWidget *parent, const char *name, int left, int top, int width,
                        const QString &caption)
{
    QPushButton *button = Make<QPushButton>(parent, name, left, top, width, 25);
    button->setText(caption);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

QPlainTextEdit *MakeEditor(QWidget *page, const char *name, const QString &text)
{
    QPlainTextEdit *editor = Make<QPlainTextEdit>(page, name, 8, 23, 641, 241);
    // Long lines are wrapped on screen only: each typed line stays one template line.
    editor->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    editor->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    editor->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    // Tab types a tab (a tab-separated template needs them); Ctrl+Tab moves on (TFormMain).
    editor->setTabChangesFocus(false);
    // Templates line up as they are typed: the system's fixed font, at the window's size.
    QFont font = FixedFont();
    font.setPixelSize(12);
    editor->setFont(font);
    editor->setPlainText(text);
    return editor;
}

// The scheme list. The user changes the selection only by choosing another entry: a click on the
// empty area, Ctrl+click or Ctrl+Space on the selected entry leave it selected, so that nothing
// runs as if the user had chosen "no scheme".
class TSchemeListBox : public QListWidget
{
public:
    using QListWidget::QListWidget;

protected:
    QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex &index,
                                                         const QEvent *event) const override
    {
        const QItemSelectionModel::SelectionFlags command = QListWidget::selectionCommand(index, event);
        if (selectionMode() != QAbstractItemView::SingleSelection)
            return command;
        if (!index.isValid())
            return QItemSelectionModel::NoUpdate;
        if ((command & (QItemSelectionModel::Deselect | QItemSelectionModel::Toggle)) &&
            selectionModel()->isSelected(index))
            return QItemSelectionModel::NoUpdate;
        return command;
    }
};

// What a template's label lists: every placeholder it knows.
QString PlaceholderCaption(TTemplate which)
{
    QString caption = Pulmek::tr("Variables: ") + PlaceholderNames(which).join(QStringLiteral(", "));
    const QStringList fields = FieldNames(which);
    if (!fields.isEmpty())
        caption += Pulmek::tr("; fields: %1").arg(fields.join(QStringLiteral(", ")));
    return caption;
}

// Every placeholder a template knows with what it stands for, one a line, and its fields.
QString PlaceholderTip(TTemplate which)
{
    QStringList lines;
    for (const TPlaceholderInfo &info : Placeholders)
        if (info.KnownIn & TemplateBit(which))
            lines.append(QString::fromLatin1(info.Name) + QStringLiteral(": ") + Pulmek::tr(info.Meaning));
    const QStringList fields = FieldNames(which);
    if (!fields.isEmpty())
        lines.append(Pulmek::tr("Fields: %1, each with filters if need be: ${title|md}; filters: %2")
                         .arg(fields.join(QStringLiteral(", ")), FilterNames().join(QStringLiteral(", "))));
    lines.append(Pulmek::tr("Right-click the editor (or press the menu key) to insert one."));
    return lines.join(u'\n');
}

} // namespace

void ShowErrorBox(const QString &message)
{
    QString text = message;
    if (!text.isEmpty() && text.back() > u'.')
        text += u'.';
    QMessageBox::critical(QApplication::activeWindow(), QStringLiteral("Pulmek"), text);
}

void RunHandler(const std::function<void()> &handler)
{
    try {
        handler();
    } catch (const EPulmekError &error) {
        ShowErrorBox(error.Message());
    } catch (const std::exception &error) {
        ShowErrorBox(QString::fromLocal8Bit(error.what()));
    }
}

QString FavoritesFolder()
{
    const QString favorites = QDir::home().filePath(QStringLiteral("Favorites"));
    return QFileInfo(favorites).isDir() ? favorites : QDir::homePath();
}

QString PickerStartFolder(const QString &baseDir)
{
    if (!baseDir.isEmpty() && QFileInfo(baseDir).isDir())
        return baseDir;
    if (!baseDir.isEmpty() && QFileInfo(baseDir).isFile())
        return QFileInfo(baseDir).absolutePath(); // a bookmarks file's folder
    return FavoritesFolder();
}

void BrowseForBookmarksFile(const QString &startFolder, QString &path)
{
    QFileDialog dialog(QApplication::activeWindow(), Pulmek::tr("Open a bookmarks file"), startFolder);
    dialog.setObjectName(QStringLiteral("BrowseForBookmarksFile"));
    dialog.setFileMode(QFileDialog::ExistingFile);
    QStringList patterns;
    for (const TBookmarkFileKindInfo &kind : BookmarkFileKinds())
        patterns.append(QString::fromLatin1(kind.Patterns));
    dialog.setNameFilters(
        {Pulmek::tr("Bookmarks files (%1)").arg(patterns.join(u' ')), Pulmek::tr("All files (*)")});
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        path = dialog.selectedFiles().first();
}

void BrowseForFolder(const QString &rootFolder, const QString &title, QString &path)
{
    // Qt's standard folder dialog: it opens at rootFolder and reaches every folder of the machine,
    // with navigation, a typed path and the desktop's places.
    QFileDialog dialog(QApplication::activeWindow(), Pulmek::tr("Browse for Folder"), rootFolder);
    dialog.setObjectName(QStringLiteral("BrowseForFolder"));
    dialog.setFileMode(QFileDialog::Directory);
    dialog.setOption(QFileDialog::ShowDirsOnly);
    if (!title.isEmpty())
        dialog.setLabelText(QFileDialog::LookIn, title);
    if (dialog.exec() == QDialog::Accepted && !dialog.selectedFiles().isEmpty())
        path = dialog.selectedFiles().first();
}

QStringList TypedLines(const QPlainTextEdit *editor)
{
    const QTextDocument *document = editor->document();
    QStringList lines;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next())
        lines.append(block.text());
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast(); // left by a line break at the very end
    return lines;
}

TFormMain::TFormMain(const QString &settingsFile, const QString &examplesFile)
{
    FSchemeSettings.SetSettingsFile(settingsFile);
    FSchemeSettings.SetExamplesFile(examplesFile);
    // The preview shows the last page again after a template changed.
    FRun.Generator().SetKeepSteps(true);
    connect(&FRun, &TBackgroundRun::FolderEntered, this, [this] {
        if (FRunState != TRunState::Idle)
            ShowLabelDir(FRun.CurrentFolder());
    });
    connect(&FRun, &TBackgroundRun::LinksChecking, this, [this] { ShowLinkProgress(); });
    connect(&FRun, &TBackgroundRun::Finished, this, [this] { RunFinished(); });
    connect(&FRun, &TBackgroundRun::Failed, this, [this](const QString &message) { RunFailed(message); });
    CreateControls();
    RunHandler([this] { FormCreate(); });
}

TFormMain::~TFormMain() = default;

void TFormMain::CreateControls()
{
    setObjectName(QStringLiteral("FormMain"));
    setWindowTitle(QStringLiteral("Pulmek"));
    // A window that can be resized and maximised from its default size, its least.
    setWindowFlags(Qt::Window);
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(12);
    setFont(font);
    move(199, 121);
    setMinimumSize(DefaultWidth, DefaultHeight);
    resize(DefaultWidth, DefaultHeight);
    CreateTopControls();
    CreatePages();
    CreateEditors();
    CreateCommonSettings();
    PageControl->setCurrentWidget(TabSheet5);
    // Keyboard focus order.
    setTabOrder(ButtonStart, ButtonExit);
    setTabOrder(ButtonExit, ButtonSaveAs);
    setTabOrder(ButtonSaveAs, ButtonSearchFolder);
    setTabOrder(ButtonSearchFolder, PageControl);
    setTabOrder(PageControl, CheckBoxEncode);
    setTabOrder(CheckBoxEncode, CheckBoxUnixLineBreaks);
    setTabOrder(CheckBoxUnixLineBreaks, ListBoxSchemes);
    setTabOrder(ListBoxSchemes, ButtonAddScheme);
    setTabOrder(ButtonAddScheme, ButtonDeleteScheme);
    setTabOrder(ButtonDeleteScheme, ButtonSaveScheme);
    // Then the byte-order mark, the controls of the tree's shape and those of the check of links.
    setTabOrder(ButtonSaveScheme, CheckBoxByteOrderMark);
    setTabOrder(CheckBoxByteOrderMark, CheckBoxMerge);
    setTabOrder(CheckBoxMerge, ComboBoxOrder);
    setTabOrder(ComboBoxOrder, CheckBoxFoldersFirst);
    setTabOrder(CheckBoxFoldersFirst, EditFilter);
    setTabOrder(EditFilter, CheckBoxCheckLinks);
    setTabOrder(CheckBoxCheckLinks, ComboBoxDeadLinks);
    ButtonStart->setFocus();
    DescribeControls();
    ConnectHandlers();
}

// The folder label and the buttons above and below the pages.
void TFormMain::CreateTopControls()
{
    LabelDir = Make<QLabel>(this, "LabelDir", 13, 40, 665, 15);
    LabelDir->setTextFormat(Qt::PlainText);
    LabelDir->setAlignment(Qt::AlignCenter);
    ButtonStart = MakeButton(this, "ButtonStart", 228, 408, 75, Pulmek::tr("&Generate"));
    ButtonExit = MakeButton(this, "ButtonExit", 388, 408, 75, Pulmek::tr("&Exit"));
    ButtonSaveAs = MakeButton(this, "ButtonSaveAs", 308, 408, 75, Pulmek::tr("&Save as"));
    ButtonSearchFolder = MakeButton(this, "ButtonSearchFolder", 185, 8, 321,
                                    Pulmek::tr("Select a Favorites (bookmarks) directory to read from"));
}

// The pages, the Preview's controls among them.
void TFormMain::CreatePages()
{
    PageControl = Make<QTabWidget>(this, "PageControl", 13, 67, 665, 313);
    TabSheet5 = Make<QWidget>(PageControl, "TabSheet5", 0, 0, 0, 0);
    TabSheet1 = Make<QWidget>(PageControl, "TabSheet1", 0, 0, 0, 0);
    TabSheet2 = Make<QWidget>(PageControl, "TabSheet2", 0, 0, 0, 0);
    TabSheet3 = Make<QWidget>(PageControl, "TabSheet3", 0, 0, 0, 0);
    TabSheet4 = Make<QWidget>(PageControl, "TabSheet4", 0, 0, 0, 0);
    Memo = Make<QWidget>(PageControl, "Memo", 0, 0, 0, 0);
    PageControl->addTab(TabSheet5, Pulmek::tr("Common Settings"));
    PageControl->addTab(TabSheet1, Pulmek::tr("Header"));
    PageControl->addTab(TabSheet2, Pulmek::tr("Footer"));
    PageControl->addTab(TabSheet3, Pulmek::tr("Folder Header"));
    PageControl->addTab(TabSheet4, Pulmek::tr("Folder Footer"));
    PageControl->addTab(Memo, Pulmek::tr("Url Data"));
    TabSheet6 = Make<QWidget>(PageControl, "TabSheet6", 0, 0, 0, 0);
    PageControl->addTab(TabSheet6, Pulmek::tr("Preview"));
    BrowserPreview = new TPreview(TabSheet6);
    BrowserPreview->setObjectName(QStringLiteral("BrowserPreview"));
    BrowserPreview->setGeometry(8, 8, 641, 241);
    ButtonOpenPreview =
        MakeButton(TabSheet6, "ButtonOpenPreview", 529, 255, 120, Pulmek::tr("Open in browser"));
    LabelPreview = MakeLabel(TabSheet6, "LabelPreview", 8, 260, QString());
}

// The five template editors, each with the label of the placeholders its template knows.
void TFormMain::CreateEditors()
{
    MemoHeader = MakeEditor(TabSheet1, "MemoHeader", QStringLiteral("MemoHeader"));
    MemoFooter = MakeEditor(TabSheet2, "MemoFooter", QStringLiteral("MemoFooter"));
    MemoFolderHeader =
        MakeEditor(TabSheet3, "MemoFolderHeader", QStringLiteral("  Folder Header <<<$title>>>"));
    MemoFolderFooter =
        MakeEditor(TabSheet4, "MemoFolderFooter", QStringLiteral("  Folder Footer <<<$title>>>"));
    MemoUrlData = MakeEditor(Memo, "MemoUrlData", QStringLiteral("      Url Data <<<$title>>> <<<$url>>>"));
    // Above each editor, every placeholder its template knows; what each stands for in the
    // label's tooltip, and the editor's context menu puts one in.
    Label2 = MakeLabel(Memo, "Label2", 16, 8, PlaceholderCaption(TTemplate::UrlData));
    Label1 = MakeLabel(TabSheet3, "Label1", 16, 8, PlaceholderCaption(TTemplate::FolderHeader));
    Label3 = MakeLabel(TabSheet4, "Label3", 16, 8, PlaceholderCaption(TTemplate::FolderFooter));
    Label4 = MakeLabel(TabSheet1, "Label4", 16, 8, PlaceholderCaption(TTemplate::Header));
    Label5 = MakeLabel(TabSheet2, "Label5", 16, 8, PlaceholderCaption(TTemplate::Footer));
    for (TTemplate which : AllTemplates) {
        ShowTemplateLabel(which, 633);
        TemplateLabel(which)->setToolTip(PlaceholderTip(which));
        QPlainTextEdit *editor = Editor(which);
        editor->installEventFilter(this);
        static const char *const statusNames[] = {"LabelHeaderStatus", "LabelFooterStatus",
                                                  "LabelFolderHeaderStatus", "LabelFolderFooterStatus",
                                                  "LabelUrlDataStatus"};
        QLabel *status = Make<QLabel>(editor->parentWidget(), statusNames[size_t(which)], 8, 266, 641, 16);
        status->setTextFormat(Qt::PlainText);
        LabelTemplateStatus[size_t(which)] = status;
        editor->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(editor, &QWidget::customContextMenuRequested, this, [this, which, editor](const QPoint &at) {
            std::unique_ptr<QMenu> menu(editor->createStandardContextMenu());
            menu->setObjectName(QStringLiteral("EditorMenu"));
            menu->addSeparator();
            AddInsertPlaceholderMenu(*menu, which);
            menu->exec(editor->mapToGlobal(at));
        });
    }
}

// The Common Settings page: the check boxes, the scheme list and its buttons.
void TFormMain::CreateCommonSettings()
{
    CheckBoxEncode = Make<QCheckBox>(TabSheet5, "CheckBoxEncode", 472, 16, 177, 17);
    CheckBoxEncode->setText(Pulmek::tr("Encode special characters"));
    // Below the encode check box, clear of the scheme label and list.
    CheckBoxUnixLineBreaks = Make<QCheckBox>(TabSheet5, "CheckBoxUnixLineBreaks", 472, 40, 177, 17);
    CheckBoxUnixLineBreaks->setText(Pulmek::tr("Unix line breaks (LF)"));
    CheckBoxByteOrderMark = Make<QCheckBox>(TabSheet5, "CheckBoxByteOrderMark", 472, 64, 177, 17);
    CheckBoxByteOrderMark->setText(Pulmek::tr("Byte-order mark (BOM)"));
    ListBoxSchemes = Make<TSchemeListBox>(TabSheet5, "ListBoxSchemes", 124, 87, 409, 137);
    ListBoxSchemes->setSelectionMode(QAbstractItemView::SingleSelection);
    ListBoxSchemes->setUniformItemSizes(true);
    ButtonAddScheme = MakeButton(TabSheet5, "ButtonAddScheme", 124, 239, 130, Pulmek::tr("Add a new scheme"));
    ButtonSaveScheme =
        MakeButton(TabSheet5, "ButtonSaveScheme", 263, 239, 130, Pulmek::tr("Save current scheme"));
    ButtonDeleteScheme =
        MakeButton(TabSheet5, "ButtonDeleteScheme", 404, 239, 130, Pulmek::tr("Delete scheme"));
    LabelCurrentScheme =
        MakeLabel(TabSheet5, "LabelCurrentScheme", 128, 48, QStringLiteral("LabelCurrentScheme"));
    CreateShapeControls();
    CreateLinkControls();
}

// Checking links and what becomes of dead ones: a column left of the scheme list; the progress bar
// left of the buttons at the bottom.
void TFormMain::CreateLinkControls()
{
    CheckBoxCheckLinks = Make<QCheckBox>(TabSheet5, "CheckBoxCheckLinks", 8, 90, 110, 17);
    CheckBoxCheckLinks->setText(Pulmek::tr("Check links"));
    LabelDeadLinks = MakeLabel(TabSheet5, "LabelDeadLinks", 8, 112, Pulmek::tr("Dead links:"));
    ComboBoxDeadLinks = Make<QComboBox>(TabSheet5, "ComboBoxDeadLinks", 8, 128, 110, 22);
    ComboBoxDeadLinks->addItems({Pulmek::tr("Keep"), Pulmek::tr("Mark"), Pulmek::tr("Leave out")});
    ProgressBarLinks = Make<QProgressBar>(this, "ProgressBarLinks", 13, 410, 200, 21);
    ProgressBarLinks->setTextVisible(true);
    ProgressBarLinks->hide();
}

void TFormMain::ShowLinkProgress()
{
    if (FRunState == TRunState::Idle)
        return;
    const TLinkProgress progress = FRun.LinkProgress();
    ProgressBarLinks->setRange(0, int(std::min<qint64>(progress.ToCheck, std::numeric_limits<int>::max())));
    ProgressBarLinks->setValue(int(std::min<qint64>(progress.Checked, std::numeric_limits<int>::max())));
    ProgressBarLinks->setFormat(Pulmek::tr("Links: %v of %m, %1 dead").arg(progress.Dead));
    ProgressBarLinks->setToolTip(progress.SlowestHost.isEmpty()
                                     ? QString()
                                     : Pulmek::tr("Waiting longest for %1").arg(progress.SlowestHost));
    ProgressBarLinks->show();
}

// Merge, order and filter: a column below the check boxes, right of the scheme list, which moves
// with the window's right edge.
void TFormMain::CreateShapeControls()
{
    CheckBoxMerge = Make<QCheckBox>(TabSheet5, "CheckBoxMerge", 541, 90, 110, 17);
    CheckBoxMerge->setText(Pulmek::tr("Merge sources"));
    LabelOrder = MakeLabel(TabSheet5, "LabelOrder", 541, 112, Pulmek::tr("Order:"));
    ComboBoxOrder = Make<QComboBox>(TabSheet5, "ComboBoxOrder", 541, 128, 110, 22);
    ComboBoxOrder->addItems(
        {Pulmek::tr("As kept"), Pulmek::tr("By name"), Pulmek::tr("Newest first"), Pulmek::tr("By host")});
    CheckBoxFoldersFirst = Make<QCheckBox>(TabSheet5, "CheckBoxFoldersFirst", 541, 154, 110, 17);
    CheckBoxFoldersFirst->setText(Pulmek::tr("Folders first"));
    LabelFilter = MakeLabel(TabSheet5, "LabelFilter", 541, 176, Pulmek::tr("Filter:"));
    EditFilter = Make<QLineEdit>(TabSheet5, "EditFilter", 541, 192, 110, 22);
    EditFilter->setPlaceholderText(Pulmek::tr("all bookmarks"));
    LabelFilterError = Make<QLabel>(TabSheet5, "LabelFilterError", 541, 217, 110, 46);
    LabelFilterError->setWordWrap(true);
    LabelFilterError->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    LabelFilterError->setTextFormat(Qt::PlainText);
    LabelFilterError->setStyleSheet(QStringLiteral("color: #b00000"));
    LabelFilterError->hide();
}

void TFormMain::EditFilterChange()
{
    FScheme.Filter = EditFilter->text();
    QString error;
    try {
        ReadFilter(FScheme.Filter);
    } catch (const EPulmekError &e) {
        error = e.Message();
    }
    LabelFilterError->setText(error);
    LabelFilterError->setVisible(!error.isEmpty());
    SchemeEdited();
}

void TFormMain::ConnectHandlers()
{
    // Handlers. Each runs under RunHandler, so that what it throws is shown and the program goes on.
    const auto on = [this](QAbstractButton *button, std::function<void()> handler) {
        connect(button, &QAbstractButton::clicked, this, [handler] { RunHandler(handler); });
    };
    on(ButtonStart, [this] { ButtonStartClick(); });
    on(ButtonSaveAs, [this] { ButtonSaveAsClick(); });
    on(ButtonExit, [this] { ButtonExitClick(); });
    on(ButtonSearchFolder, [this] { ButtonSearchFolderClick(); });
    on(ButtonOpenPreview, [this] { ButtonOpenPreviewClick(); });
    connect(PageControl, &QTabWidget::currentChanged, this, [this] {
        if (PageControl->currentWidget() == TabSheet6)
            RunHandler([this] { RefreshPreview(); });
    });
    on(ButtonAddScheme, [this] { ButtonAddSchemeClick(); });
    on(ButtonSaveScheme, [this] { ButtonSaveSchemeClick(); });
    connect(CheckBoxUnixLineBreaks, &QCheckBox::toggled, this, [this](bool checked) {
        FScheme.UnixLineBreaks = checked;
        SchemeEdited();
    });
    connect(CheckBoxByteOrderMark, &QCheckBox::toggled, this, [this](bool checked) {
        FScheme.ByteOrderMark = checked;
        SchemeEdited();
    });
    connect(CheckBoxMerge, &QCheckBox::toggled, this, [this](bool checked) {
        FScheme.Merge = checked;
        SchemeEdited();
    });
    connect(ComboBoxOrder, &QComboBox::currentIndexChanged, this, [this](int index) {
        FScheme.Order = TPageOrder(std::clamp(index, 0, 3));
        CheckBoxFoldersFirst->setEnabled(FScheme.Order != TPageOrder::Kept);
        SchemeEdited();
    });
    connect(CheckBoxFoldersFirst, &QCheckBox::toggled, this, [this](bool checked) {
        FScheme.FoldersFirst = checked;
        SchemeEdited();
    });
    connect(CheckBoxCheckLinks, &QCheckBox::toggled, this, [this](bool checked) {
        FScheme.CheckLinks = checked;
        SchemeEdited();
    });
    connect(ComboBoxDeadLinks, &QComboBox::currentIndexChanged, this, [this](int index) {
        FScheme.DeadLinks = TDeadLinks(std::clamp(index, 0, 2));
        SchemeEdited();
    });
    connect(EditFilter, &QLineEdit::textEdited, this, [this] { RunHandler([this] { EditFilterChange(); }); });
    on(ButtonDeleteScheme, [this] { ButtonDeleteSchemeClick(); });
    // Only a selection the user makes runs ListBoxSchemesClick, never one the program makes.
    connect(ListBoxSchemes, &QListWidget::itemSelectionChanged, this, [this] {
        if (FProgramSelects == 0)
            RunHandler([this] { ListBoxSchemesClick(); });
    });
    connect(CheckBoxEncode, &QCheckBox::toggled, this, [this] {
        RunHandler([this] { CheckBoxEncodeClick(); });
        SchemeEdited();
    });
    // The scheme keeps each template as its editor shows it.
    for (TTemplate which : AllTemplates) {
        connect(Editor(which)->document(), &QTextDocument::contentsChanged, this, [this, which] {
            FScheme.Template(which) = TypedLines(Editor(which));
            ShowTemplateStatus(which);
            SchemeEdited();
        });
        FScheme.Template(which) = TypedLines(Editor(which));
        ShowTemplateStatus(which);
    }
}

void TFormMain::DescribeControls()
{
    // A label's name is its text, which changes: what the run made, the current scheme. The
    // editors' labels are their buddies, so that a screen reader names the editor by them too.
    struct TDescription
    {
        QWidget *Control;
        QString Name; // empty: the control's own text
        QString Description;
    };
    const TDescription descriptions[] = {
        {ButtonSearchFolder,
         {},
         Pulmek::tr("Chooses the folder, bookmarks file or browser profile to read; its menu adds and "
                    "removes further sources")},
        {LabelDir, {}, Pulmek::tr("The sources of the page, and what the last run made")},
        {PageControl, Pulmek::tr("Settings and templates"),
         Pulmek::tr("The scheme's settings, the five templates and the preview, one page each (Ctrl+Tab goes "
                    "to the next)")},
        {MemoHeader, Pulmek::tr("Header template"), Pulmek::tr("Written once at the top of the page")},
        {MemoFooter, Pulmek::tr("Footer template"), Pulmek::tr("Written once at the end of the page")},
        {MemoFolderHeader, Pulmek::tr("Folder header template"),
         Pulmek::tr("Written before the bookmarks of each folder")},
        {MemoFolderFooter, Pulmek::tr("Folder footer template"),
         Pulmek::tr("Written after the bookmarks and subfolders of each folder")},
        {MemoUrlData, Pulmek::tr("Url data template"), Pulmek::tr("Written for each bookmark")},
        {Label1, {}, Pulmek::tr("The placeholders the folder header template knows")},
        {Label2, {}, Pulmek::tr("The placeholders the url data template knows")},
        {Label3, {}, Pulmek::tr("The placeholders the folder footer template knows")},
        {Label4, {}, Pulmek::tr("The placeholders the header template knows")},
        {Label5, {}, Pulmek::tr("The placeholders the footer template knows")},
        {CheckBoxEncode,
         {},
         Pulmek::tr("Escapes the characters of titles and paths that HTML gives as entities")},
        {CheckBoxUnixLineBreaks, {}, Pulmek::tr("Ends the page's lines with LF alone instead of CR LF")},
        {CheckBoxByteOrderMark,
         {},
         Pulmek::tr(
             "Begins the page with UTF-8's byte-order mark, by which spreadsheets know its characters")},
        {LabelCurrentScheme, {}, Pulmek::tr("The scheme now in use")},
        {CheckBoxMerge,
         {},
         Pulmek::tr("Lays the sources over each other: one folder for each path, each URL once")},
        {ComboBoxOrder, Pulmek::tr("Order"),
         Pulmek::tr(
             "The order within each folder: as the source keeps it, by title, newest first, or by host")},
        {CheckBoxFoldersFirst,
         {},
         Pulmek::tr("In an order other than as kept, a folder's folders before its bookmarks")},
        {EditFilter, Pulmek::tr("Filter"),
         Pulmek::tr("Only the bookmarks it lets through: tag:NAME, folder:PATH, host:HOST, url:URL, "
                    "added>=YYYY-MM-DD, status:STATUS (with Check links), "
                    "words; OR, - and parentheses")},
        {CheckBoxCheckLinks,
         {},
         Pulmek::tr("Before the page is made, asks each site whether its links still work, which tells "
                    "the site that its page was visited; nothing is sent anywhere otherwise")},
        {ComboBoxDeadLinks, Pulmek::tr("Dead links"),
         Pulmek::tr("What becomes of a bookmark whose link is gone or unreachable: kept, kept with ${dead} "
                    "saying so, or left out")},
        {LabelDeadLinks, {}, Pulmek::tr("Names the choice below it")},
        {LabelOrder, {}, Pulmek::tr("Names the order below it")},
        {LabelFilter, {}, Pulmek::tr("Names the filter below it")},
        {LabelFilterError, {}, Pulmek::tr("What is wrong with the filter")},
        {ListBoxSchemes, Pulmek::tr("Schemes"),
         Pulmek::tr("The saved schemes; choosing one saves the current scheme and loads it")},
        {ButtonAddScheme,
         {},
         Pulmek::tr("Keeps the settings and templates as a new scheme under a name you give")},
        {ButtonSaveScheme, {}, Pulmek::tr("Saves the current scheme to the settings file")},
        {ButtonDeleteScheme, {}, Pulmek::tr("Removes the selected scheme")},
        {BrowserPreview, Pulmek::tr("Preview"),
         Pulmek::tr("The page of the last run, as a browser shows it")},
        {ButtonOpenPreview, {}, Pulmek::tr("Shows the whole page in the desktop's browser")},
        {LabelPreview,
         {},
         Pulmek::tr("Says when the preview is not the page of the templates as they are now")},
        {ButtonStart, {}, Pulmek::tr("Reads the sources and makes the page; while it runs, stops it")},
        {ButtonSaveAs, {}, Pulmek::tr("Writes the page to a file")},
        {ButtonExit, {}, Pulmek::tr("Saves the current scheme and ends the program")},
    };
    for (const TDescription &d : descriptions) {
        if (!d.Name.isEmpty())
            d.Control->setAccessibleName(d.Name);
        d.Control->setAccessibleDescription(d.Description);
    }
    for (const TTemplate which : AllTemplates) {
        TemplateLabel(which)->setBuddy(Editor(which));
        LabelTemplateStatus[size_t(which)]->setAccessibleName(Pulmek::tr("Template's state"));
        LabelTemplateStatus[size_t(which)]->setAccessibleDescription(
            Pulmek::tr("What is wrong with the template above it, or a name in it that is almost a field's"));
    }
    // Tab types a tab in an editor: its description says how to move on.
    for (QPlainTextEdit *editor : {MemoHeader, MemoFooter, MemoFolderHeader, MemoFolderFooter, MemoUrlData})
        editor->setAccessibleDescription(editor->accessibleDescription() +
                                         Pulmek::tr(" (Tab types a tab; Ctrl+Tab moves on)"));
}

void TFormMain::ButtonStartClick()
{
    switch (FRunState) {
    case TRunState::Running:
        FRunState = TRunState::Stopping;
        FRun.Stop();
        return;
    case TRunState::Stopping:
        return; // the stopped run is still ending
    case TRunState::Idle:
        break;
    }
    // An empty base folder is no folder: it would stand for the root of the file system.
    if (FScheme.BaseDir.isEmpty())
        throw EPulmekError(Pulmek::tr(NoFolderChosenMessage));
    FRunState = TRunState::Running;
    ButtonStart->setText(Pulmek::tr("&Stop"));
    FRunClock.start();
    FRun.Start(FScheme);
}

void TFormMain::RunEnded()
{
    FRunState = TRunState::Idle;
    ProgressBarLinks->hide();
    ButtonStart->setText(Pulmek::tr("&Generate"));
    // A close asked for during the run takes effect once the run has ended.
    if (FCloseWhenIdle)
        QMetaObject::invokeMethod(this, &QWidget::close, Qt::QueuedConnection);
}

void TFormMain::RunFinished()
{
    RunEnded();
    if (Generator().LinkCheckStopped()) {
        // Stopped before its page began: the last page stays, as stale as it was.
        ShowLabelDir(Pulmek::tr("%1: stopped while its links were checked; the last page stays")
                         .arg(FScheme.BaseLabelText()));
        return;
    }
    FPageStale = false; // made of the scheme as it was
    ShowRunSummary(double(FRunClock.nsecsElapsed()) / 1e9);
    // One box after the run for all the parts it could not read.
    if (Generator().ProblemCount() > 0)
        ShowErrorBox(Generator().PartsNotReadMessage());
}

void TFormMain::RunFailed(const QString &message)
{
    RunEnded();
    // The last page stays; the label shows the base that Generate will use.
    ShowLabelDir(FScheme.BaseLabelText());
    ShowErrorBox(message);
}

void TFormMain::ShowTemplateLabel(TTemplate which, int width)
{
    // The placeholders and fields above the editor, cut to the page's width: all of them, with
    // what each stands for, in the tooltip and in the name a screen reader says.
    QLabel *label = TemplateLabel(which);
    const QString caption = PlaceholderCaption(which);
    label->setAccessibleName(caption);
    label->setGeometry(16, 8, width, label->sizeHint().height());
    label->setText(label->fontMetrics().elidedText(caption, Qt::ElideRight, width));
}

void TFormMain::ShowTemplateStatus(TTemplate which)
{
    // A filter that cannot be made stops the run: said in red; a name that is almost a field's is
    // most likely a typing error: said, and the page made as written.
    const QStringList &lines = FScheme.Template(which);
    QString error;
    try {
        FieldUses(which, lines);
    } catch (const EPulmekError &e) {
        error = e.Message();
    }
    const QStringList warnings = FieldNameWarnings(which, lines);
    QLabel *status = LabelTemplateStatus[size_t(which)];
    FTemplateStatus[size_t(which)] = !error.isEmpty() ? error : warnings.join(QStringLiteral("  "));
    status->setStyleSheet(error.isEmpty() ? QString() : QStringLiteral("color: #b00000"));
    status->setToolTip(!error.isEmpty() ? error : warnings.join(u'\n'));
    CutTemplateStatus(which);
}

void TFormMain::CutTemplateStatus(TTemplate which)
{
    QLabel *status = LabelTemplateStatus[size_t(which)];
    status->setText(
        status->fontMetrics().elidedText(FTemplateStatus[size_t(which)], Qt::ElideRight, status->width()));
}

bool TFormMain::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress && qobject_cast<QPlainTextEdit *>(watched)) {
        const auto *key = static_cast<QKeyEvent *>(event);
        if ((key->key() == Qt::Key_Tab || key->key() == Qt::Key_Backtab) &&
            (key->modifiers() & Qt::ControlModifier)) {
            focusNextPrevChild(key->key() == Qt::Key_Tab && !(key->modifiers() & Qt::ShiftModifier));
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

void TFormMain::SchemeEdited()
{
    FPageStale = true;
    FRun.SchemeChanged(FScheme);
}

void TFormMain::CheckBoxEncodeClick()
{
    FEncode = CheckBoxEncode->isChecked();
}

void TFormMain::FormCreate()
{
    FBaseDir.clear();
    ShowLabelDir(QString());
    FOutput.Clear();
    FBuffer.clear();
    FEncode = CheckBoxEncode->isChecked();
    LoadScheme();
    RestoreGeometry();
}

void TFormMain::RestoreGeometry()
{
    // "left,top,width,height", and ",maximized" when it was.
    const QStringList parts = FSchemeSettings.CommonValue(QStringLiteral("Window")).split(u',');
    if (parts.size() < 4)
        return;
    bool ok[4];
    const QRect kept(parts[0].toInt(&ok[0]), parts[1].toInt(&ok[1]), parts[2].toInt(&ok[2]),
                     parts[3].toInt(&ok[3]));
    if (!(ok[0] && ok[1] && ok[2] && ok[3]) || kept.width() <= 0 || kept.height() <= 0)
        return;
    move(kept.topLeft());
    resize(kept.size().expandedTo(minimumSize()));
    if (parts.size() > 4 && parts[4] == u"maximized")
        setWindowState(windowState() | Qt::WindowMaximized);
}

void TFormMain::KeepGeometry()
{
    const QRect normal = isMaximized() ? normalGeometry() : QRect(pos(), size());
    const bool maximized = isMaximized();
    // The default is not written, so that a settings file stays as it was until the window moved.
    if (normal == QRect(199, 121, DefaultWidth, DefaultHeight) && !maximized &&
        FSchemeSettings.CommonValue(QStringLiteral("Window")).isEmpty())
        return;
    FSchemeSettings.SetCommonValue(QStringLiteral("Window"),
                                   QStringLiteral("%1,%2,%3,%4%5")
                                       .arg(normal.x())
                                       .arg(normal.y())
                                       .arg(normal.width())
                                       .arg(normal.height())
                                       .arg(maximized ? QStringLiteral(",maximized") : QString()));
}

void TFormMain::FormDestroy()
{
    KeepGeometry();
    SaveScheme();
    FBuffer.clear();
    FOutput.Clear();
}

void TFormMain::closeEvent(QCloseEvent *event)
{
    // Never close under a running walk: the window stays open and live until the run returns.
    if (Running()) {
        FCloseWhenIdle = true;
        event->ignore();
        return;
    }
    event->accept();
}

void TFormMain::ButtonExitClick()
{
    close();
}

void TFormMain::ButtonSearchFolderClick()
{
    // What to read: a folder, a bookmarks file, or one of the browsers' stores found here; or a
    // further source for the same page.
    QMenu menu(this);
    menu.setObjectName(QStringLiteral("SourceMenu"));
    AddSourceChoices(menu);
    menu.addSeparator();
    QAction *more = menu.addAction(Pulmek::tr("Add another source"));
    QAction *fewer = menu.addAction(Pulmek::tr("Remove the extra sources"));
    fewer->setEnabled(!FScheme.MoreBases.isEmpty());
    // Every source, each to be removed on its own.
    const QStringList bases = FScheme.Bases();
    std::vector<QAction *> removers;
    if (!FBaseDir.isEmpty()) {
        menu.addSection(Pulmek::tr("The sources of this page"));
        for (const QString &base : bases)
            removers.push_back(menu.addAction(Pulmek::tr("Remove %1").arg(base)));
    }
    QAction *chosen = ExecSourceMenu(menu);
    const auto remover = std::find(removers.begin(), removers.end(), chosen);
    if (chosen && remover != removers.end()) {
        const qsizetype index = remover - removers.begin();
        if (index == 0)
            FBaseDir = FScheme.MoreBases.isEmpty() ? QString() : FScheme.MoreBases.takeFirst();
        else
            FScheme.MoreBases.removeAt(index - 1);
    } else if (chosen == fewer) {
        FScheme.MoreBases.clear();
    } else if (chosen == more) {
        QMenu another(this);
        another.setObjectName(QStringLiteral("AnotherSourceMenu"));
        AddSourceChoices(another);
        const QString path = ChosenSource(ExecSourceMenu(another));
        // Without a base yet, the source added is the base.
        if (!path.isEmpty() && FBaseDir.isEmpty())
            FBaseDir = path;
        else if (!path.isEmpty())
            FScheme.MoreBases.append(path);
    } else {
        FBaseDir = ChosenSource(chosen);
        // Cancelled, the first source is emptied; the next one, if any, comes first, so that the
        // label and Generate agree.
        if (FBaseDir.isEmpty() && !FScheme.MoreBases.isEmpty())
            FBaseDir = FScheme.MoreBases.takeFirst();
    }
    ShowLabelDir(FScheme.BaseLabelText());
    // A run goes on in the tree it began with; the base's length cuts $path1 from now on.
    FRun.SchemeChanged(FScheme);
}

void TFormMain::AddSourceChoices(QMenu &menu) const
{
    menu.addAction(Pulmek::tr("A folder of shortcut files..."))->setData(QStringLiteral(":folder"));
    menu.addAction(Pulmek::tr("A bookmarks file..."))->setData(QStringLiteral(":file"));
    const QList<TBookmarkStore> stores = FindBookmarkStores(QDir::homePath());
    if (!stores.isEmpty())
        menu.addSection(Pulmek::tr("Found on this computer"));
    for (const TBookmarkStore &store : stores)
        menu.addAction(QStringLiteral("%1 \u201C%2\u201D: %3").arg(store.Kind, store.Name, store.Path))
            ->setData(store.Path);
}

QAction *TFormMain::ExecSourceMenu(QMenu &menu)
{
    return menu.exec(ButtonSearchFolder->mapToGlobal(QPoint(0, ButtonSearchFolder->height())));
}

QString TFormMain::ChosenSource(const QAction *chosen)
{
    QString path;
    if (!chosen)
        return path;
    const QString choice = chosen->data().toString();
    if (choice == u":folder") {
        BrowseForFolder(PickerStartFolder(FBaseDir), QString(), path);
        return path;
    }
    if (choice == u":file")
        BrowseForBookmarksFile(PickerStartFolder(FBaseDir), path);
    else
        path = choice;
    // A bookmarks file or store: the whole of it, or one of its folders.
    if (!path.isEmpty() && QFileInfo(path).isFile())
        path = TFolderPicker::PickFolder(this, path);
    return path;
}

void TFormMain::ButtonSaveAsClick()
{
    if (!SaveDialog) {
        // Made when first needed: a file dialog lists its folder and looks up its files' types,
        // which the window's opening need not wait for.
        SaveDialog = new QFileDialog(this);
        SaveDialog->setObjectName(QStringLiteral("SaveDialog"));
        SaveDialog->setOptions(QFileDialog::DontUseNativeDialog | QFileDialog::HideNameFilterDetails);
        SaveDialog->setAcceptMode(QFileDialog::AcceptSave);
        SaveDialog->setFileMode(QFileDialog::AnyFile);
    }
    // The scheme's own file type, where the last page was saved: the same name where it was of
    // that type, else that name with the type's extension.
    const QString suffix = PageSuffix(FScheme);
    const QStringList filters = SaveFilters(FScheme);
    SaveDialog->setDefaultSuffix(suffix);
    SaveDialog->setNameFilters(filters);
    SaveDialog->selectNameFilter(filters.at(FLastSaveFilter));
    QString offered = QStringLiteral("default.") + suffix;
    if (!FLastSaveName.isEmpty()) {
        const QFileInfo last(FLastSaveName);
        offered = last.suffix().compare(suffix, Qt::CaseInsensitive) == 0
                      ? FLastSaveName
                      : last.dir().filePath(last.completeBaseName() + u'.' + suffix);
    }
    SaveDialog->selectFile(offered);
    if (SaveDialog->exec() != QDialog::Accepted || SaveDialog->selectedFiles().isEmpty())
        return;
    FLastSaveName = SaveDialog->selectedFiles().first();
    // The dialog names the choice without its patterns.
    const QString chosen = SaveDialog->selectedNameFilter();
    FLastSaveFilter = filters.at(1).startsWith(chosen) ? 1 : 0;
    // During a run the page as far as it got.
    FRun.WithPage([this](const TLineList &page) { WritePage(page, FLastSaveName); });
    // A page saved as another type makes that the scheme's (htm, as before, stays none).
    const QString saved = QFileInfo(FLastSaveName).suffix();
    if (!saved.isEmpty() && saved.compare(suffix, Qt::CaseInsensitive) != 0)
        FScheme.FileType = saved.compare(u"htm", Qt::CaseInsensitive) == 0 ? QString() : saved;
    // Where the page went, until the next change.
    if (!Running())
        ShowLabelDir(Pulmek::tr("%1: the page was saved to %2").arg(FScheme.BaseLabelText(), FLastSaveName));
}

bool LooksLikeHtml(QByteArrayView page)
{
    const QString start = QString::fromUtf8(page.first(std::min<qsizetype>(page.size(), 1024))).trimmed();
    return start.startsWith(u'<') && Qt::mightBeRichText(start);
}

void TFormMain::RefreshPreview()
{
    // The page as the templates make it now: made again from the last run's steps where the
    // scheme changed since, and where they were kept; else the page as it is, and why.
    QString note;
    if (FPageStale && !Running()) {
        if (FRun.RemakePage(FScheme))
            FPageStale = false;
        else
            note = Pulmek::tr("Generate to see the changes");
    }
    // The page shown is known by its digest: a copy of it would double what a large page takes.
    QByteArray page;
    QByteArray digest;
    FRun.WithPage([&](const TLineList &output) {
        digest = QCryptographicHash::hash(output.Bytes(), QCryptographicHash::Sha256);
        if (!FPreviewMade || digest != FPreviewShown)
            page = output.Bytes().toByteArray();
    });
    if (!FPreviewMade || digest != FPreviewShown) {
        FPreviewShown = digest;
        FPreviewMade = true;
        FPreviewCut = BrowserPreview->ShowPage(page, LooksLikeHtml(page));
    }
    if (FPreviewCut && note.isEmpty())
        note = Pulmek::tr("Texts longer than %1 KiB are shown cut; \"Open in browser\" shows them whole")
                   .arg(TPreview::LongestText / 1024);
    LabelPreview->setText(note);
    LabelPreview->setVisible(!note.isEmpty());
    LabelPreview->adjustSize();
}

void TFormMain::ButtonOpenPreviewClick()
{
    if (!FPreviewDir)
        FPreviewDir = std::make_unique<QTemporaryDir>();
    QString name;
    FRun.WithPage([&](const TLineList &page) {
        name = FPreviewDir->filePath(LooksLikeHtml(page.Bytes()) ? QStringLiteral("page.htm")
                                                                 : QStringLiteral("page.txt"));
        WritePage(page, name);
    });
    // The desktop's opener (xdg-open) is started and left to run; that it found no program to
    // open the page with is known only when it ends, and said then.
    const QString opener = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (opener.isEmpty()) {
        if (!QDesktopServices::openUrl(QUrl::fromLocalFile(name)))
            throw EPulmekError(Pulmek::tr("No program was found to open %1").arg(name));
        return;
    }
    auto *process = new QProcess(this);
    process->setProcessChannelMode(QProcess::MergedChannels);
    connect(process, &QProcess::errorOccurred, this, [process, name](QProcess::ProcessError error) {
        if (error != QProcess::FailedToStart)
            return;
        process->deleteLater();
        ShowErrorBox(Pulmek::tr("No program was found to open %1").arg(name));
    });
    connect(process, &QProcess::finished, this, [process, name](int code, QProcess::ExitStatus status) {
        process->deleteLater();
        if (status == QProcess::NormalExit && code == 0)
            return;
        QString said = QString::fromLocal8Bit(process->readAll().left(2000)).trimmed();
        ShowErrorBox(said.isEmpty()
                         ? Pulmek::tr("No browser could be started to open %1").arg(name)
                         : Pulmek::tr("No browser could be started to open %1: %2").arg(name, said));
    });
    process->start(opener, {QUrl::fromLocalFile(name).toString()});
}

QLabel *TFormMain::TemplateLabel(TTemplate which) const
{
    switch (which) {
    case TTemplate::Header:
        return Label4;
    case TTemplate::Footer:
        return Label5;
    case TTemplate::FolderHeader:
        return Label1;
    case TTemplate::FolderFooter:
        return Label3;
    case TTemplate::UrlData:
        return Label2;
    }
    return Label2;
}

void TFormMain::AddInsertPlaceholderMenu(QMenu &menu, TTemplate which)
{
    QMenu *insert = menu.addMenu(Pulmek::tr("Insert placeholder"));
    insert->setObjectName(QStringLiteral("InsertPlaceholderMenu"));
    QPlainTextEdit *editor = Editor(which);
    // What each stands for, cut where it is long (the whole of it in the tooltip), so that the menu
    // fits a screen in every language.
    insert->setToolTipsVisible(true);
    const auto add = [insert, editor](const QString &name, const QString &meaning) {
        constexpr qsizetype Longest = 60;
        const QString shown =
            meaning.size() <= Longest ? meaning : meaning.left(Longest - 1).trimmed() + u'…';
        QAction *action = insert->addAction(MenuText(name + QStringLiteral("\t") + shown));
        action->setToolTip(meaning);
        action->setData(name);
        connect(action, &QAction::triggered, editor, [editor, name] { editor->insertPlainText(name); });
    };
    for (const TPlaceholderInfo &info : Placeholders)
        if (info.KnownIn & TemplateBit(which))
            add(QString::fromLatin1(info.Name), Pulmek::tr(info.Meaning));
    if (FieldNames(which).isEmpty())
        return;
    insert->addSection(MenuText(Pulmek::tr("Fields (add |html, |md, |csv... for the page's format)")));
    for (const TFieldInfo &info : Fields)
        if (info.KnownIn & TemplateBit(which))
            add(QStringLiteral("${%1}").arg(QLatin1String(info.Name)), Pulmek::tr(info.Meaning));
}

QPlainTextEdit *TFormMain::Editor(TTemplate which) const
{
    switch (which) {
    case TTemplate::Header:
        return MemoHeader;
    case TTemplate::Footer:
        return MemoFooter;
    case TTemplate::FolderHeader:
        return MemoFolderHeader;
    case TTemplate::FolderFooter:
        return MemoFolderFooter;
    case TTemplate::UrlData:
        return MemoUrlData;
    }
    return MemoUrlData;
}

void TFormMain::SetTemplateLines(TTemplate which, const QStringList &lines)
{
    Editor(which)->setPlainText(lines.isEmpty() ? QString() : lines.join(u'\n') + u'\n');
}

void TFormMain::ShowLabelDir(const QString &text)
{
    FLabelText = text;
    const QString shown = LabelDir->fontMetrics().elidedText(text, Qt::ElideMiddle, LabelDir->width());
    LabelDir->setText(shown);
    if (Running())
        return; // the folder being walked: the tooltip stays as it was
    // A screen reader says the whole text.
    LabelDir->setAccessibleName(text.isEmpty() ? Pulmek::tr(NoFolderChosenMessage) : text);
    // Every source, one a line, and the whole text where it is cut.
    QStringList tip = FScheme.Bases();
    if (shown != text && !tip.contains(text))
        tip.prepend(text);
    LabelDir->setToolTip(tip.join(u'\n'));
}

void TFormMain::ShowRunSummary(double seconds)
{
    if (Running())
        return;
    const bool empty = std::all_of(AllTemplates.begin(), AllTemplates.end(),
                                   [this](TTemplate which) { return FScheme.Template(which).isEmpty(); });
    QString summary;
    if (empty) {
        summary = Pulmek::tr("%1: all five templates are empty, and so is the page: edit them or choose a "
                             "scheme")
                      .arg(FScheme.BaseLabelText());
    } else {
        summary = Pulmek::tr("%1: %2 bookmarks in %3 folders, %4 s")
                      .arg(FScheme.BaseLabelText())
                      .arg(Generator().BookmarkCount())
                      .arg(Generator().FolderCount())
                      .arg(seconds, 0, 'f', 1);
        if (FScheme.Merge && Generator().TwinCount() == 1)
            summary += Pulmek::tr(", 1 twin merged");
        else if (FScheme.Merge && Generator().TwinCount() > 1)
            summary += Pulmek::tr(", %1 twins merged").arg(Generator().TwinCount());
        if (FScheme.CheckLinks)
            summary += Pulmek::tr(", %1 dead links").arg(Generator().DeadLinkCount());
        if (Generator().ProblemCount() == 1)
            summary += Pulmek::tr(", 1 part could not be read");
        else if (Generator().ProblemCount() > 1)
            summary += Pulmek::tr(", %1 parts could not be read").arg(Generator().ProblemCount());
    }
    ShowLabelDir(summary);
}

void TFormMain::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    LayOut();
}

void TFormMain::LayOut()
{
    const int dx = width() - DefaultWidth;
    const int dy = height() - DefaultHeight;
    LabelDir->setGeometry(13, 40, 665 + dx, 15);
    ShowLabelDir(FLabelText);
    ButtonSearchFolder->move(185 + dx / 2, 8);
    PageControl->setGeometry(13, 67, 665 + dx, 313 + dy);
    ButtonStart->move(228 + dx / 2, 408 + dy);
    ProgressBarLinks->setGeometry(13, 410 + dy, 200 + dx / 2, 21);
    ButtonSaveAs->move(308 + dx / 2, 408 + dy);
    ButtonExit->move(388 + dx / 2, 408 + dy);
    for (TTemplate which : AllTemplates)
        Editor(which)->setGeometry(8, 23, 641 + dx, 241 + dy);
    BrowserPreview->setGeometry(8, 8, 641 + dx, 241 + dy);
    ButtonOpenPreview->move(529 + dx, 255 + dy);
    LabelPreview->move(8, 260 + dy);
    CheckBoxEncode->move(472 + dx, 16);
    CheckBoxUnixLineBreaks->move(472 + dx, 40);
    CheckBoxByteOrderMark->move(472 + dx, 64);
    for (TTemplate which : AllTemplates) {
        ShowTemplateLabel(which, 633 + dx);
        LabelTemplateStatus[size_t(which)]->setGeometry(8, 266 + dy, 641 + dx, 16);
        CutTemplateStatus(which);
    }
    for (QWidget *control : std::initializer_list<QWidget *>{CheckBoxMerge, LabelOrder, ComboBoxOrder,
                                                             CheckBoxFoldersFirst, LabelFilter, EditFilter})
        control->move(541 + dx, control->y());
    LabelFilterError->setGeometry(541 + dx, 217, 110, 46 + dy);
    ListBoxSchemes->resize(409 + dx, 137 + dy);
    ButtonAddScheme->move(124, 239 + dy);
    ButtonSaveScheme->move(263, 239 + dy);
    ButtonDeleteScheme->move(404, 239 + dy);
}

void TFormMain::SchemeLoaded()
{
    // The loaded scheme into the controls, which keep the scheme in step with them from here on.
    const TScheme loaded = FScheme;
    CheckBoxEncode->setChecked(loaded.Encode); // a change runs CheckBoxEncodeClick
    FEncode = loaded.Encode;
    CheckBoxUnixLineBreaks->setChecked(loaded.UnixLineBreaks);
    CheckBoxByteOrderMark->setChecked(loaded.ByteOrderMark);
    CheckBoxMerge->setChecked(loaded.Merge);
    ComboBoxOrder->setCurrentIndex(int(loaded.Order));
    CheckBoxFoldersFirst->setChecked(loaded.FoldersFirst);
    CheckBoxFoldersFirst->setEnabled(loaded.Order != TPageOrder::Kept);
    CheckBoxCheckLinks->setChecked(loaded.CheckLinks);
    ComboBoxDeadLinks->setCurrentIndex(int(loaded.DeadLinks));
    EditFilter->setText(loaded.Filter);
    EditFilterChange();
    for (TTemplate which : AllTemplates)
        SetTemplateLines(which, loaded.Template(which));
    // The folder label shows the base that Generate will use; during a run, the folder walked.
    if (!Running())
        ShowLabelDir(FScheme.BaseLabelText());
    SchemeEdited();
}

void TFormMain::SchemeListChanged()
{
    // Filled at once, not entry by entry (a file of 20,000 schemes); the selected entry stays so.
    const QList<QListWidgetItem *> selected = ListBoxSchemes->selectedItems();
    const QString keep = selected.isEmpty() ? QString() : selected.first()->text();
    ++FProgramSelects;
    ListBoxSchemes->clear();
    for (const QString &name : FSchemeSettings.Schemes()) {
        auto *item = new QListWidgetItem(name);
        item->setSizeHint(QSize(0, 15));
        ListBoxSchemes->addItem(item);
        if (!keep.isNull() && name == keep)
            item->setSelected(true);
    }
    --FProgramSelects;
}

void TFormMain::CurrentSchemeNamed(const QString &name)
{
    LabelCurrentScheme->setText(name);
    LabelCurrentScheme->adjustSize();
}

void TFormMain::ButtonAddSchemeClick()
{
    const QString name = FSchemeSettings.AddScheme(
        InputQuery(Pulmek::tr("Input dialog"), Pulmek::tr("Name for the new scheme"), QString()));
    if (name.isEmpty())
        return;
    // The entry that equals the name byte for byte is marked, none where only one that equals it
    // without regard to case is listed.
    ++FProgramSelects;
    ListBoxSchemes->selectionModel()->clear();
    for (int i = 0; i < ListBoxSchemes->count(); ++i)
        if (ListBoxSchemes->item(i)->text() == name)
            ListBoxSchemes->item(i)->setSelected(true);
    --FProgramSelects;
}

void TFormMain::ListBoxSchemesClick()
{
    const QList<QListWidgetItem *> selected = ListBoxSchemes->selectedItems();
    FSchemeSettings.SwitchTo(selected.isEmpty() ? QString() : selected.first()->text());
}

void TFormMain::ButtonDeleteSchemeClick()
{
    const QList<QListWidgetItem *> selected = ListBoxSchemes->selectedItems();
    FSchemeSettings.DeleteScheme(selected.isEmpty() ? QString() : selected.first()->text());
    // Qt would select a neighbour, and a second Delete would remove a scheme nobody chose.
    ++FProgramSelects;
    ListBoxSchemes->selectionModel()->clear();
    --FProgramSelects;
}

QString TFormMain::InputQuery(const QString &caption, const QString &prompt, const QString &initial)
{
    // No parent: the dialog is centred on the screen.
    QInputDialog dialog;
    dialog.setObjectName(QStringLiteral("InputQuery"));
    dialog.setWindowTitle(caption);
    dialog.setLabelText(prompt);
    dialog.setInputMode(QInputDialog::TextInput);
    dialog.setOkButtonText(Pulmek::tr("OK"));
    dialog.setCancelButtonText(Pulmek::tr("Cancel"));
    dialog.setTextValue(initial);
    if (auto *edit = dialog.findChild<QLineEdit *>())
        edit->setMaxLength(255);
    return dialog.exec() == QDialog::Accepted ? dialog.textValue() : initial;
}
