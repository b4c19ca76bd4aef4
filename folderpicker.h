#pragma once

#include <QDialog>
#include <QString>
#include <memory>
#include <vector>

#include "generation/readahead.h"

class QLabel;
class QTimer;
class QTreeWidget;

// Offers the folders of a bookmarks file or browser's store, each with the number of bookmarks in it
// and below, to take one as the base; the file's own base (the whole file) is chosen at first. The
// file is read ahead on a thread of its own and taken a little at a time, so that a large or slow one
// holds up nothing: the tree shows once it is read, and closing the dialog stops the reading.
class TFolderPicker : public QDialog
{
public:
    TFolderPicker(QWidget *parent, const QString &file);
    ~TFolderPicker() override;

    // The base the choice stands for: the file, or the file followed by the titles of the folders
    // down to the one chosen ("/" between them, "\/" for a "/" within a title).
    QString ChosenBase() const;
    // Whether the file has been read (or could not be).
    bool Read() const;

    // Shows the dialog for file: the base chosen, or an empty text where the user cancelled.
    static QString PickFolder(QWidget *parent, const QString &file);

private:
    struct TPickedFolder;
    void Take();
    void Gather(const TWalkStep &step);
    void ShowTree(const QString &error);

    QString FFile;
    std::unique_ptr<TReadAhead> FReading;
    std::vector<TPickedFolder> FFolders;
    std::vector<int> FOpen; // the folders open, by their index
    QTreeWidget *FTree;
    QLabel *FStatus;
    QTimer *FPoll;
    bool FShown = false;
};
