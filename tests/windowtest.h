#pragma once

#include <QApplication>
#include <QMenu>
#include <QMessageBox>
#include <QTest>
#include <QTimer>
#include <functional>

#include "main.h"

namespace windowtest {

// Answers the next modal dialog from inside its own event loop, as a user at the screen would.
inline void AnswerNextModal(std::function<void(QWidget *)> answer)
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, answer] {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            timer->stop();
            timer->deleteLater();
            answer(modal);
        }
    });
    timer->start();
}

// Chooses, in the next popup menu, the first entry whose text begins with entry; an empty entry
// closes the menu with Escape.
inline void ChooseInNextMenu(const QString &entry, const QStringList &then = {})
{
    auto *timer = new QTimer;
    timer->setInterval(5);
    QObject::connect(timer, &QTimer::timeout, [timer, entry, then] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu)
            return;
        timer->stop();
        timer->deleteLater();
        // The next menu, one that the choice opens, gets the next entry.
        if (!then.isEmpty())
            ChooseInNextMenu(then.first(), then.mid(1));
        for (QAction *action : menu->actions())
            if (!entry.isEmpty() && !action->isSeparator() && action->isEnabled() &&
                action->text().startsWith(entry)) {
                menu->setActiveAction(action);
                QTest::keyClick(menu, Qt::Key_Return);
                return;
            }
        QTest::keyClick(menu, Qt::Key_Escape);
    });
    timer->start();
}

// Clicks OK on the next error box and records its caption and text.
struct TErrorBox
{
    QString Title;
    QString Text;
    bool Seen = false;
    void Expect()
    {
        AnswerNextModal([this](QWidget *modal) {
            auto *box = qobject_cast<QMessageBox *>(modal);
            Seen = box != nullptr;
            if (!box)
                return;
            Title = box->windowTitle();
            Text = box->text();
            box->accept();
        });
    }
};

// The window with its run driven as a test needs it, and a base set as a test needs it.
class TTestForm : public TFormMain
{
public:
    using TFormMain::TFormMain;
    QStringList Page() const { return Output().ToStringList(); }
    QString BaseDir() const { return Scheme().BaseDir; }
    void SetBaseDirForTest(const QString &dir) { FBaseDir = dir; }
    void SetMoreBasesForTest(const QStringList &bases) { FScheme.MoreBases = bases; }
    void SetFileTypeForTest(const QString &type) { FScheme.FileType = type; }
    bool Encode() const { return Scheme().Encode; }
    bool Stopped() const { return Generator().Stopped(); }
    // A click on Generate, and the window's events handled until the run has ended and the window
    // heard so (a box it shows then is answered meanwhile).
    void Generate()
    {
        QTest::mouseClick(ButtonStart, Qt::LeftButton);
        WaitUntilIdle();
    }
    void WaitUntilIdle() { QTRY_VERIFY_WITH_TIMEOUT(!Running(), 30000); }
    // A click on Generate whose run waits once it has taken this many steps, the window live
    // meanwhile: what the test clicks, types and chooses then reaches the run as a user's would.
    // ResumeRun() lets it go on.
    void GeneratePausedAfter(qint64 steps)
    {
        Run().PauseAfter(steps);
        QTest::mouseClick(ButtonStart, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(Run().Paused(), 30000);
    }
    void ResumeRun() { Run().Resume(); }
};

} // namespace windowtest
