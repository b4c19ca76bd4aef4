// A bare Qt Widgets window of the program window's size, which prints the wall clock's time at its
// first paint: what bench/run.sh --window compares the window's opening with.
//   pulmek-bench-bare

#include <QApplication>
#include <QWidget>

#include "bench/firstpaint.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QWidget window;
    window.resize(692, 445);
    TFirstPaint paint(window);
    window.show();
    return QApplication::exec();
}
