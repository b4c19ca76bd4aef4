#include <QAccessible>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDesktopServices>
#include <QFileDialog>
#include <QFontInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTextBlock>
#include <QTextBrowser>
#include <QTextDocument>
#include <QTextLayout>
#include <QTreeWidget>
#include <condition_variable>
#include <mutex>

#include "folderpicker.h"
#include "generation/readahead.h"
#include "httpserver.h"
#include "platform/language.h"
#include "preview.h"
#include "sources/folder.h"
#include "testutil.h"
#include "windowtest.h"

using testutil::ReadBytes;
using testutil::Shortcut;
using testutil::WriteBytes;
using windowtest::AnswerNextModal;
using windowtest::TErrorBox;
using windowtest::TTestForm;

// Types a name into the file dialog's name field, as a user does.
void TypeFileName(QFileDialog *dialog, const QString &name)
{
    // The name is that of the line edit in Qt's own file dialog; a native dialog has no such
    // child, and the check would fail.
    auto *edit = dialog->findChild<QLineEdit *>("fileNameEdit");
    QVERIFY(edit);
    edit->setText(name);
}

class TestMainWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void controls_data();
    void controls();
    void windowAndFocus();
    void startWithoutSettings();
    void shapeOfTheTree();
    void folderPicker();
    void startWithSettings();
    void generate();
    void stopClickDuringRun();
    void stopWhileAFileHangs();
    void checkLinksProgressAndStop();
    void closeDuringRun();
    void formDestroySaves();
    void saveAsBeforeAnyRun();
    void saveAsRemembersNameAndFilter();
    void saveAsOffersTheSchemesType();
    void openInBrowserThatCannotStart();
    void editorsTypeTabs();
    void templateStatusUnderEditor();
    void encodeToggledMidRun();
    void typedLines_data();
    void typedLines();
    void resizing_data();
    void resizing();
    void longBaseElided();
    void sizeAndPlaceKept();
    void insertPlaceholder_data();
    void insertPlaceholder();
    void insertMenuSaysWhatItMeans_data();
    void insertMenuSaysWhatItMeans();
    void sourcesListed();
    void accessibleNames_data();
    void accessibleNames();
    void keyboardReachesEverything();
    void emptyTemplatesSaid();
    void errorShowsBoxAndGoesOn_data();
    void errorShowsBoxAndGoesOn();
    void emptyBaseFolderStartsNoRun();
    void partsNotReadShownAfterRun();
    void chooseFolder_data();
    void chooseFolder();
    void cancelFolderPicker();
    void chooseSource();
    void furtherSources();

private:
    // Called without content it only makes up a path, and the form then starts with no settings
    // file; a null array and an empty one are told apart.
    QString Settings(const QByteArray &content = QByteArray());
    // A Chromium profile in the home folder, whose Bookmarks hold one bookmark, "N"; returns the file.
    QString ChromiumProfile();
    // Removed with all it holds when the test object goes.
    QTemporaryDir FDir;
    QString FTree;
    // Numbers the settings files, so that no form reads what another test saved.
    int FSettingsCount = 0;
};

void TestMainWindow::initTestCase()
{
    qputenv("LC_ALL", "en_US.UTF-8");
    FTree = FDir.filePath("Fav");
    // Written out of order on purpose of the checks: pages list "A <1>" before "b", and both
    // before the bookmark in "sub". The name with angle brackets shows whether encoding is on.
    WriteBytes(FTree + "/b.url", Shortcut("http://b/"));
    WriteBytes(FTree + "/A <1>.url", Shortcut("http://a/"));
    WriteBytes(FTree + "/sub/x.url", Shortcut("http://x/"));
    // The source menu and the folder picker look in the home folder; here they find only what the
    // tests put there, whatever the machine's user has.
    qputenv("HOME", QFile::encodeName(FDir.filePath("home")));
    QDir().mkpath(FDir.filePath("home/Favorites/Sub/Deeper"));
}

// A settings file of its own for each test; the given content, or none at all.
QString TestMainWindow::Settings(const QByteArray &content)
{
    const QString path = FDir.filePath(QString("settings%1.ini").arg(++FSettingsCount));
    if (!content.isNull())
        WriteBytes(path, content);
    return path;
}

QString TestMainWindow::ChromiumProfile()
{
    // While this file exists the source menu offers the profile, so the tests that call this
    // remove the file at their end.
    const QString bookmarks = FDir.filePath("home/.config/chromium/Default/Bookmarks");
    WriteBytes(bookmarks, "{\"roots\": {\"bookmark_bar\": {\"type\": \"folder\", \"name\": \"Bar\", "
                          "\"children\": [{\"type\": \"url\", \"name\": \"N\", \"url\": \"http://n/\"}]}}}");
    return bookmarks;
}

void TestMainWindow::controls_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("className");
    QTest::addColumn<QString>("parentName");
    QTest::addColumn<QRect>("geometry"); // width 0: a label that sizes itself
    QTest::addColumn<QString>("text");

    const auto row = [](const char *name, const char *cls, const char *parent, QRect geometry,
                        const QString &text) {
        QTest::newRow(name) << name << cls << parent << geometry << text;
    };
    row("LabelDir", "QLabel", "FormMain", {13, 40, 665, 15}, "");
    row("ButtonSearchFolder", "QPushButton", "FormMain", {185, 8, 321, 25},
        "Select a Favorites (bookmarks) directory to read from");
    row("PageControl", "QTabWidget", "FormMain", {13, 67, 665, 313}, "");
    row("ButtonStart", "QPushButton", "FormMain", {228, 408, 75, 25}, "&Generate");
    row("ButtonSaveAs", "QPushButton", "FormMain", {308, 408, 75, 25}, "&Save as");
    row("ButtonExit", "QPushButton", "FormMain", {388, 408, 75, 25}, "&Exit");
    row("CheckBoxEncode", "QCheckBox", "TabSheet5", {472, 16, 177, 17}, "Encode special characters");
    row("CheckBoxUnixLineBreaks", "QCheckBox", "TabSheet5", {472, 40, 177, 17}, "Unix line breaks (LF)");
    row("LabelCurrentScheme", "QLabel", "TabSheet5", {128, 48, 0, 0}, "Default");
    row("ListBoxSchemes", "QListWidget", "TabSheet5", {124, 87, 409, 137}, "");
    row("ButtonAddScheme", "QPushButton", "TabSheet5", {124, 239, 130, 25}, "Add a new scheme");
    row("ButtonSaveScheme", "QPushButton", "TabSheet5", {263, 239, 130, 25}, "Save current scheme");
    row("ButtonDeleteScheme", "QPushButton", "TabSheet5", {404, 239, 130, 25}, "Delete scheme");
    row("MemoHeader", "QPlainTextEdit", "TabSheet1", {8, 23, 641, 241}, "");
    row("MemoFooter", "QPlainTextEdit", "TabSheet2", {8, 23, 641, 241}, "");
    // Above each editor, every placeholder and field its template knows.
    const QString folderFields = "; fields: ${title}, ${folder}, ${path}, ${level}, ${indent}, ${source}, "
                                 "${base}, ${added}, ${modified}, ${toolbar}, ${note}, ${attributes}";
    row("Label4", "QLabel", "TabSheet1", {16, 8, 0, 0}, "Variables: $day, $month, $year");
    row("Label5", "QLabel", "TabSheet2", {16, 8, 0, 0}, "Variables: $day, $month, $year");
    row("Label1", "QLabel", "TabSheet3", {16, 8, 0, 0},
        "Variables: $title2, $level, $indent, $title0, $title1, $day, $month, $year" + folderFields);
    row("MemoFolderHeader", "QPlainTextEdit", "TabSheet3", {8, 23, 641, 241}, "");
    row("Label3", "QLabel", "TabSheet4", {16, 8, 0, 0},
        "Variables: $title2, $level, $indent, $title0, $title1, $day, $month, $year" + folderFields);
    row("MemoFolderFooter", "QPlainTextEdit", "TabSheet4", {8, 23, 641, 241}, "");
    row("Label2", "QLabel", "Memo", {16, 8, 0, 0},
        "Variables: $url1, $title2, $level, $indent, $icon, $path0, $path1, $path2, $url, $title0, $title1, "
        "$day, $month, $year; fields: ${title}, ${url}, ${folder}, ${path}, ${level}, ${indent}, ${icon}, "
        "${source}, ${status}, ${status_code}, ${final_url}, ${checked}, ${dead}, ${reason}, ${added}, "
        "${modified}, "
        "${tags}, ${note}, ${keyword}, ${sources}, ${attributes}, ${private}");
    row("MemoUrlData", "QPlainTextEdit", "Memo", {8, 23, 641, 241}, "");
}

void TestMainWindow::controls()
{
    QFETCH(QString, name);
    QFETCH(QString, className);
    QFETCH(QString, parentName);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    TTestForm form(Settings());
    auto *control = form.findChild<QWidget *>(name);
    QVERIFY(control);
    QCOMPARE(control->metaObject()->className(), className.toLatin1());
    QCOMPARE(control->parentWidget()->objectName(), parentName);
    if (geometry.width() > 0)
        QCOMPARE(control->geometry(), geometry);
    else
        QCOMPARE(control->pos(), geometry.topLeft());
    if (auto *button = qobject_cast<QAbstractButton *>(control))
        QCOMPARE(button->text(), text);
    // A label above an editor shows as much of its caption as fits, and says it whole to a screen
    // reader.
    if (auto *label = qobject_cast<QLabel *>(control))
        QCOMPARE(name.startsWith("Label") && label->buddy() ? label->accessibleName() : label->text(), text);
    if (auto *editor = qobject_cast<QPlainTextEdit *>(control)) {
        QCOMPARE(editor->lineWrapMode(), QPlainTextEdit::WidgetWidth);
        QCOMPARE(editor->verticalScrollBarPolicy(), Qt::ScrollBarAsNeeded);
    }
}

void TestMainWindow::windowAndFocus()
{
    TTestForm form(Settings());
    QCOMPARE(form.objectName(), QString("FormMain"));
    QCOMPARE(form.windowTitle(), QString("Pulmek"));
    QCOMPARE(form.size(), QSize(692, 445));
    QCOMPARE(form.minimumSize(), QSize(692, 445)); // its default is its least; it grows from there
    QVERIFY(form.maximumWidth() > 692 && form.maximumHeight() > 445);
    QCOMPARE(form.pos(), QPoint(199, 121));
    QCOMPARE(form.font().family(), QString("Arial"));
    QCOMPARE(form.font().pixelSize(), 12);
    QCOMPARE(form.PageControl->count(), 7);
    const QStringList pages{"Common Settings", "Header",   "Footer", "Folder Header",
                            "Folder Footer",   "Url Data", "Preview"};
    // The order of the tabs is not that of the numbers in the object names: TabSheet5 comes first,
    // and the sixth page, Url Data, is named Memo.
    const QStringList pageNames{"TabSheet5", "TabSheet1", "TabSheet2", "TabSheet3",
                                "TabSheet4", "Memo",      "TabSheet6"};
    for (int i = 0; i < 7; ++i) {
        QCOMPARE(form.PageControl->tabText(i), pages[i]);
        QCOMPARE(form.PageControl->widget(i)->objectName(), pageNames[i]);
    }
    QCOMPARE(form.PageControl->currentWidget(), form.TabSheet5);
    // findChildren goes down into child dialogs too; the window() test keeps to the buttons that
    // stand in this window.
    for (QPushButton *button : form.findChildren<QPushButton *>())
        if (button->window() == &form)
            QVERIFY(!button->isDefault() && !button->autoDefault());

    form.show();
    // Only an active window has a focus widget, and the focus checks below need one.
    QVERIFY(QTest::qWaitForWindowActive(&form));
    QCOMPARE(QApplication::focusWidget(), form.ButtonStart);
    // The order Tab must follow from the Generate button. It is not quite the order on screen:
    // Delete scheme comes before Save scheme, though it stands to the right of it.
    const QList<QWidget *> order{form.ButtonExit,      form.ButtonSaveAs,    form.ButtonSearchFolder,
                                 form.PageControl,     form.CheckBoxEncode,  form.CheckBoxUnixLineBreaks,
                                 form.ListBoxSchemes,  form.ButtonAddScheme, form.ButtonDeleteScheme,
                                 form.ButtonSaveScheme};
    for (QWidget *expected : order) {
        // Sent to whatever has the focus now, so the walk follows the window's real chain and
        // stops at the first wrong step.
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        QWidget *focus = QApplication::focusWidget();
        // The page control takes the focus on its tab bar.
        QVERIFY2(focus == expected || focus->parentWidget() == expected, qPrintable(focus->objectName()));
    }
}

void TestMainWindow::shapeOfTheTree()
{
    // Merge, order and filter: loaded from the scheme, kept in it, the filter's error shown under
    // its field as it is typed, and the twins merged said in the summary.
    const QString b = FDir.filePath("b.html");
    const QString c = FDir.filePath("c.html");
    testutil::WriteBytes(b, "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"http://x/\">X</A>\n"
                            "<DT><A HREF=\"http://a/\">A</A>\n</DL><p>\n");
    testutil::WriteBytes(c,
                         "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"HTTP://X:80\">X2</A>\n"
                         "</DL><p>\n");
    const QString path =
        Settings("[Common]\nScheme=S\n[S]\nBaseDir=" + b.toUtf8() + "\nBaseDir2=" + c.toUtf8() +
                 "\nMerge=1\nOrder=name\nFoldersFirst=0\nMemoUrlData0=$title0\n");
    {
        TTestForm form(path);
        form.show();
        QVERIFY(form.CheckBoxMerge->isChecked());
        QCOMPARE(form.ComboBoxOrder->currentIndex(), int(TPageOrder::Name));
        QVERIFY(!form.CheckBoxFoldersFirst->isChecked());
        QVERIFY(form.CheckBoxFoldersFirst->isEnabled());
        QVERIFY(form.LabelFilterError->isHidden());
        form.Generate();
        QCOMPARE(form.Page(), QStringList({"A", "X"}));
        QVERIFY2(form.LabelDir->text().contains("1 twin merged"), qPrintable(form.LabelDir->text()));

        form.EditFilter->setFocus();
        QTest::keyClicks(form.EditFilter, "tag:");
        QVERIFY(form.LabelFilterError->isVisible());
        QVERIFY2(form.LabelFilterError->text().contains("tag: needs a value"),
                 qPrintable(form.LabelFilterError->text()));
        QTest::keyClicks(form.EditFilter, "x OR X");
        QVERIFY(form.LabelFilterError->isHidden());
        form.ComboBoxOrder->setCurrentIndex(int(TPageOrder::Kept));
        QVERIFY(!form.CheckBoxFoldersFirst->isEnabled());
        form.Generate();
        QCOMPARE(form.Page(), QStringList({"X"}));
        form.ButtonSaveScheme->click();
    }
    const QByteArray saved = ReadBytes(path);
    QVERIFY2(saved.contains("Merge=1\n") && saved.contains("Filter=tag:x OR X\n") &&
                 saved.contains("FoldersFirst=0\n") && !saved.contains("Order="),
             saved.constData());
}

void TestMainWindow::folderPicker()
{
    // A bookmarks file's folders, each with the bookmarks in it and below; the base chosen names
    // the folder as a base does ("\/" for a slash in a title). A file that cannot be read says so,
    // and leaves the whole file to take.
    const QString file = FDir.filePath("picked.html");
    WriteBytes(file, "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<TITLE>T</TITLE>\n<DL><p>\n"
                     "<DT><H3>a/b</H3>\n<DL><p>\n<DT><A HREF=\"http://x/\">X</A>\n"
                     "<DT><H3>Deep</H3>\n<DL><p>\n<DT><A HREF=\"http://y/\">Y</A>\n</DL><p>\n</DL><p>\n"
                     "<DT><A HREF=\"http://z/\">Z</A>\n</DL><p>\n");
    TFolderPicker picker(nullptr, file);
    QTRY_VERIFY_WITH_TIMEOUT(picker.Read(), 10000);
    auto *tree = picker.findChild<QTreeWidget *>("FolderPickerTree");
    QCOMPARE(tree->topLevelItemCount(), 1);
    const QTreeWidgetItem *top = tree->topLevelItem(0);
    QCOMPARE(top->text(0), QString("T (the whole file)"));
    QCOMPARE(top->text(1), QString("3"));
    QCOMPARE(picker.ChosenBase(), file);
    QTreeWidgetItem *slash = top->child(0);
    QCOMPARE(slash->text(0), QString("a/b"));
    QCOMPARE(slash->text(1), QString("2"));
    tree->setCurrentItem(slash->child(0));
    QCOMPARE(picker.ChosenBase(), file + "/a\\/b/Deep");

    const QString bad = FDir.filePath("bad.json");
    WriteBytes(bad, "{\"roots\": {");
    TFolderPicker refused(nullptr, bad);
    QTRY_VERIFY_WITH_TIMEOUT(refused.Read(), 10000);
    QVERIFY2(refused.findChild<QLabel *>("FolderPickerStatus")->text().contains("cannot be read"),
             qPrintable(refused.findChild<QLabel *>("FolderPickerStatus")->text()));
    QCOMPARE(refused.ChosenBase(), bad);
}

void TestMainWindow::startWithoutSettings()
{
    const QString path = Settings();
    TTestForm form(path);
    QCOMPARE(form.CurrentScheme(), QString("Default"));
    QCOMPARE(form.LabelCurrentScheme->text(), QString("Default"));
    QCOMPARE(form.ListBoxSchemes->count(), 0);
    QCOMPARE(form.BaseDir(), QString()); // no folder chosen
    QVERIFY(form.LabelDir->text().isEmpty());
    QVERIFY(!form.CheckBoxEncode->isChecked());
    QVERIFY(!form.Encode());
    for (QPlainTextEdit *editor :
         {form.MemoHeader, form.MemoFooter, form.MemoFolderHeader, form.MemoFolderFooter, form.MemoUrlData})
        QVERIFY(editor->toPlainText().isEmpty());
    // Starting up must not write a settings file by itself.
    QVERIFY(!QFile::exists(path));
}

void TestMainWindow::startWithSettings()
{
    TTestForm form(Settings("[Common]\nScheme=News\n[Schemes]\n0=Zoo\n1=News\n2=alpha\n[News]\nBaseDir=/fav\n"
                            "Encode=1\nMemoHeader0=<html>\nMemoHeader1=\nMemoUrlData0=$title1\n"));
    QCOMPARE(form.CurrentScheme(), QString("News"));
    QCOMPARE(form.LabelCurrentScheme->text(), QString("News"));
    // Sorted without regard to case: the file lists Zoo, News, alpha, and a plain byte order would
    // put News and Zoo before alpha.
    QCOMPARE(form.ListBoxSchemes->item(0)->text(), QString("alpha"));
    QCOMPARE(form.ListBoxSchemes->item(1)->text(), QString("News"));
    QCOMPARE(form.ListBoxSchemes->item(2)->text(), QString("Zoo"));
    QCOMPARE(form.BaseDir(), QString("/fav"));
    QCOMPARE(form.LabelDir->text(), QString("/fav")); // the base that Generate will use
    QVERIFY(form.CheckBoxEncode->isChecked());
    QVERIFY(form.Encode());
    // In the editor each template line ends with a break, so "<html>" and an empty line become
    // "<html>" and two breaks. Reading the lines back drops the last break and not the empty line.
    QCOMPARE(form.MemoHeader->toPlainText(), QString("<html>\n\n"));
    QCOMPARE(form.TemplateLines(TTemplate::Header), QStringList({"<html>", ""}));
    QCOMPARE(form.TemplateLines(TTemplate::UrlData), QStringList{"$title1"});
    // The scheme in use is named by the label alone; the list starts with nothing selected.
    QVERIFY(form.ListBoxSchemes->selectedItems().isEmpty());
}

void TestMainWindow::generate()
{
    TTestForm form(Settings("[Common]\nScheme=S\n[S]\nBaseDir=" + FTree.toUtf8() +
                            "\nMemoHeader0=H\nMemoFolderHeader0=FH $title0\nMemoFolderFooter0=FF $title0\n"
                            "MemoUrlData0=$title0 = $url\nMemoFooter0=F\n"));
    QCOMPARE(form.LabelDir->text(), FTree); // the base that Generate will use
    // During the run, the folder being walked (here the run waits in the subfolder).
    form.GeneratePausedAfter(4);
    QCOMPARE(form.ButtonStart->text(), QString("&Stop"));
    // Four steps are the start of Fav, its two bookmarks and the start of sub, so the run is held
    // inside the subfolder. The label is polled because it need not have caught up yet.
    QTRY_COMPARE(form.LabelDir->text(), FTree + "/sub");
    form.ResumeRun();
    form.WaitUntilIdle();
    // A folder's own bookmarks come first, then its subfolders, and each footer closes the header
    // that belongs to it. The angle brackets stay raw since Encode is off. The base counts as a
    // folder, which makes two with sub.
    QCOMPARE(form.Page(), QStringList({"H", "FH Fav", "A <1> = http://a/", "b = http://b/", "FH sub",
                                       "x = http://x/", "FF sub", "FF Fav", "F"}));
    QCOMPARE(form.ButtonStart->text(), QString("&Generate"));
    // Then what the run made, beside the base, until the sources change.
    QVERIFY2(QRegularExpression("^" + QRegularExpression::escape(FTree) +
                                ": 3 bookmarks in 2 folders, [0-9]+\\.[0-9] s$")
                 .match(form.LabelDir->text())
                 .hasMatch(),
             qPrintable(form.LabelDir->text()));
    QVERIFY(form.Stopped());
    // A second run gives the same page.
    const QStringList first = form.Page();
    form.Generate();
    QCOMPARE(form.Page(), first);
}

void TestMainWindow::stopClickDuringRun()
{
    TTestForm form(Settings("[Common]\nScheme=S\n[S]\nBaseDir=" + FTree.toUtf8() +
                            "\nMemoFolderHeader0=FH\nMemoFolderFooter0=FF\nMemoUrlData0=U\nMemoFooter0=F\n"));
    // Held after the folder's header and its first bookmark, with two bookmarks still to come.
    form.GeneratePausedAfter(2);
    QCOMPARE(form.ButtonStart->text(), QString("&Stop"));
    QTest::mouseClick(form.ButtonStart, Qt::LeftButton); // Stop
    // The caption stays Stop until the run has ended. A second click in that time must neither
    // start a run nor disturb the stopping.
    QTest::mouseClick(form.ButtonStart, Qt::LeftButton); // while stopping: ignored
    QCOMPARE(form.ButtonStart->text(), QString("&Stop"));
    // The held run can only take notice of the stop once it goes on.
    form.ResumeRun();
    form.WaitUntilIdle();
    QCOMPARE(form.ButtonStart->text(), QString("&Generate"));
    const QStringList page = form.Page();
    // A stopped run still closes each folder it opened and writes the footer. Fewer than the
    // tree's three bookmarks proves that the stop took hold.
    QCOMPARE(page.count("FH"), page.count("FF"));
    QCOMPARE(page.last(), QString("F"));
    QVERIFY(page.count("U") < 3);
}

void TestMainWindow::stopWhileAFileHangs()
{
    // A shortcut file whose open hangs (a network share that stopped answering) holds only the
    // reading thread: the window stays live, and Stop ends the run at once, its page balanced.
    const QString tree = FDir.filePath("Hanging");
    WriteBytes(tree + "/a.url", Shortcut("http://a/"));
    WriteBytes(tree + "/hang.url", Shortcut("http://h/"));
    // The mutex guards both flags: the reading thread sets "hanging" and waits for "release", the
    // test thread does the reverse.
    std::mutex mutex;
    std::condition_variable released;
    bool hanging = false, release = false;
    // Called on the reading thread with the name of a file about to be opened; only hang.url is
    // held.
    ShortcutOpenHook = [&](const QByteArray &name) {
        if (name != "hang.url")
            return;
        std::unique_lock lock(mutex);
        hanging = true;
        // The wait gives the mutex up, so the test can read "hanging" meanwhile. The condition
        // covers a wake without cause and a release that came before the wait.
        released.wait(lock, [&] { return release; });
    };
    // Declared after the flags and before the form, so at the end of the test the form goes first,
    // then this lets the thread go, and the flags go last. It also runs when a check fails early,
    // which would otherwise leave the thread waiting.
    const auto cleanUp = qScopeGuard([&] {
        {
            const std::lock_guard lock(mutex);
            release = true;
        }
        released.notify_all();
        // The hook refers to locals of this test, so the reading thread must be done before the
        // hook is taken away and the locals vanish.
        QVERIFY(TReadAhead::WaitForSources(std::chrono::seconds(30)));
        ShortcutOpenHook = nullptr;
    });
    TTestForm form(
        Settings("[Common]\nScheme=S\n[S]\nBaseDir=" + tree.toUtf8() +
                 "\nMemoFolderHeader0=FH\nMemoFolderFooter0=FF\nMemoUrlData0=$url\nMemoFooter0=F\n"));
    form.show();
    // The run holds once it has the folder's header and a.url, while the walk goes on to hang.url.
    form.GeneratePausedAfter(2);
    // Stop is only worth testing once the thread truly hangs. Each try takes the lock for one look
    // at the flag.
    QTRY_VERIFY_WITH_TIMEOUT(([&] {
                                 const std::lock_guard lock(mutex);
                                 return hanging;
                             }()),
                             10000);
    QVERIFY(form.Running());
    QTest::mouseClick(form.ButtonStart, Qt::LeftButton); // Stop
    form.ResumeRun();
    // The file still hangs here, since it is released only on leaving the test: a run that waited
    // for its reading thread would use up the two seconds.
    QTRY_VERIFY_WITH_TIMEOUT(!form.Running(), 2000);
    // The hanging file is left out, while the folder's footer and the page's footer are there.
    QCOMPARE(form.Page(), QStringList({"FH", "http://a/", "FF", "F"}));
}

void TestMainWindow::checkLinksProgressAndStop()
{
    // The check box checks links; while they are checked a progress bar shows how far, and Stop
    // ends the check at once, the last page kept.
    THttpTestServer server;
    const QString file = FDir.filePath("links.html");
    WriteBytes(file, "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<H1>B</H1>\n<DL><p>\n<DT><A HREF=\"" +
                         server.Url("/ok").toUtf8() + "\">a</A>\n<DT><A HREF=\"" +
                         server.Url("/hang").toUtf8() + "\">b</A>\n</DL><p>\n");
    const QString settings = Settings("[Common]\nScheme=S\n[S]\nBaseDir=" + file.toUtf8() +
                                      "\nLinkTimeout=60\nLinksPerHost=0\nMemoUrlData0=${status}\n");
    TTestForm form(settings);
    form.Run().Generator().SetLinkCachePath(FDir.filePath("links-cache.sqlite"));
    form.show();
    QVERIFY(!form.CheckBoxCheckLinks->isChecked());
    form.Generate();
    const QStringList last = form.Page();
    QCOMPARE(last, QStringList({"unchecked", "unchecked"}));
    QVERIFY(server.Requests().empty());

    form.CheckBoxCheckLinks->click();
    QVERIFY(form.Scheme().CheckLinks);
    QTest::mouseClick(form.ButtonStart, Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(form.ProgressBarLinks->isVisible() && form.ProgressBarLinks->value() == 1,
                             10000);
    QCOMPARE(form.ProgressBarLinks->maximum(), 2);
    QTest::mouseClick(form.ButtonStart, Qt::LeftButton); // Stop
    QTRY_VERIFY_WITH_TIMEOUT(!form.Running(), 5000);
    QVERIFY(!form.ProgressBarLinks->isVisible());
    QCOMPARE(form.Page(), last);
    QVERIFY(form.LabelDir->text().contains("stopped while its links were checked"));

    // Dead links left out: the choice is the scheme's, and the settings file keeps it; a setting
    // out of its range is the default.
    QCOMPARE(form.Scheme().Links.TimeoutMs, 60'000);
    QCOMPARE(form.Scheme().Links.PerHost, 2);
    form.ComboBoxDeadLinks->setCurrentIndex(2);
    QCOMPARE(form.Scheme().DeadLinks, TDeadLinks::Drop);
    form.ButtonSaveScheme->click();
    const QByteArray saved = ReadBytes(settings);
    QVERIFY2(saved.contains("CheckLinks=1\n") && saved.contains("DeadLinks=drop\n") &&
                 saved.contains("LinkTimeout=60\n") && !saved.contains("LinksPerHost"),
             saved.constData());
}

void TestMainWindow::closeDuringRun()
{
    TTestForm form(Settings("[Common]\nScheme=S\n[S]\nBaseDir=" + FTree.toUtf8() + "\nMemoUrlData0=U\n"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.GeneratePausedAfter(1);
    // Exit during a run only asks for the window to close; unlike Stop it does not cut the run
    // short.
    QTest::mouseClick(form.ButtonExit, Qt::LeftButton);
    QVERIFY(form.isVisible()); // stays open and live during the run
    form.ResumeRun();
    QTRY_VERIFY(!form.isVisible());      // the window closed once the run had ended
    QCOMPARE(form.Page().count("U"), 3); // which went on to its end
}

void TestMainWindow::formDestroySaves()
{
    const QString path = Settings();
    TTestForm form(path);
    // A line with blanks at its ends is saved in quotes, so they survive being read back; "second"
    // needs none.
    form.MemoHeader->setPlainText("  kept spaces  \nsecond");
    QTest::mouseClick(form.CheckBoxEncode, Qt::LeftButton);
    // Called directly, so the saved file can be read while the form still exists.
    form.FormDestroy();
    // The templates left empty write no key at all, whereas an empty base folder does.
    QCOMPARE(ReadBytes(path), QByteArray("[Common]\nScheme=Default\n[Default]\nBaseDir=\nEncode=1\n"
                                         "MemoHeader0=\"  kept spaces  \"\nMemoHeader1=second\n"));
}

void TestMainWindow::saveAsBeforeAnyRun()
{
    TTestForm form(Settings());
    const QString target = FDir.filePath("empty.htm");
    QString offered;
    // The click below returns only when the dialog has closed, so the answer has to be in place
    // before it.
    AnswerNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        offered = dialog->selectedFiles().value(0);
        TypeFileName(dialog, target);
        // QFileDialog declares accept() protected and QDialog has it public. The call is virtual,
        // so the file dialog's own version still runs, with its checks of the name.
        static_cast<QDialog *>(dialog)->accept();
    });
    QTest::mouseClick(form.ButtonSaveAs, Qt::LeftButton);
    QCOMPARE(QFileInfo(offered).fileName(), QString("default.htm"));
    QVERIFY(QFile::exists(target));
    // Without a run the page is empty, and saving it makes a file of no bytes instead of refusing.
    QCOMPARE(ReadBytes(target), QByteArray());
}

void TestMainWindow::saveAsRemembersNameAndFilter()
{
    // The base is the subfolder, which has a single bookmark, so the saved page is one line.
    TTestForm form(
        Settings("[Common]\nScheme=S\n[S]\nBaseDir=" + FTree.toUtf8() + "/sub\nMemoUrlData0=$url\n"));
    form.Generate();
    const QString folder = FDir.filePath("saved");
    QDir().mkpath(folder);
    WriteBytes(folder + "/nodot", "x");
    // Already there, so saving under this name brings up the question before replacing; the new
    // content then shows that it was replaced.
    WriteBytes(folder + "/page.htm", "old");
    QStringList filters;
    bool nodotListed = false;
    AnswerNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        filters = dialog->nameFilters();
        dialog->setDirectory(folder);
        dialog->selectNameFilter(filters.value(1));
        // The list of Qt's own dialog. Its model is filled in the background, hence the wait below
        // until both files are in it.
        auto *view = dialog->findChild<QListView *>("listView");
        // "All files" lists every file, also one without a dot.
        QTRY_VERIFY(view->model()->rowCount(view->rootIndex()) >= 2);
        for (int i = 0; i < view->model()->rowCount(view->rootIndex()); ++i)
            nodotListed |= view->model()->index(i, 0, view->rootIndex()).data().toString() == "nodot";
        TypeFileName(dialog, folder + "/page.htm");
        // The question opens inside accept(), so its answer is arranged here, after the dialog's
        // own answer has begun and before accept() is called.
        AnswerNextModal([](QWidget *confirm) { // the question before replacing
            auto *box = qobject_cast<QMessageBox *>(confirm);
            QVERIFY(box);
            box->button(QMessageBox::Yes)->click();
        });
        static_cast<QDialog *>(dialog)->accept();
    });
    QTest::mouseClick(form.ButtonSaveAs, Qt::LeftButton);
    QCOMPARE(filters.size(), 2);
    QVERIFY(nodotListed);
    // Lines end with CR and LF, as the check box for Unix line breaks is off.
    QCOMPARE(ReadBytes(folder + "/page.htm"), QByteArray("http://x/\r\n"));
    QCOMPARE(form.LabelDir->text(), FTree + "/sub: the page was saved to " + folder + "/page.htm");

    // The second dialog must open with the file and the filter of the first. It is rejected, so it
    // serves only to look.
    QString offered;
    QString offeredFilter;
    AnswerNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        offered = dialog->selectedFiles().value(0);
        offeredFilter = dialog->selectedNameFilter();
        dialog->reject();
    });
    QTest::mouseClick(form.ButtonSaveAs, Qt::LeftButton);
    QCOMPARE(offered, folder + "/page.htm");
    QCOMPARE(offeredFilter, QString("All files (*)"));
    // The filters may carry more text after the caption, so only their beginnings are compared.
    QVERIFY(filters.value(0).startsWith("HTML files (*.htm)"));
    QVERIFY(filters.value(1).startsWith("All files (*)"));
}

void TestMainWindow::saveAsOffersTheSchemesType()
{
    // A scheme's file type names the dialog's first choice and the name offered, in the folder the
    // last page went to; a page saved as another type makes that the scheme's.
    TTestForm form(Settings("[Common]\nScheme=S\n[S]\nFileType=md\nBaseDir=" + FTree.toUtf8() +
                            "/sub\nMemoUrlData0=$url\n"));
    form.Generate();
    const QString folder = FDir.filePath("typed");
    QDir().mkpath(folder);
    QStringList filters;
    QString offered;
    const auto save = [&](const QString &name) {
        AnswerNextModal([&, name](QWidget *modal) {
            auto *dialog = qobject_cast<QFileDialog *>(modal);
            filters = dialog->nameFilters();
            offered = dialog->selectedFiles().value(0);
            if (name.isEmpty()) {
                dialog->reject();
                return;
            }
            TypeFileName(dialog, name);
            static_cast<QDialog *>(dialog)->accept();
        });
        QTest::mouseClick(form.ButtonSaveAs, Qt::LeftButton);
    };
    save(folder + "/links");
    QCOMPARE(filters.value(0), QString("Markdown files (*.md) (*.md)"));
    QVERIFY(offered.endsWith("/default.md"));
    QCOMPARE(ReadBytes(folder + "/links.md"), QByteArray("http://x/\r\n")); // the type's extension added
    save(QString());
    QCOMPARE(offered, folder + "/links.md");
    save(folder + "/links.csv");
    QCOMPARE(form.Scheme().FileType, QString("csv"));
    save(QString());
    QCOMPARE(filters.value(0), QString("CSV files (*.csv) (*.csv)"));
    QCOMPARE(offered, folder + "/links.csv");
    form.SetFileTypeForTest(QString()); // HTML: as it always was
    save(QString());
    QCOMPARE(filters.value(0), QString("HTML files (*.htm) (*.htm)"));
    QCOMPARE(offered, folder + "/links.htm");
}

void TestMainWindow::openInBrowserThatCannotStart()
{
    // The desktop's opener runs and finds no browser: the window says so once it has ended.
#if defined(__SANITIZE_THREAD__)
    QSKIP("ThreadSanitizer cannot follow a process started from a program with threads");
#endif
    const QString bin = FDir.filePath("nobrowser");
    WriteBytes(bin + "/xdg-open", "#!/bin/sh\necho 'no method available for opening' >&2\nexit 3\n");
    QFile::setPermissions(bin + "/xdg-open", QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    const QByteArray path = qgetenv("PATH");
    qputenv("PATH", QFile::encodeName(bin));
    const auto restore = qScopeGuard([&path] { qputenv("PATH", path); });
    TTestForm form(
        Settings("[Common]\nScheme=S\n[S]\nBaseDir=" + FTree.toUtf8() + "/sub\nMemoUrlData0=$url\n"));
    form.Generate();
    TErrorBox box;
    box.Expect();
    QTest::mouseClick(form.ButtonOpenPreview, Qt::LeftButton);
    QTRY_VERIFY(box.Seen);
    QVERIFY2(box.Text.startsWith("No browser could be started to open ") &&
                 box.Text.contains("no method available for opening"),
             qPrintable(box.Text));
}

void TestMainWindow::editorsTypeTabs()
{
    // Tab types a tab into a template (a tab-separated page needs them), Ctrl+Tab and
    // Ctrl+Shift+Tab move the focus on and back; the editors show the system's fixed font.
    TTestForm form(Settings());
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    form.PageControl->setCurrentWidget(form.Memo);
    form.MemoUrlData->setFocus();
    form.MemoUrlData->setPlainText(QString());
    QTest::keyClicks(form.MemoUrlData, "a");
    QTest::keyClick(form.MemoUrlData, Qt::Key_Tab);
    QTest::keyClicks(form.MemoUrlData, "b");
    QCOMPARE(form.TemplateLines(TTemplate::UrlData), QStringList{"a\tb"});
    QCOMPARE(QApplication::focusWidget(), form.MemoUrlData);
    QTest::keyClick(form.MemoUrlData, Qt::Key_Tab, Qt::ControlModifier);
    QVERIFY(QApplication::focusWidget() != form.MemoUrlData);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backtab, Qt::ShiftModifier);
    QCOMPARE(QApplication::focusWidget(), form.MemoUrlData);
    QTest::keyClick(form.MemoUrlData, Qt::Key_Backtab, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(QApplication::focusWidget() != form.MemoUrlData);
    QCOMPARE(form.TemplateLines(TTemplate::UrlData), QStringList{"a\tb"});
    QCOMPARE(QFontInfo(form.MemoUrlData->font()).fixedPitch(), QFontInfo(FixedFont()).fixedPitch());
}

void TestMainWindow::templateStatusUnderEditor()
{
    // Below each editor, as the template is typed: a name that is almost a field's, and a filter
    // that cannot be made (which stops a run), each gone once mended.
    TTestForm form(Settings());
    QLabel *status = form.LabelTemplateStatus[size_t(TTemplate::UrlData)];
    QCOMPARE(status->objectName(), QString("LabelUrlDataStatus"));
    QCOMPARE(status->parentWidget(), form.Memo);
    form.MemoUrlData->setPlainText("<a>${Title}</a>");
    QCOMPARE(status->toolTip(), QString("${Title} (Url Data, line 1) is no field; ${title} is meant?"));
    form.MemoUrlData->setPlainText("<a>${title|mdd}</a>");
    QCOMPARE(status->toolTip(), QString("unknown filter |mdd in ${title|mdd} (Url Data, line 1)"));
    form.MemoUrlData->setPlainText("<a>${title|md}</a>");
    QCOMPARE(status->text(), QString());
    form.MemoFolderHeader->setPlainText("x\n${levle}");
    QCOMPARE(form.LabelTemplateStatus[size_t(TTemplate::FolderHeader)]->toolTip(),
             QString("${levle} (Folder Header, line 2) is no field; ${level} is meant?"));
}

void TestMainWindow::encodeToggledMidRun()
{
    const QString tree = FDir.filePath("encode");
    for (const char *name : {"<1>.url", "<2>.url", "<3>.url"})
        WriteBytes(tree + "/" + name, Shortcut("u"));
    TTestForm form(
        Settings("[Common]\nScheme=S\n[S]\nBaseDir=" + tree.toUtf8() + "\nMemoUrlData0=$title1\n"));
    form.GeneratePausedAfter(2); // the folder begun, the first bookmark on the page
    // Clicked while the run is held, with one bookmark done and two to come.
    QTest::mouseClick(form.CheckBoxEncode, Qt::LeftButton);
    form.ResumeRun();
    form.WaitUntilIdle();
    // The setting is looked at for each bookmark and not once at the start: the line already on
    // the page stays as it was, and the later two are encoded.
    QCOMPARE(form.Page(), QStringList({"<1>", "&lt;2&gt;", "&lt;3&gt;"}));
    QVERIFY(form.Encode());
}

void TestMainWindow::typedLines_data()
{
    QTest::addColumn<QString>("text");      // what is typed into the Url Data editor
    QTest::addColumn<QStringList>("lines"); // the template's lines
    QStringList words;
    // Sixty words make a line much wider than the editor's 641 pixels, so it is sure to wrap on
    // screen.
    for (int i = 0; i < 60; ++i)
        words << QString("word%1").arg(i);
    const QString line = words.join(' ');
    QTest::newRow("a line longer than the editor") << line + "\n" << QStringList{line};
    // Tabs, and then 200 letters without a blank where a wrap could fall.
    QTest::newRow("one appended column") << "folder\ttitle\turl\t" + QString(200, 'x') + "\n"
                                         << QStringList{"folder\ttitle\turl\t" + QString(200, 'x')};
    // The last line counts with or without a break after it.
    QTest::newRow("no line break at the end") << "a\nb" << QStringList{"a", "b"};
    // Five breaks end five lines: the last break closes the empty fifth line and does not open a
    // sixth.
    QTest::newRow("empty lines, blanks and tabs kept") << "\n  a  \n\n\tb\n\n"
                                                       << QStringList{"", "  a  ", "", "\tb", ""};
}

void TestMainWindow::typedLines()
{
    // A template line is a line as typed: the editor wraps long lines on screen only, so the
    // template and the page do not change with the editor's width, and it is saved as typed.
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    const QString settings = Settings("[Common]\nScheme=S\n[S]\nBaseDir=" + FTree.toUtf8() + "/sub\n");
    {
        // The block destroys this form before a second one opens the same settings file.
        TTestForm form(settings);
        form.show();
        // The button that saves the scheme stands on this page, and a click needs it visible.
        form.PageControl->setCurrentWidget(form.TabSheet5);
        QVERIFY(QTest::qWaitForWindowExposed(&form));
        form.MemoUrlData->setPlainText(text);
        QCOMPARE(form.TemplateLines(TTemplate::UrlData), lines);
        // Much narrower, so the wrapping on screen changes; the lines must not.
        form.MemoUrlData->resize(120, 241);
        QCOMPARE(form.TemplateLines(TTemplate::UrlData), lines);
        form.Generate();
        // The base has one bookmark and the text has no placeholder, so the page is the template
        // exactly once.
        QCOMPARE(form.Page(), lines);
        QTest::mouseClick(form.ButtonSaveScheme, Qt::LeftButton);
    }
    TTestForm again(settings);
    QCOMPARE(again.TemplateLines(TTemplate::UrlData), lines);
}

void TestMainWindow::errorShowsBoxAndGoesOn_data()
{
    // The window in the language of the locale: its captions, the file types of Save as and the
    // messages, English by default.
    QTest::addColumn<QString>("locale");
    // Nine captions in the order the test collects them: the Generate button, the seven tabs, then
    // the one check box.
    QTest::addColumn<QStringList>("captions"); // Generate, the tabs, the check boxes
    QTest::addColumn<QStringList>("fileTypes");
    QTest::addColumn<QString>("cannotCreate");
    QTest::addColumn<QString>("noFolder");
    QTest::newRow("English") << "en_US"
                             << QStringList{"&Generate", "Common Settings", "Header",
                                            "Footer",    "Folder Header",   "Folder Footer",
                                            "Url Data",  "Preview",         "Encode special characters"}
                             << QStringList{"HTML files (*.htm)", "All files (*)"} << "Cannot create file %1"
                             << "No folder chosen: select a Favorites (bookmarks) directory first";
    // Not only the words differ: the pattern shown for all files is *.* here and * in English.
    QTest::newRow("German") << "de_DE" << QStringList{"&Erzeugen",
                                                      "Allgemeine Einstellungen",
                                                      "Kopf",
                                                      "Fuß",
                                                      "Ordnerkopf",
                                                      "Ordnerfuß",
                                                      "URL-Daten",
                                                      "Vorschau",
                                                      "Sonderzeichen kodieren"}
                            << QStringList{"HTML-Dateien (*.htm)", "alle Dateien (*.*)"}
                            << "Datei %1 kann nicht erstellt werden"
                            << "Kein Ordner gewählt: zuerst einen Favoriten-(Lesezeichen-)Ordner wählen";
}

void TestMainWindow::errorShowsBoxAndGoesOn()
{
    QFETCH(QString, locale);
    QFETCH(QStringList, captions);
    QFETCH(QStringList, fileTypes);
    QFETCH(QString, cannotCreate);
    QFETCH(QString, noFolder);
    // Installed before the form is built, so that the form takes its captions in this language.
    InstallTranslations(QLocale(locale));
    // Back to English also when a check fails, since the other tests expect English captions and
    // messages.
    const auto english = qScopeGuard([] { InstallTranslations(QLocale(QLocale::English)); });
    TTestForm form(Settings());
    form.show();
    QStringList shown{form.ButtonStart->text()};
    for (int i = 0; i < form.PageControl->count(); ++i)
        shown << form.PageControl->tabText(i);
    shown << form.CheckBoxEncode->text();
    QCOMPARE(shown, captions);
    // A plain file where the path needs a folder: creating a file below it fails for any user,
    // even one whom permissions do not stop.
    WriteBytes(FDir.filePath("afile"), "x");
    const QString target = FDir.filePath("afile/page.htm");
    // Outlives the click, for it is filled while the box is on screen and read afterwards.
    TErrorBox box;
    QStringList offered;
    AnswerNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        offered = dialog->nameFilters();
        TypeFileName(dialog, target);
        // Before accept(), because the error box opens before the click on Save as returns.
        box.Expect();
        static_cast<QDialog *>(dialog)->accept();
    });
    QTest::mouseClick(form.ButtonSaveAs, Qt::LeftButton);
    QCOMPARE(offered.size(), fileTypes.size());
    for (qsizetype i = 0; i < offered.size(); ++i)
        QVERIFY2(offered.at(i).startsWith(fileTypes.at(i) + " ("), qPrintable(offered.at(i)));
    // The system's own reason follows the translated message and stays in English in both rows.
    QVERIFY(box.Seen);
    QCOMPARE(box.Title, QString("Pulmek"));
    // The file, and the system's reason.
    QCOMPARE(box.Text, cannotCreate.arg(target) + ": Not a directory.");
    QVERIFY(form.isVisible());
    // The program goes on. The default base is no folder: that is said too.
    TErrorBox noFolderBox;
    noFolderBox.Expect();
    QTest::mouseClick(form.ButtonStart, Qt::LeftButton);
    QVERIFY(noFolderBox.Seen);
    QCOMPARE(noFolderBox.Text, noFolder + ".");
    // The caption never stayed at Stop: no run was begun without a folder.
    QCOMPARE(form.ButtonStart->text(), captions.first());
}

void TestMainWindow::partsNotReadShownAfterRun()
{
    // One box after the run names what could not be read; the page is made all the same.
    const QString tree = FDir.filePath("Broken");
    WriteBytes(tree + "/a.url", Shortcut("http://a/"));
    // A link to nothing: the folder lists it, but opening it fails with "No such file or
    // directory".
    QCOMPARE(::symlink("nowhere", QFile::encodeName(tree + "/gone.url").constData()), 0);
    TTestForm form(
        Settings("[Common]\nScheme=S\n[S]\nBaseDir=" + tree.toUtf8() + "\nMemoUrlData0=$title0 $url\n"));
    form.show();
    TErrorBox box;
    // Arranged before Generate, since the box holds that call until it is answered.
    box.Expect();
    form.Generate();
    QVERIFY(box.Seen);
    QCOMPARE(box.Text,
             QString("A part of the source could not be read; the page was made without it:\n%1/gone.url: "
                     "No such file or directory.")
                 .arg(tree));
    QCOMPARE(form.Page(), QStringList({"a http://a/", "gone ???"}));
    QCOMPARE(form.ButtonStart->text(), QString("&Generate"));
}

void TestMainWindow::emptyBaseFolderStartsNoRun()
{
    // Cancel in the picker empties the base folder; Generate then walks nothing and keeps the page.
    TTestForm form(Settings());
    form.show();
    // Sets the base without the menu, so that there is a page to keep when the folder is emptied.
    form.SetBaseDirForTest(FTree);
    form.MemoUrlData->setPlainText("$title0");
    form.Generate();
    const QStringList page = form.Page();
    QCOMPARE(page, QStringList({"A <1>", "b", "x"}));
    windowtest::ChooseInNextMenu(QString()); // closed without a choice
    QTest::mouseClick(form.ButtonSearchFolder, Qt::LeftButton);
    // Closing the menu is no way to keep the old folder: it empties it.
    QCOMPARE(form.BaseDir(), QString());
    TErrorBox box;
    box.Expect();
    QTest::mouseClick(form.ButtonStart, Qt::LeftButton);
    QVERIFY(box.Seen);
    QCOMPARE(box.Text, QString("No folder chosen: select a Favorites (bookmarks) directory first."));
    // The refused start leaves the page of the last run alone, so it can still be saved.
    QCOMPARE(form.Page(), page);
    QCOMPARE(form.ButtonStart->text(), QString("&Generate"));
    QCOMPARE(form.LabelDir->text(), QString());
    QVERIFY(form.Stopped());
}

void TestMainWindow::chooseFolder_data()
{
    // Where the picker opens, and what is typed into it; paths below the test folder.
    QTest::addColumn<QString>("baseDir"); // the base folder before the click
    QTest::addColumn<QString>("opensAt");
    QTest::addColumn<QString>("typed");
    // No folder "none" exists below the test folder, so the picker falls back to Favorites in the
    // home folder.
    QTest::newRow("Favorites, below it") << "none"
                                         << "home/Favorites"
                                         << "home/Favorites/Sub";
    QTest::newRow("the base folder, anywhere else") << "Fav"
                                                    << "Fav"
                                                    << "home/Favorites/Sub/Deeper";
    // The picker starts in Favorites but does not keep the user there.
    QTest::newRow("outside Favorites") << "none"
                                       << "home/Favorites"
                                       << "Fav/sub";
}

void TestMainWindow::chooseFolder()
{
    QFETCH(QString, baseDir);
    QFETCH(QString, opensAt);
    QFETCH(QString, typed);
    TTestForm form(Settings());
    form.SetBaseDirForTest(FDir.filePath(baseDir));
    QString title, directory;
    // Two answers are waiting: the menu takes this one first, and the picker that its entry opens
    // takes the next.
    windowtest::ChooseInNextMenu("A folder of shortcut files");
    AnswerNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        title = dialog->windowTitle();
        // Noted before a name is typed, so it is the folder the picker itself opened at.
        directory = dialog->directory().absolutePath();
        TypeFileName(dialog, FDir.filePath(typed));
        static_cast<QDialog *>(dialog)->accept();
    });
    QTest::mouseClick(form.ButtonSearchFolder, Qt::LeftButton);
    QCOMPARE(title, QString("Browse for Folder"));
    QCOMPARE(directory, FDir.filePath(opensAt));
    QCOMPARE(form.BaseDir(), FDir.filePath(typed));
    QCOMPARE(form.LabelDir->text(), FDir.filePath(typed));
}

void TestMainWindow::cancelFolderPicker()
{
    // Closing the menu, or cancelling the folder or file picker, empties the base folder.
    for (const QString &entry : {QString(), QString("A folder"), QString("A bookmarks file")}) {
        // A new form each time, with a base to lose; otherwise the second turn would start from a
        // base already empty.
        TTestForm form(Settings("[Common]\nScheme=S\n[S]\nBaseDir=/somewhere\n"));
        windowtest::ChooseInNextMenu(entry);
        // Closing the menu opens no picker, so an answer arranged for one would be left over for
        // some later dialog.
        if (!entry.isEmpty())
            AnswerNextModal([](QWidget *modal) { static_cast<QDialog *>(modal)->reject(); });
        QTest::mouseClick(form.ButtonSearchFolder, Qt::LeftButton);
        QCOMPARE(form.BaseDir(), QString());
        QCOMPARE(form.LabelDir->text(), QString());
    }
}

// Answers the next folder picker once it has read its file: chooses the folder of that title
// (none: the whole file) and takes it.
static void AnswerFolderPicker(const QString &folder = QString())
{
    AnswerNextModal([folder](QWidget *modal) {
        auto *picker = dynamic_cast<TFolderPicker *>(modal);
        if (!picker) {
            static_cast<QDialog *>(modal)->reject();
            QFAIL("no folder picker");
        }
        QTRY_VERIFY_WITH_TIMEOUT(picker->Read(), 10000);
        auto *tree = picker->findChild<QTreeWidget *>("FolderPickerTree");
        const QList<QTreeWidgetItem *> found =
            folder.isEmpty() ? QList<QTreeWidgetItem *>{tree->currentItem()}
                             : tree->findItems(folder, Qt::MatchExactly | Qt::MatchRecursive);
        if (found.isEmpty() || !found.first()) {
            picker->reject();
            QFAIL(qPrintable("no folder " + folder));
        }
        tree->setCurrentItem(found.first());
        picker->accept();
    });
}

void TestMainWindow::chooseSource()
{
    // A bookmarks file through its picker, and a browser's store found in the home folder.
    const QString bookmarks = ChromiumProfile();
    TTestForm form(Settings());
    form.MemoUrlData->setPlainText("$title0 $url");
    windowtest::ChooseInNextMenu("Chromium \u201CDefault\u201D: " + bookmarks);
    AnswerFolderPicker();
    QTest::mouseClick(form.ButtonSearchFolder, Qt::LeftButton);
    QCOMPARE(form.BaseDir(), bookmarks);
    form.Generate();
    QCOMPARE(form.Page(), QStringList{"N http://n/"});
    // One folder of the store, as its picker offers it.
    windowtest::ChooseInNextMenu("Chromium \u201CDefault\u201D: " + bookmarks);
    AnswerFolderPicker("Bar");
    QTest::mouseClick(form.ButtonSearchFolder, Qt::LeftButton);
    QCOMPARE(form.BaseDir(), bookmarks + "/Bar");
    form.Generate();
    QCOMPARE(form.Page(), QStringList{"N http://n/"});

    const QString file = FDir.filePath("exported.html");
    WriteBytes(file,
               "<!DOCTYPE NETSCAPE-Bookmark-file-1>\n<DL><p>\n<DT><A HREF=\"http://e/\">E</A>\n</DL><p>\n");
    windowtest::ChooseInNextMenu("A bookmarks file");
    AnswerNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QFileDialog *>(modal);
        QVERIFY(dialog);
        TypeFileName(dialog, file);
        AnswerFolderPicker();
        static_cast<QDialog *>(dialog)->accept();
    });
    QTest::mouseClick(form.ButtonSearchFolder, Qt::LeftButton);
    QCOMPARE(form.BaseDir(), file);
    form.Generate();
    QCOMPARE(form.Page(), QStringList{"E http://e/"});
    QFile::remove(bookmarks);
}

void TestMainWindow::furtherSources()
{
    // Further sources are added from the menu, shown in the label as a count, walked after the
    // base on one page, and removed all at once.
    const QString bookmarks = ChromiumProfile();
    TTestForm form(Settings());
    form.show();
    form.SetBaseDirForTest(FTree);
    form.MemoUrlData->setPlainText("$title0");
    windowtest::ChooseInNextMenu("Remove the extra sources"); // none yet: the entry is off
    QTest::mouseClick(form.ButtonSearchFolder, Qt::LeftButton);
    QCOMPARE(form.BaseDir(), QString()); // closed without a choice, as always
    form.SetBaseDirForTest(FTree);
    windowtest::ChooseInNextMenu("Add another source", {"Chromium \u201CDefault\u201D: " + bookmarks});
    AnswerFolderPicker();
    QTest::mouseClick(form.ButtonSearchFolder, Qt::LeftButton);
    QCOMPARE(form.BaseDir(), FTree);
    QCOMPARE(form.LabelDir->text(), FTree + " + 1 more");
    QCOMPARE(form.LabelDir->toolTip(), FTree + "\n" + bookmarks); // every source
    form.Generate();
    QCOMPARE(form.Page(), QStringList({"A <1>", "b", "x", "N"}));
    QVERIFY(form.LabelDir->text().startsWith(FTree + " + 1 more: 4 bookmarks in 4 folders, "));
    windowtest::ChooseInNextMenu("Add another source", {QString()}); // second menu closed
    QTest::mouseClick(form.ButtonSearchFolder, Qt::LeftButton);
    QCOMPARE(form.LabelDir->text(), FTree + " + 1 more");
    windowtest::ChooseInNextMenu("Remove the extra sources");
    QTest::mouseClick(form.ButtonSearchFolder, Qt::LeftButton);
    QCOMPARE(form.BaseDir(), FTree);
    QCOMPARE(form.LabelDir->text(), FTree);
    form.Generate();
    QCOMPARE(form.Page(), QStringList({"A <1>", "b", "x"}));
    QFile::remove(bookmarks);
}

void TestMainWindow::resizing_data()
{
    QTest::addColumn<QSize>("size");
    QTest::newRow("default") << QSize(692, 445);
    QTest::newRow("large") << QSize(1600, 1000);
}

void TestMainWindow::resizing()
{
    // The window grows from its default size: what holds text grows with it, the buttons keep
    // their places relative to the edges they sit near, and nothing is cut off, on any page.
    // Screenshots of each page go to screenshots/ in the test's folder (run again with
    // QT_SCALE_FACTOR=2 by ctest).
    QFETCH(QSize, size);
    TTestForm form(
        Settings("[Common]\nScheme=S\n[S]\nBaseDir=" + FTree.toUtf8() + "\nMemoUrlData0=$title0\n"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.resize(size);
    QCOMPARE(form.size(), size);
    // How far the window has grown, nothing for the default and 908 by 555 pixels for the large
    // one. Every expected place below is the default one plus a share of these.
    const int dx = size.width() - 692, dy = size.height() - 445;
    QCOMPARE(form.LabelDir->geometry(), QRect(13, 40, 665 + dx, 15));
    QCOMPARE(form.PageControl->geometry(), QRect(13, 67, 665 + dx, 313 + dy));
    // Four of the five editors and more lie on pages not shown; they must have grown all the same.
    for (QPlainTextEdit *editor :
         {form.MemoHeader, form.MemoFooter, form.MemoFolderHeader, form.MemoFolderFooter, form.MemoUrlData})
        QCOMPARE(editor->geometry(), QRect(8, 23, 641 + dx, 241 + dy));
    QCOMPARE(form.BrowserPreview->geometry(), QRect(8, 8, 641 + dx, 241 + dy));
    // Half the growth keeps the button centred: at 1600 pixels wide its left edge moves from 185
    // to 639.
    QCOMPARE(form.ButtonSearchFolder->pos(), QPoint(185 + dx / 2, 8));
    QCOMPARE(form.ButtonStart->pos(), QPoint(228 + dx / 2, 408 + dy));
    QCOMPARE(form.ButtonSaveAs->pos(), QPoint(308 + dx / 2, 408 + dy));
    QCOMPARE(form.ButtonExit->pos(), QPoint(388 + dx / 2, 408 + dy));
    // Keeps to the lower right corner, so it takes the full growth both ways: 529, 255 becomes
    // 1437, 810.
    QCOMPARE(form.ButtonOpenPreview->pos(), QPoint(529 + dx, 255 + dy));
    // Moves with the right edge only, while the scheme buttons next keep their distance from the
    // left and move down.
    QCOMPARE(form.CheckBoxEncode->pos(), QPoint(472 + dx, 16));
    QCOMPARE(form.ButtonDeleteScheme->pos(), QPoint(404, 239 + dy));
    // Gives the preview and the label something to show in the pictures below.
    form.Generate();

    const QString shots = QDir::current().filePath("screenshots");
    QDir().mkpath(shots);
    const auto fits = [](QWidget *control) {
        // Within its parent, and its text within it.
        const QWidget *parent = control->parentWidget();
        if (!parent->rect().contains(control->geometry()))
            return control->objectName() + " is not within " + parent->objectName();
        QString text;
        // The width left for the text. Controls that are neither buttons nor labels keep an empty
        // text, which always fits.
        int room = control->width();
        if (auto *button = qobject_cast<QAbstractButton *>(control)) {
            // The ampersand marks the shortcut letter and is not drawn, so it must not count.
            text = button->text().remove('&');
            room -= qobject_cast<QCheckBox *>(control) ? 20 : 8; // the box, the button's frame
        } else if (auto *label = qobject_cast<QLabel *>(control)) {
            text = label->text();
        }
        if (control->fontMetrics().horizontalAdvance(text) > room)
            return control->objectName() + "'s text is cut off";
        return QString();
    };
    for (int page = 0; page < form.PageControl->count(); ++page) {
        form.PageControl->setCurrentIndex(page);
        // Lets the page just turned to be laid out and shown before it is measured.
        QApplication::processEvents();
        // The window's own controls and those of the page shown.
        QList<QWidget *> controls = form.findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        // Only direct children on both levels: this leaves out the parts Qt builds inside a
        // control and the controls of hidden pages.
        controls += form.PageControl->currentWidget()->findChildren<QWidget *>(Qt::FindDirectChildrenOnly);
        for (QWidget *control : controls) {
            if (!control->isVisible() || control->objectName().isEmpty())
                continue;
            const QString problem = fits(control);
            QVERIFY2(problem.isEmpty(), qPrintable(problem));
        }
        // Gives, for instance, window-1600x1000-scale1-TabSheet5.png. The scale in the name keeps
        // a run at double size from writing over the pictures of a plain one.
        const QString file = QString("%1/window-%2x%3-scale%4-%5.png")
                                 .arg(shots)
                                 .arg(size.width())
                                 .arg(size.height())
                                 .arg(form.devicePixelRatio())
                                 .arg(form.PageControl->currentWidget()->objectName());
        QVERIFY(form.grab().save(file));
        qInfo("screenshot: %s", qPrintable(file));
    }
}

void TestMainWindow::longBaseElided()
{
    // A base path too long for the label is elided in the middle, whole in the tooltip; given
    // room, the label shows it whole.
    const QString base = "/" + QString("very long folder name/").repeated(8) + "Favorites";
    TTestForm form(Settings("[Common]\nScheme=S\n[S]\nBaseDir=" + base.toUtf8() + "\n"));
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QVERIFY(form.LabelDir->text() != base);
    QVERIFY(form.LabelDir->text().startsWith("/very long") && form.LabelDir->text().endsWith("Favorites"));
    // U+2026, the ellipsis as a single character and not three dots.
    QVERIFY(form.LabelDir->text().contains(QChar(0x2026)));
    QCOMPARE(form.LabelDir->toolTip(), base);
    // The label grows to 1973 pixels. It must go back to the full path for its text, since the
    // shortened one has lost the middle.
    form.resize(2000, 445);
    QCOMPARE(form.LabelDir->text(), base);
}

void TestMainWindow::sizeAndPlaceKept()
{
    // The window's size and place are kept in the settings file; one never moved writes nothing.
    const QString path = Settings("[Common]\nScheme=S\n[S]\nBaseDir=/x\n");
    {
        TTestForm form(path);
        // Saves a window that still has its default size and place.
        form.FormDestroy();
        QVERIFY(!ReadBytes(path).contains("Window"));
    }
    {
        TTestForm form(path);
        form.move(50, 60);
        form.resize(900, 700);
        form.FormDestroy();
        // Left, top, width and height in that order, as one line in the file.
        QVERIFY2(ReadBytes(path).contains("\nWindow=50,60,900,700\n"), ReadBytes(path).constData());
    }
    TTestForm again(path);
    QCOMPARE(again.pos(), QPoint(50, 60));
    QCOMPARE(again.size(), QSize(900, 700));
    // A size below the least, written by hand, opens at the least.
    TTestForm small(Settings("[Common]\nScheme=S\nWindow=1,2,300,200\n"));
    // Both numbers are raised to the least size: 300 by 200 opens as 692 by 445.
    QCOMPARE(small.size(), QSize(692, 445));
}

void TestMainWindow::insertPlaceholder_data()
{
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("inserted");
    // The two forms a template knows, with a plain dollar sign and with braces; the text put in is
    // the entry's own.
    QTest::newRow("a placeholder") << "$title2"
                                   << "$title2";
    QTest::newRow("a field") << "${note}"
                             << "${note}";
}

void TestMainWindow::insertPlaceholder()
{
    // The editor's context menu puts a placeholder or field in at the cursor.
    QFETCH(QString, entry);
    QFETCH(QString, inserted);
    TTestForm form(Settings());
    form.show();
    form.PageControl->setCurrentWidget(form.Memo);
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    form.MemoUrlData->setPlainText("<a>|</a>");
    QTextCursor cursor = form.MemoUrlData->textCursor();
    // Position 3 lies between "<a>" and the bar, which is plain text and marks the spot. With
    // $title2 the line becomes "<a>$title2|</a>", so nothing was replaced or put at the end.
    cursor.setPosition(3);
    form.MemoUrlData->setTextCursor(cursor);
    // In a menu a tab parts an entry's name from the note beside it. With the tab the name is
    // complete, so that $url, say, could not be taken for $url1.
    windowtest::ChooseInNextMenu("Insert placeholder", {entry + "\t"});
    // The signal a right click gives; the menu has been answered when it returns.
    emit form.MemoUrlData->customContextMenuRequested(QPoint(10, 10));
    QCOMPARE(form.TemplateLines(TTemplate::UrlData), QStringList{"<a>" + inserted + "|</a>"});
}

void TestMainWindow::insertMenuSaysWhatItMeans_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("English") << "en_US";
    QTest::newRow("German") << "de_DE";
}

void TestMainWindow::insertMenuSaysWhatItMeans()
{
    // Each entry of "Insert placeholder" shows its "&" as written, not as a mnemonic, and what it
    // stands for cut where long (whole in its tooltip), so that the menu fits a screen in every
    // language.
    QFETCH(QString, locale);
    InstallTranslations(QLocale(locale));
    const auto english = qScopeGuard([] { InstallTranslations(QLocale(QLocale::English)); });
    TTestForm form(Settings());
    form.show();
    form.PageControl->setCurrentWidget(form.Memo);
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QList<std::pair<QString, QString>> entries; // text, tooltip
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        for (QAction *action : menu->actions())
            if (action->menu())
                for (QAction *entry : action->menu()->actions())
                    entries.append({entry->text(), entry->toolTip()});
        menu->close();
    });
    emit form.MemoUrlData->customContextMenuRequested(QPoint(10, 10));
    QVERIFY(entries.size() > 20);
    bool ampersand = false;
    for (const auto &[text, tip] : entries) {
        const QString shown = QString(text).replace("&&", "\x01");
        QVERIFY2(!shown.contains('&'), qPrintable(text));
        ampersand |= text.contains("&&");
        const QString meaning = shown.section('\t', 1).replace("\x01", "&");
        QVERIFY2(meaning.size() <= 60, qPrintable(text));
        QVERIFY2(tip.startsWith(meaning.chopped(meaning.endsWith(u'…') ? 1 : 0)), qPrintable(text));
    }
    QVERIFY(ampersand); // $url1 and $title2 name "&" among what they escape
}

void TestMainWindow::accessibleNames_data()
{
    QTest::addColumn<QString>("locale");
    QTest::newRow("English") << "en_US";
    QTest::newRow("German") << "de_DE";
}

void TestMainWindow::accessibleNames()
{
    // Every control of the window has a name and a description a screen reader can say, in the
    // language of the locale.
    QFETCH(QString, locale);
    InstallTranslations(QLocale(locale));
    const auto english = qScopeGuard([] { InstallTranslations(QLocale(QLocale::English)); });
    TTestForm form(Settings());
    form.show();
    // Chosen by object name. The capital after Memo takes in the five editors and leaves out the
    // page that is called just Memo.
    const QList<QWidget *> controls = form.findChildren<QWidget *>(
        QRegularExpression("^(Button|Label|Memo[A-Z]|CheckBox|ListBox|PageControl|BrowserPreview)"));
    // Renamed controls would fall out of the search and go unchecked; the count makes that fail
    // instead.
    QVERIFY(controls.size() >= 26);
    for (QWidget *control : controls) {
        if (!control->isVisibleTo(&form) && qobject_cast<QLabel *>(control))
            continue; // an empty note, hidden
        QAccessibleInterface *iface = QAccessible::queryAccessibleInterface(control);
        QVERIFY(iface);
        QVERIFY2(!iface->text(QAccessible::Name).isEmpty(), qPrintable(control->objectName()));
        QVERIFY2(!iface->text(QAccessible::Description).isEmpty(), qPrintable(control->objectName()));
        // A caption is not cut off in either language: its text, with room for the frame or the
        // check box's square.
        if (auto *button = qobject_cast<QAbstractButton *>(control)) {
            // The same allowance as in the resizing test, 20 pixels for a check box and 8 for a
            // button's frame. The widths are fixed, so a longer German caption is what would break
            // this.
            const int text = button->fontMetrics().horizontalAdvance(button->text().remove(u'&'));
            const int room = button->width() - (qobject_cast<QCheckBox *>(button) ? 20 : 8);
            QVERIFY2(text <= room,
                     qPrintable(QString("%1: %2 > %3").arg(button->text()).arg(text).arg(room)));
        }
    }
    const QString header = QAccessible::queryAccessibleInterface(form.MemoHeader)->text(QAccessible::Name);
    // A name left in English would satisfy the loop above in the German row as well; this shows
    // that the names are translated too.
    QCOMPARE(header, locale == "de_DE" ? QString("Kopfvorlage") : QString("Header template"));
}

void TestMainWindow::keyboardReachesEverything()
{
    // The specified order first, then Tab reaches each control of each page; Ctrl+Tab turns the
    // pages, the menu key opens an editor's menu.
    TTestForm form(Settings());
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    const auto reached = [&form] {
        QList<QWidget *> order;
        QWidget *start = QApplication::focusWidget();
        for (int i = 0; i < 200; ++i) {
            // Tab types a tab in a template's editor; Ctrl+Tab moves on from there.
            const bool editor = qobject_cast<QPlainTextEdit *>(QApplication::focusWidget()) &&
                                QApplication::focusWidget()->objectName().startsWith("Memo");
            QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab,
                            editor ? Qt::ControlModifier : Qt::NoModifier);
            if (QApplication::focusWidget() == start)
                break;
            QWidget *focused = QApplication::focusWidget();
            // The tab widget takes the focus by its bar of tabs.
            order << (focused->parentWidget() == form.PageControl && qobject_cast<QTabBar *>(focused)
                          ? form.PageControl
                          : focused);
        }
        return order;
    };
    form.ButtonStart->setFocus();
    const QList<QWidget *> first = reached();
    const QList<QWidget *> specified{form.ButtonExit,      form.ButtonSaveAs,    form.ButtonSearchFolder,
                                     form.PageControl,     form.CheckBoxEncode,  form.CheckBoxUnixLineBreaks,
                                     form.ListBoxSchemes,  form.ButtonAddScheme, form.ButtonDeleteScheme,
                                     form.ButtonSaveScheme};
    QCOMPARE(first.mid(0, specified.size()), specified);
    const QList<QWidget *> pages[] = {{form.MemoHeader},       {form.MemoFooter},  {form.MemoFolderHeader},
                                      {form.MemoFolderFooter}, {form.MemoUrlData}, {form.ButtonOpenPreview}};
    form.PageControl->setFocus();
    for (const QList<QWidget *> &page : pages) {
        QTest::keyClick(form.PageControl, Qt::Key_Tab, Qt::ControlModifier);
        form.ButtonStart->setFocus();
        const QList<QWidget *> order = reached();
        for (QWidget *control : page)
            QVERIFY2(order.contains(control), qPrintable(control->objectName()));
        form.PageControl->setFocus();
    }
    // The Url Data editor's menu, by the menu key, holds "Insert placeholder".
    form.PageControl->setCurrentWidget(form.Memo);
    form.MemoUrlData->setFocus();
    bool offered = false;
    QTimer::singleShot(0, [&] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (menu) {
            for (QAction *action : menu->actions())
                offered |= action->text() == "Insert placeholder";
            menu->close();
        }
    });
    // The menu key (or Shift+F10) as the desktop's platform gives it: a context menu event from the
    // keyboard, to the widget with the focus.
    QContextMenuEvent key(QContextMenuEvent::Keyboard, QPoint(4, 4),
                          form.MemoUrlData->mapToGlobal(QPoint(4, 4)));
    QCOMPARE(QApplication::focusWidget(), form.MemoUrlData);
    QCoreApplication::sendEvent(QApplication::focusWidget(), &key);
    QTRY_VERIFY(offered);
}

void TestMainWindow::sourcesListed()
{
    // Every source is named, and each can be removed; cancelling the picker empties the first,
    // and the next one then comes first, so that the label and Generate agree.
    const QString second = FDir.filePath("second"), third = FDir.filePath("third");
    TTestForm form(Settings());
    form.show();
    form.SetBaseDirForTest(FTree);
    form.SetMoreBasesForTest({second, third});
    windowtest::ChooseInNextMenu("Remove " + second);
    QTest::mouseClick(form.ButtonSearchFolder, Qt::LeftButton);
    // The one in the middle is taken out, and the others keep their order.
    QCOMPARE(form.Scheme().Bases(), QStringList({FTree, third}));
    QCOMPARE(form.LabelDir->text(), FTree + " + 1 more");
    QCOMPARE(form.LabelDir->toolTip(), FTree + "\n" + third);
    windowtest::ChooseInNextMenu(QString()); // closed without a choice: the first is emptied
    QTest::mouseClick(form.ButtonSearchFolder, Qt::LeftButton);
    // With the base emptied, third moves up into its place and the count disappears from the
    // label.
    QCOMPARE(form.Scheme().Bases(), QStringList({third}));
    QCOMPARE(form.LabelDir->text(), third);
    windowtest::ChooseInNextMenu("Remove " + third);
    QTest::mouseClick(form.ButtonSearchFolder, Qt::LeftButton);
    // Removing the only source left is allowed and leaves the same state as at the start, with no
    // folder chosen.
    QCOMPARE(form.BaseDir(), QString());
    QVERIFY(form.Scheme().MoreBases.isEmpty());
    QCOMPARE(form.LabelDir->text(), QString());
}

void TestMainWindow::emptyTemplatesSaid()
{
    // Generate with five empty templates makes an empty page, and says why.
    TTestForm form(Settings("[Common]\nScheme=S\n[S]\nBaseDir=" + FTree.toUtf8() + "\n"));
    form.Generate();
    // Three bookmarks were walked, but an empty template writes no line, not even a blank one.
    QCOMPARE(form.Page(), QStringList());
    QCOMPARE(form.LabelDir->text(),
             FTree + ": all five templates are empty, and so is the page: edit them or choose a scheme");
}

// Makes a QApplication, which widgets need.
QTEST_MAIN(TestMainWindow)
#include "TestMainWindow.moc"
