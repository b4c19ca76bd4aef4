/*
 * Fills a dialog's tree from a slow reading without blocking the window. A timer calls Take, which
 * passes each step that is ready to Gather; Gather turns the flat run of steps into a list of
 * folders with parent indexes and counts. When the reading ends or fails, ShowTree stops the timer
 * and builds the items from that list, and ChosenBase later puts a path together from the titles
 * kept in them.
 */
#include "folderpicker.h"

#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QLabel>
#include <QTimer>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <vector>

#include "generation/readahead.h"
#include "platform/error.h"
#include "platform/language.h"
#include "sources/source.h"

// A folder of the file as the picker shows it.
struct TFolderPicker::TPickedFolder
{
    QString Title;
    // Smaller than the folder's own index, as Gather appends a parent before its children.
    int Parent;           // -1: the file's base
    qint64 Bookmarks = 0; // in it and below
};

TFolderPicker::TFolderPicker(QWidget *parent, const QString &file) : QDialog(parent), FFile(file)
{
    setObjectName(QStringLiteral("FolderPicker"));
    setWindowTitle(Pulmek::tr("Choose a folder of the bookmarks file"));
    auto *layout = new QVBoxLayout(this);
    FStatus = new QLabel(Pulmek::tr("Reading %1...").arg(file), this);
    FStatus->setObjectName(QStringLiteral("FolderPickerStatus"));
    FStatus->setWordWrap(true);
    FStatus->setTextFormat(Qt::PlainText);
    layout->addWidget(FStatus);
    FTree = new QTreeWidget(this);
    FTree->setObjectName(QStringLiteral("FolderPickerTree"));
    FTree->setHeaderLabels({Pulmek::tr("Folder"), Pulmek::tr("Bookmarks")});
    FTree->header()->setStretchLastSection(false);
    FTree->header()->setSectionResizeMode(0, QHeaderView::Stretch);
    FTree->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
    FTree->setAccessibleName(Pulmek::tr("Folders"));
    layout->addWidget(FTree);
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    layout->addWidget(buttons);
    resize(480, 360);

    // Read ahead on a thread of its own, taken here a little at a time.
    FReading = std::make_unique<TReadAhead>(OpenSource(file));
    FPoll = new QTimer(this);
    FPoll->setInterval(10);
    connect(FPoll, &QTimer::timeout, this, [this] { Take(); });
    FPoll->start();
}

// A reading that goes on is asked to stop, and not waited for.
TFolderPicker::~TFolderPicker() = default;

bool TFolderPicker::Read() const
{
    return FShown;
}

void TFolderPicker::Take()
{
    // One tick takes steps for about 20 ms at most, then goes back to the event loop so that
    // painting and Cancel get their turn.
    QElapsedTimer clock;
    clock.start();
    TWalkStep step;
    try {
        while (clock.elapsed() < 20) {
            switch (FReading->Next(step, std::chrono::milliseconds(0))) {
            case TReadAhead::TResult::Waiting:
                return;
            case TReadAhead::TResult::Ended:
                // ShowTree destroys FReading, so the loop must be left at once.
                ShowTree(QString());
                return;
            case TReadAhead::TResult::Step:
                Gather(step);
                break;
            }
        }
    } catch (const EPulmekError &error) {
        ShowTree(error.Message());
    }
}

void TFolderPicker::Gather(const TWalkStep &step)
{
    switch (step.Kind) {
    case TWalkStep::FolderBegin:
        // The parent is read before the folder itself is opened: begin A, begin B, end, begin C
        // gives A the parent -1 and both B and C the parent 0.
        FFolders.push_back({step.Title(), FOpen.empty() ? -1 : FOpen.back()});
        FOpen.push_back(int(FFolders.size() - 1));
        break;
    case TWalkStep::FolderEnd:
        // An end with nothing open is passed over, since pop_back on an empty vector is undefined.
        if (!FOpen.empty())
            FOpen.pop_back();
        break;
    case TWalkStep::Bookmark:
        // Counting in every open folder makes each total include the subfolders, with no summing
        // up afterwards.
        for (const int open : FOpen)
            ++FFolders[size_t(open)].Bookmarks;
        break;
    case TWalkStep::Report:
        break;
    }
}

void TFolderPicker::ShowTree(const QString &error)
{
    // Stopped before the reading goes, because a later tick would use the null FReading.
    FPoll->stop();
    FReading.reset();
    FShown = true;
    const std::vector<TPickedFolder> folders = std::move(FFolders);
    if (!error.isEmpty() || folders.empty()) {
        FStatus->setText(error.isEmpty() ? Pulmek::tr("The file has no folders.") : error);
        return;
    }
    FStatus->setText(Pulmek::tr("Take the whole file, or one of its folders with its subfolders:"));
    // Runs parallel to folders, so a parent's index finds its item, which is already made.
    std::vector<QTreeWidgetItem *> items;
    items.reserve(folders.size());
    for (const TPickedFolder &folder : folders) {
        auto *item = folder.Parent < 0 ? new QTreeWidgetItem(FTree)
                                       : new QTreeWidgetItem(items[size_t(folder.Parent)]);
        item->setText(0,
                      folder.Parent < 0 ? Pulmek::tr("%1 (the whole file)").arg(folder.Title) : folder.Title);
        item->setText(1, QString::number(folder.Bookmarks));
        item->setTextAlignment(1, Qt::AlignRight | Qt::AlignVCenter);
        // The title as a base writes it, for ChosenBase.
        item->setData(0, Qt::UserRole,
                      folder.Parent < 0 ? QString()
                                        : QString(folder.Title).replace(u'/', QStringLiteral("\\/")));
        items.push_back(item);
    }
    FTree->expandToDepth(0);
    FTree->setCurrentItem(items.front());
}

QString TFolderPicker::ChosenBase() const
{
    QStringList titles;
    // Climbs to the top item but leaves it out, as it stands for the file: "C/D" within "Work"
    // gives the file, then "/Work/C\/D". With no current item the result is the file alone.
    for (const QTreeWidgetItem *item = FTree->currentItem(); item && item->parent(); item = item->parent())
        titles.prepend(item->data(0, Qt::UserRole).toString());
    return titles.isEmpty() ? FFile : FFile + u'/' + titles.join(u'/');
}

QString TFolderPicker::PickFolder(QWidget *parent, const QString &file)
{
    // exec runs the event loop in which the timer ticks; the choice is read before picker and its
    // tree are destroyed.
    TFolderPicker picker(parent, file);
    if (picker.exec() != QDialog::Accepted)
        return {};
    return picker.ChosenBase();
}
