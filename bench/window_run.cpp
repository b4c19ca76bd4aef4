// Times one run in the window, as a click on Generate starts it: the scheme of the settings file
// given (base folder, escaping, templates), the page written to a file to compare.
//   pulmek-bench-window SETTINGS PAGE

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPushButton>
#include <cstdio>

#include "generation/pagewriter.h"
#include "main.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    if (argc != 3) {
        std::fputs("usage: pulmek-bench-window SETTINGS PAGE\n", stderr);
        return 2;
    }
    TFormMain form(QString::fromLocal8Bit(argv[1]));
    form.show();
    QApplication::processEvents();
    QElapsedTimer timer;
    QEventLoop done;
    QObject::connect(&form.Run(), &TBackgroundRun::Finished, &done, &QEventLoop::quit, Qt::QueuedConnection);
    timer.start();
    form.ButtonStart->click();
    done.exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    WritePage(form.Output(), QString::fromLocal8Bit(argv[2]));
    std::printf("%.3f\n", seconds);
    return 0;
}
