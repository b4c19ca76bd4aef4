/*
 * Drives the program's main form through simulated clicks and keys, then compares the form's state
 * and the exact bytes of its settings file. A test writes a small ini file with Settings, builds a
 * TTestForm on it, acts through Add and Choose or the buttons, and reads back through Names,
 * Selected and ReadBytes. The expected bytes pin down a fixed order: choosing a scheme first saves
 * the outgoing one, under its own name in [Common], and only then loads the new one. A dialog's
 * answer has to be registered before the click that opens it, because the click does not return
 * until the dialog is closed.
 */
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFile>
#include <QInputDialog>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "platform/profilefile.h"
#include "testutil.h"
#include "windowtest.h"

using testutil::ReadBytes;
using testutil::Shortcut;
using testutil::WriteBytes;
using windowtest::AnswerNextModal;
using windowtest::TTestForm;

// Qt Test runs the private slots in the order declared, after initTestCase. A slot ending in _data
// fills the table for the slot of the same name, which then runs once for each row and gets a
// fresh form and settings file each time.
class TestSchemeCommands : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void inputDialog();
    void addNames_data();
    void addNames();
    void cancelChangesNothing_data();
    void cancelChangesNothing();
    void editThenChooseAnother();
    void chooseWithKeyboard();
    void addThenSave();
    void deleteSelected();
    void deleteWithoutSelection();
    void examplesOnFirstStart();
    void addRefusesNames_data();
    void addRefusesNames();
    void deleteLeavesNoSelection();
    void selectionStaysChosen_data();
    void selectionStaysChosen();
    void addAddChoose();
    void chooseBackKeepsSpaces();
    void chooseDuringRun();
    void twoWindowsOnOneFile_data();
    void twoWindowsOnOneFile();

private:
    // Returns the path of a settings file not used before in this run. Null content leaves the
    // file uncreated, which is how a test gets a first start; empty but non-null content would
    // create an empty file instead.
    QString Settings(const QByteArray &content);
    void Add(TTestForm &form, const QString &typed);
    void Choose(TTestForm &form, const QString &name);
    QStringList Names(const TTestForm &form) const;
    QStringList Selected(const TTestForm &form) const;
    QTemporaryDir FDir;
    // Counted up before use, so the files are s1.ini, s2.ini and so on. Without it the rows of a
    // table would read what the row before them had saved.
    int FCount = 0;
};

void TestSchemeCommands::initTestCase()
{
    // Set once before any test slot, so the forms built in this class all start under the same
    // locale, whatever the machine running the tests has. QTEST_MAIN has already built the
    // application object by then.
    qputenv("LC_ALL", "en_US.UTF-8");
}

QString TestSchemeCommands::Settings(const QByteArray &content)
{
    const QString path = FDir.filePath(QString("s%1.ini").arg(++FCount));
    if (!content.isNull())
        WriteBytes(path, content);
    return path;
}

// Clicks "Add a new scheme" and types the name; a null name cancels the dialog.
void TestSchemeCommands::Add(TTestForm &form, const QString &typed)
{
    // The handler runs while the click at the end of this method is still being processed, so it
    // must be registered first. The name is captured by value. A QVERIFY that fails in here leaves
    // only the handler, not Add or the test.
    AnswerNextModal([typed](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        QVERIFY(dialog);
        // Null and empty differ here: QString() presses Escape, while QString("") types nothing
        // and still confirms with Return. cancelChangesNothing relies on having both.
        if (typed.isNull()) {
            QTest::keyClick(dialog, Qt::Key_Escape);
            return;
        }
        auto *edit = dialog->findChild<QLineEdit *>();
        bool ascii = true;
        // One character at or above 0x80 sends the whole name through insert, so "Grüße" is put in
        // at one go while "news" arrives key by key.
        for (QChar c : typed)
            ascii = ascii && c.unicode() < 0x80;
        if (ascii)
            QTest::keyClicks(edit, typed);
        else
            edit->insert(typed); // Qt Test types ASCII only
        QTest::keyClick(edit, Qt::Key_Return);
    });
    QTest::mouseClick(form.ButtonAddScheme, Qt::LeftButton);
}

// Clicks the entry with the mouse.
void TestSchemeCommands::Choose(TTestForm &form, const QString &name)
{
    // The match is on the whole text and respects case, so an entry "News" is not found as "NEWS".
    const QList<QListWidgetItem *> items = form.ListBoxSchemes->findItems(name, Qt::MatchExactly);
    // A failure here is recorded but returns only from Choose; the calling test carries on with
    // the selection it had.
    QVERIFY(!items.isEmpty());
    // The rectangle is in the viewport's coordinates, so the click has to go to the viewport and
    // not to the list widget, whose frame would shift it.
    const QRect rect = form.ListBoxSchemes->visualItemRect(items.first());
    QTest::mouseClick(form.ListBoxSchemes->viewport(), Qt::LeftButton, {}, rect.center());
}

// Gives the entries from top to bottom as shown, so comparing with a fixed list also checks the
// sorting.
QStringList TestSchemeCommands::Names(const TTestForm &form) const
{
    QStringList names;
    for (int i = 0; i < form.ListBoxSchemes->count(); ++i)
        names << form.ListBoxSchemes->item(i)->text();
    return names;
}

// Returns a list and not one name, so that no selection and an unwanted second selection both show
// up in a comparison.
QStringList TestSchemeCommands::Selected(const TTestForm &form) const
{
    QStringList names;
    for (QListWidgetItem *item : form.ListBoxSchemes->selectedItems())
        names << item->text();
    return names;
}

void TestSchemeCommands::inputDialog()
{
    TTestForm form(Settings(QByteArray()));
    QString title, label;
    QStringList buttons;
    int maxLength = 0;
    bool okDefault = false;
    // The handler only gathers values, and the checks follow once the dialog is closed. A failing
    // check in here would return early and leave the dialog open, with the click still waiting on
    // it.
    AnswerNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        title = dialog->windowTitle();
        label = dialog->labelText();
        auto *edit = dialog->findChild<QLineEdit *>();
        maxLength = edit->maxLength();
        for (QPushButton *button : dialog->findChildren<QPushButton *>()) {
            buttons << button->text();
            if (button->text() == "OK")
                okDefault = button->isDefault();
        }
        // Types more than the field takes: of 300 letters the first 255 stay. Enter on the keypad
        // is used here, where Add uses Return, so both keys are covered.
        QTest::keyClicks(edit, QString(300, 'a'));
        QTest::keyClick(edit, Qt::Key_Enter);
    });
    QTest::mouseClick(form.ButtonAddScheme, Qt::LeftButton);
    QCOMPARE(title, QString("Input dialog"));
    QCOMPARE(label, QString("Name for the new scheme"));
    QCOMPARE(maxLength, 255);
    QVERIFY(buttons.contains("OK") && buttons.contains("Cancel"));
    QVERIFY(okDefault);
    // Shows two things at once: the name was cut at 255 characters and it was turned to upper
    // case.
    QCOMPARE(form.CurrentScheme(), QString(255, 'A'));
}

void TestSchemeCommands::addNames_data()
{
    QTest::addColumn<QByteArray>("file");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("current");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("selected");

    // NEWS is numbered before Alpha in the file, yet the rows expect Alpha first, because the list
    // box sorts its entries.
    const QByteArray news = "[Common]\nScheme=Default\n[Schemes]\n0=NEWS\n1=Alpha\n";
    // The typed name becomes NEWS, which is already listed, so no second entry appears and the
    // existing one is selected.
    QTest::newRow("exists in another case") << news << "news"
                                            << "NEWS" << QStringList{"Alpha", "NEWS"} << QStringList{"NEWS"};
    QTest::newRow("upper-cased in full")
        << news << "Favoriten für Tablet"
        << "FAVORITEN FÜR TABLET" << QStringList{"Alpha", "FAVORITEN FÜR TABLET", "NEWS"}
        << QStringList{"FAVORITEN FÜR TABLET"};
    // Upper-casing may lengthen a name: the sharp s becomes two letters, so five characters typed
    // give six in the list.
    QTest::newRow("sharp s") << news << "Grüße"
                             << "GRÜSSE" << QStringList{"Alpha", "GRÜSSE", "NEWS"} << QStringList{"GRÜSSE"};
    // Blanks at either end are part of the name. The leading one also sorts it ahead of Alpha.
    QTest::newRow("blanks taken as typed")
        << news << " b c "
        << " B C " << QStringList{" B C ", "Alpha", "NEWS"} << QStringList{" B C "};
    // The two lookups differ. The name counts as listed whatever its case, so nothing is added
    // beside "News", but selecting needs the exact text "NEWS", so nothing is selected although
    // the current scheme is NEWS.
    QTest::newRow("hand-written name in other case") << QByteArray("[Schemes]\n0=News\n") << "news"
                                                     << "NEWS" << QStringList{"News"} << QStringList{};
}

void TestSchemeCommands::addNames()
{
    QFETCH(QByteArray, file);
    QFETCH(QString, typed);
    QFETCH(QString, current);
    QFETCH(QStringList, names);
    QFETCH(QStringList, selected);
    const QString path = Settings(file);
    TTestForm form(path);
    Add(form, typed);
    QCOMPARE(form.CurrentScheme(), current);
    QCOMPARE(Names(form), names);
    QCOMPARE(Selected(form), selected);
    QCOMPARE(form.LabelCurrentScheme->text(), current); // the new current scheme, at once
    QCOMPARE(ReadBytes(path), file);                    // nothing saved yet
    QCOMPARE(form.ListBoxSchemes->selectionMode(), QAbstractItemView::SingleSelection);
}

// Both rows must end alike, though they take different ways through Add: the null name rejects the
// dialog, the empty one accepts it with nothing typed.
void TestSchemeCommands::cancelChangesNothing_data()
{
    QTest::addColumn<QString>("typed");
    QTest::newRow("Cancel") << QString();
    QTest::newRow("OK on an empty field") << QString("");
}

void TestSchemeCommands::cancelChangesNothing()
{
    QFETCH(QString, typed);
    const QString path = Settings("[Common]\nScheme=B\n[Schemes]\n0=A\n1=B\n[A]\nBaseDir=/a\n");
    TTestForm form(path);
    Choose(form, "A");
    // Read after the choice and not taken from the text above, because choosing A has already
    // saved the outgoing scheme B to the file.
    const QByteArray before = ReadBytes(path);
    Add(form, typed);
    QCOMPARE(form.CurrentScheme(), QString("A"));
    QCOMPARE(Selected(form), QStringList{"A"});
    QCOMPARE(Names(form), QStringList({"A", "B"}));
    QCOMPARE(ReadBytes(path), before);
}

void TestSchemeCommands::editThenChooseAnother()
{
    const QString path = Settings("[Common]\nScheme=A\n[Schemes]\n0=A\n1=B\n[A]\nBaseDir=/a\nMemoHeader0=a\n"
                                  "[B]\nBaseDir=/b\nEncode=1\nMemoHeader0=b\n");
    TTestForm form(path);
    // An edit not yet saved by any button; it reaches the file only because the choice of B saves
    // A first.
    form.MemoHeader->setPlainText("edited\n");
    Choose(form, "B");
    QCOMPARE(form.CurrentScheme(), QString("B"));
    QCOMPARE(form.LabelCurrentScheme->text(), QString("B"));
    QCOMPARE(form.BaseDir(), QString("/b"));
    // The box and the value behind it are checked separately, since loading a scheme has to set
    // both.
    QVERIFY(form.CheckBoxEncode->isChecked() && form.Encode());
    QCOMPARE(form.MemoHeader->toPlainText(), QString("b\n"));
    // A's section has the edited header and an Encode key it lacked before, added at its end,
    // while B's section is untouched. [Common] still names A, since the save happened while A was
    // current.
    QCOMPARE(ReadBytes(path),
             QByteArray("[Common]\nScheme=A\n[Schemes]\n0=A\n1=B\n[A]\nBaseDir=/a\nMemoHeader0=edited\n"
                        "Encode=0\n[B]\nBaseDir=/b\nEncode=1\nMemoHeader0=b\n"));
}

void TestSchemeCommands::chooseWithKeyboard()
{
    const QString path = Settings("[Common]\nScheme=A\n[Schemes]\n0=A\n1=B\n2=C\n[C]\nBaseDir=/c\n");
    TTestForm form(path);
    form.show();
    QVERIFY(QTest::qWaitForWindowActive(&form));
    // The form starts with no entry selected, so this click gives the arrow keys a place to start
    // from. Two steps down then lead from A over B to C.
    Choose(form, "A");
    QTest::keyClick(form.ListBoxSchemes, Qt::Key_Down);
    QTest::keyClick(form.ListBoxSchemes, Qt::Key_Down);
    QCOMPARE(form.CurrentScheme(), QString("C"));
    QCOMPARE(form.BaseDir(), QString("/c"));
    QCOMPARE(form.LabelDir->text(), QString("/c"));                 // the base that Generate will use
    // B had no section in the file, so it was loaded with an empty base and Encode off, and
    // leaving it for C wrote those values out.
    QVERIFY(ReadBytes(path).contains("[B]\nBaseDir=\nEncode=0\n")); // B was current for a moment
}

void TestSchemeCommands::addThenSave()
{
    const QString path =
        Settings("[Common]\nScheme=Old\n[Schemes]\n0=Old\n[Old]\nBaseDir=/old\nMemoFooter0=f\n");
    TTestForm form(path);
    // Adding changes the name but leaves the form's settings alone, so the new scheme starts as a
    // copy of what is on screen.
    Add(form, "new");
    QTest::mouseClick(form.ButtonSaveScheme, Qt::LeftButton);
    // NEW carries Old's base and footer. The list is numbered afresh in sorted order, so NEW takes
    // 0 and Old moves to 1. [Old] has gained no Encode key, which shows that adding, unlike
    // choosing, does not save the scheme it leaves.
    QCOMPARE(ReadBytes(path),
             QByteArray("[Common]\nScheme=NEW\n[Schemes]\n0=NEW\n1=Old\n[Old]\nBaseDir=/old\n"
                        "MemoFooter0=f\n[NEW]\nBaseDir=/old\nEncode=0\nMemoFooter0=f\n"));
}

void TestSchemeCommands::deleteSelected()
{
    const QString path =
        Settings("[Common]\nScheme=A\n[Schemes]\n0=A\n1=B\n[A]\nBaseDir=/a\n[B]\nBaseDir=/b\n");
    TTestForm form(path);
    Choose(form, "B");
    QTest::mouseClick(form.ButtonDeleteScheme, Qt::LeftButton);
    QCOMPARE(Names(form), QStringList{"A"});
    // The label still shows the deleted name while the current scheme is already empty, so the two
    // must not be taken for one value after a delete.
    QCOMPARE(form.LabelCurrentScheme->text(), QString("B"));
    QCOMPARE(form.CurrentScheme(), QString());
    QCOMPARE(form.BaseDir(), QString("/b")); // the window keeps its settings
    form.FormDestroy();
    // Closing writes an empty scheme name and no section for it. A's Encode=0 dates from the
    // choice of B, and [Schemes] stands last because the delete removed that section and closing
    // wrote it anew.
    QCOMPARE(ReadBytes(path), QByteArray("[Common]\nScheme=\n[A]\nBaseDir=/a\nEncode=0\n[Schemes]\n0=A\n"));
}

void TestSchemeCommands::deleteWithoutSelection()
{
    const QString path =
        Settings("[Common]\nScheme=A\n[Schemes]\n0=A\n1=B\n[A]\nBaseDir=/a\n[B]\nBaseDir=/b\n");
    TTestForm form(path);
    // A is current from the start but not selected: opening a form loads the scheme named in
    // [Common] without marking its entry.
    QVERIFY(form.ListBoxSchemes->selectedItems().isEmpty());
    QTest::mouseClick(form.ButtonDeleteScheme, Qt::LeftButton);
    QCOMPARE(Names(form), QStringList({"A", "B"}));
    QCOMPARE(form.CurrentScheme(), QString());
    // With nothing selected, the click still removes the current scheme's section and the
    // [Schemes] section from the file, and clears the current name. The list box keeps both
    // entries.
    QCOMPARE(ReadBytes(path), QByteArray("[Common]\nScheme=A\n[B]\nBaseDir=/b\n"));
    QTest::mouseClick(form.ButtonSaveScheme, Qt::LeftButton);
    // Saving writes the list back from the list box, so A is listed again but has no section. An
    // empty current name gets no section either.
    QCOMPARE(ReadBytes(path), QByteArray("[Common]\nScheme=\n[B]\nBaseDir=/b\n[Schemes]\n0=A\n1=B\n"));
}

void TestSchemeCommands::examplesOnFirstStart()
{
    // No settings file yet: everything as on any first start, and the example schemes offered.
    const QString path = Settings(QByteArray());
    {
        TTestForm form(path, PULMEK_EXAMPLES);
        QCOMPARE(Names(form),
                 QStringList({"CSV (spreadsheet)", "HTML page", "JSON", "Link report", "Link report (CSV)",
                              "Markdown headings", "Markdown list", "Markdown table",
                              "Netscape bookmark file", "Start page", "Tab-separated table", "XBEL file"}));
        QCOMPARE(form.CurrentScheme(), QString("Default"));
        QCOMPARE(form.LabelCurrentScheme->text(), QString("Default"));
        QCOMPARE(form.MemoUrlData->toPlainText(), QString());
        QVERIFY(!form.CheckBoxEncode->isChecked());
        // Opening the form and offering the examples writes nothing; the file appears with the
        // first save.
        QVERIFY(!QFile::exists(path));
        // One click shows a working scheme; the save before it keeps the examples in the new file.
        Choose(form, "Markdown list");
        QCOMPARE(form.CurrentScheme(), QString("Markdown list"));
        QCOMPARE(form.MemoUrlData->toPlainText(), QString("$indent$indent- [${title|md}](${url|mdurl})\n"));
        const QByteArray saved = ReadBytes(path);
        // [Default] is there because it was the outgoing scheme when Markdown list was chosen.
        QVERIFY(saved.contains("[Default]\n") && saved.contains("[HTML page]\n") &&
                saved.contains("[Tab-separated table]\n"));
        // Every line of every example fits its editor: the window shows them as written.
        const TProfileFile examples(PULMEK_EXAMPLES);
        // Each example is loaded into the editors and compared line by line with what the examples
        // file itself holds, so a line that an editor changed or dropped fails here under the
        // scheme's name.
        for (const QString &name : Names(form)) {
            Choose(form, name);
            for (TTemplate which : {TTemplate::Header, TTemplate::Footer, TTemplate::FolderHeader,
                                    TTemplate::FolderFooter, TTemplate::UrlData})
                QVERIFY2(form.TemplateLines(which) ==
                             ReadNumberedList(examples, name, TemplateKeyPrefix(which)),
                         qPrintable(name + ": " + form.TemplateLines(which).join("\n")));
        }
    }
    // A settings file of the user's own: the examples are not offered, and it is not changed.
    const QByteArray own = "[Common]\nScheme=Mine\n[Schemes]\n0=Mine\n[Mine]\nBaseDir=/m\n";
    const QString ownPath = Settings(own);
    TTestForm form(ownPath, PULMEK_EXAMPLES);
    QCOMPARE(Names(form), QStringList{"Mine"});
    // Closing saves, so the check after it would catch examples that had got into the list without
    // being shown.
    form.FormDestroy();
    QVERIFY(!ReadBytes(ownPath).contains("HTML page"));
}

void TestSchemeCommands::addRefusesNames_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("message");
    // The %1 is filled with the upper-cased name, since the name is changed before it is checked:
    // "x]y" is reported as "X]Y".
    const QString unfit =
        "The name \"%1\" cannot be a scheme's name: it may not hold \"]\", begin with \"[\", or "
        "hold a line break or another control character.";
    QTest::newRow("]") << "x]y" << unfit.arg("X]Y");
    QTest::newRow("[ at the start") << "[x" << unfit.arg("[X");
    QTest::newRow("[ behind blanks") << "  [x" << unfit.arg("  [X");
    QTest::newRow("control character") << "a\tb" << unfit.arg("A\tB");
    QTest::newRow("line break") << "a\nb" << unfit.arg("A\nB");
    // The name is quoted with its blanks but compared without them, so " Schemes " is refused
    // because of [SCHEMES]. Both places are filled in one call, so text put in for %1 is not
    // searched for %2.
    const QString taken = "The name \"%1\" is taken by the settings file's own section [%2].";
    QTest::newRow("common") << "common" << taken.arg("COMMON", "COMMON");
    QTest::newRow("schemes with blanks") << " Schemes " << taken.arg(" SCHEMES ", "SCHEMES");
}

void TestSchemeCommands::addRefusesNames()
{
    // Refused with the error box; nothing changes, in the window or in the file.
    QFETCH(QString, typed);
    QFETCH(QString, message);
    const QByteArray content = "[Common]\nScheme=A\n[Schemes]\n0=A\n[A]\nBaseDir=/a\n";
    const QString path = Settings(content);
    TTestForm form(path);
    Choose(form, "A");
    windowtest::TErrorBox box;
    AnswerNextModal([&](QWidget *modal) {
        auto *dialog = qobject_cast<QInputDialog *>(modal);
        QVERIFY(dialog);
        // Set directly and not typed, since the rows hold a tab and a line break, which as key
        // presses would act on the dialog and not enter the field.
        dialog->findChild<QLineEdit *>()->setText(typed);
        // The error box opens before the click on the Add button returns, so it has to be awaited
        // before the dialog is accepted.
        box.Expect();
        dialog->accept();
    });
    QTest::mouseClick(form.ButtonAddScheme, Qt::LeftButton);
    QVERIFY(box.Seen);
    QCOMPARE(box.Text, message);
    QCOMPARE(form.CurrentScheme(), QString("A"));
    QCOMPARE(Names(form), QStringList{"A"});
    QCOMPARE(Selected(form), QStringList{"A"});
    // The added Encode=0 comes from the click on A, which saved that scheme; the refused name has
    // left no trace.
    QCOMPARE(ReadBytes(path), QByteArray("[Common]\nScheme=A\n[Schemes]\n0=A\n[A]\nBaseDir=/a\nEncode=0\n"));
}

void TestSchemeCommands::deleteLeavesNoSelection()
{
    // Qt would select the neighbour of a removed entry; a second Delete would then remove a scheme
    // that nobody chose.
    const QString path = Settings("[Common]\nScheme=A\n[Schemes]\n0=A\n1=B\n2=C\n[A]\nBaseDir=/a\n"
                                  "[B]\nBaseDir=/b\n[C]\nBaseDir=/c\n");
    TTestForm form(path);
    form.show();
    Choose(form, "B");
    QTest::mouseClick(form.ButtonDeleteScheme, Qt::LeftButton);
    QCOMPARE(Names(form), QStringList({"A", "C"}));
    QCOMPARE(Selected(form), QStringList{});
    // The first delete has emptied the current name, so this one has neither a selection nor a
    // current scheme to work on, unlike the click in deleteWithoutSelection.
    QTest::mouseClick(form.ButtonDeleteScheme, Qt::LeftButton);
    QCOMPARE(Names(form), QStringList({"A", "C"}));
    form.FormDestroy();
    QVERIFY(ReadBytes(path).contains("[C]\nBaseDir=/c\n"));
}

void TestSchemeCommands::selectionStaysChosen_data()
{
    QTest::addColumn<int>("gesture");
    QTest::newRow("click on the empty area") << 0;
    QTest::newRow("Ctrl+click on the entry") << 1;
    QTest::newRow("Ctrl+Space") << 2;
}

void TestSchemeCommands::selectionStaysChosen()
{
    // Only choosing another entry changes the selection; nothing runs as if "no scheme" was chosen.
    QFETCH(int, gesture);
    const QString path =
        Settings("[Common]\nScheme=A\n[Schemes]\n0=A\n1=B\n[A]\nBaseDir=/a\n[B]\nBaseDir=/b\n");
    TTestForm form(path);
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    Choose(form, "B");
    const QByteArray saved = ReadBytes(path);
    // Serves as a marker: the edit is in the form but not in the file, so a save set off by the
    // gesture would make the bytes differ.
    form.MemoHeader->setPlainText("edited\n"); // a save would write it
    QListWidget *list = form.ListBoxSchemes;
    const QRect entry = list->visualItemRect(list->findItems("B", Qt::MatchExactly).first());
    // Five pixels in from the left and up from the bottom of the viewport, which lies below the
    // two entries. In a single-selection list Qt itself would drop the selection on such gestures.
    if (gesture == 0)
        QTest::mouseClick(list->viewport(), Qt::LeftButton, {}, QPoint(5, list->viewport()->height() - 5));
    else if (gesture == 1)
        QTest::mouseClick(list->viewport(), Qt::LeftButton, Qt::ControlModifier, entry.center());
    else
        QTest::keyClick(list, Qt::Key_Space, Qt::ControlModifier);
    QCOMPARE(Selected(form), QStringList{"B"});
    QCOMPARE(form.CurrentScheme(), QString("B"));
    QCOMPARE(ReadBytes(path), saved);
}

void TestSchemeCommands::addAddChoose()
{
    const QString path = Settings(QByteArray());
    TTestForm form(path);
    form.MemoUrlData->setPlainText("url $url\n");
    QTest::mouseClick(form.CheckBoxEncode, Qt::LeftButton);
    // Neither add saves anything, so A exists only as a list entry when B takes its place as the
    // current scheme.
    Add(form, "A");
    Add(form, "B");
    Choose(form, "A");
    QCOMPARE(form.CurrentScheme(), QString("A"));
    QCOMPARE(form.BaseDir(), QString());
    QVERIFY(!form.CheckBoxEncode->isChecked() && !form.Encode());
    QVERIFY(form.MemoUrlData->toPlainText().isEmpty());
    // Choosing A saved the outgoing B with the form's template and Encode=1, under Scheme=B. A has
    // no section, which is why it loads empty above and does not keep B's values.
    QCOMPARE(ReadBytes(path), QByteArray("[Common]\nScheme=B\n[Schemes]\n0=A\n1=B\n[B]\nBaseDir=\nEncode=1\n"
                                         "MemoUrlData0=url $url\n"));
}

void TestSchemeCommands::chooseBackKeepsSpaces()
{
    const QString path = Settings("[Common]\nScheme=A\n[Schemes]\n0=A\n1=B\n");
    TTestForm form(path);
    // One line with leading and one with trailing blanks. They go to the file with the choice of B
    // and come back with the choice of A, so both writing and reading must preserve them.
    form.MemoHeader->setPlainText("  indented\ntrailing  \n");
    Choose(form, "B");
    Choose(form, "A");
    QCOMPARE(form.TemplateLines(TTemplate::Header), QStringList({"  indented", "trailing  "}));
}

void TestSchemeCommands::chooseDuringRun()
{
    const QString tree = FDir.filePath("run/Fav");
    for (const char *name : {"1.url", "2.url", "3.url"})
        WriteBytes(tree + "/" + name, Shortcut("u"));
    // The bases differ so that $path1 tells which one is in use: relative to A's base, the folder
    // itself, it is empty; relative to B's it is "run/Fav".
    const QString path =
        Settings("[Common]\nScheme=A\n[Schemes]\n0=A\n1=B\n[A]\nBaseDir=" + tree.toUtf8() +
                 "\nMemoUrlData0=A $title1 $path0 [$path1]\n[B]\nBaseDir=" + FDir.path().toUtf8() +
                 "\nEncode=1\nMemoUrlData0=B $title1 [$path1]\nMemoFooter0=B footer\n");
    TTestForm form(path);
    form.GeneratePausedAfter(2); // the folder begun, the first bookmark on the page
    Choose(form, "B");
    form.ResumeRun();
    form.WaitUntilIdle();
    // The first bookmark was written with A's template and stays. The rest of A's folder is still
    // walked, but from the choice on its lines use B's template and base, and B's footer closes
    // the page.
    QCOMPARE(form.Page(), QStringList({"A 1 " + tree + " []", "B 2 [run/Fav]", "B 3 [run/Fav]", "B footer"}));
}

void TestSchemeCommands::twoWindowsOnOneFile_data()
{
    // Two windows open on one settings file, each saving its list in turn.
    QTest::addColumn<QString>("second");     // what the second window does, then saves
    QTest::addColumn<QString>("first");      // what the first one does, then saves
    QTest::addColumn<QStringList>("listed"); // [Schemes] of the file at the end, and the first's list
    QTest::newRow("added by the other") << "add NEW"
                                        << "" << QStringList{"A", "B", "NEW"};
    QTest::newRow("added by both") << "add NEW"
                                   << "add MINE" << QStringList{"A", "B", "MINE", "NEW"};
    QTest::newRow("deleted here, still listed there") << ""
                                                      << "delete B" << QStringList{"A"};
}

void TestSchemeCommands::twoWindowsOnOneFile()
{
    QFETCH(QString, second);
    QFETCH(QString, first);
    QFETCH(QStringList, listed);
    const QString path =
        Settings("[Common]\nScheme=A\n[Schemes]\n0=A\n1=B\n[A]\nBaseDir=/a\n[B]\nBaseDir=/b\n");
    // Both forms read the file before either one acts, so both begin with A and B and know nothing
    // of each other's changes.
    TTestForm one(path);
    TTestForm two(path);
    // The command's word and blank are cut off by length, 4 for "add " and 7 for "delete ". An
    // empty command does nothing but save.
    const auto act = [this](TTestForm &form, const QString &what) {
        if (what.startsWith("add "))
            Add(form, what.mid(4));
        if (what.startsWith("delete ")) {
            Choose(form, what.mid(7));
            QTest::mouseClick(form.ButtonDeleteScheme, Qt::LeftButton);
        }
        QTest::mouseClick(form.ButtonSaveScheme, Qt::LeftButton);
    };
    // The second form saves first, so the first one's save meets a file changed since it was read.
    act(two, second);
    act(one, first);
    // The other window's list, as it was, written once more: what the first deleted stays deleted.
    if (first.startsWith("delete")) {
        // This form still lists B. Its save must not bring B back, and neither must the save of
        // the first form that follows.
        QTest::mouseClick(two.ButtonSaveScheme, Qt::LeftButton);
        act(one, QString());
    }
    TProfileFile file(path);
    QStringList inFile;
    // Reads 0, 1, 2 and so on up to the first missing or empty entry, so a gap in the numbering
    // would cut the list short and fail the comparison.
    for (int n = 0; !file.ReadString("Schemes", QString::number(n), QString()).isEmpty(); ++n)
        inFile << file.ReadString("Schemes", QString::number(n), QString());
    // Only the names in the file are sorted before comparing; the list box has to be in order by
    // itself.
    inFile.sort();
    QCOMPARE(inFile, listed);
    QCOMPARE(Names(one), listed);
}

QTEST_MAIN(TestSchemeCommands)
#include "TestSchemeCommands.moc"
