// The program's window opened as the program opens it, which prints the wall clock's time at its
// first paint and ends: what bench/run.sh --window compares with a bare window's opening.
//   pulmek-bench-open

#include <QApplication>
#include <unistd.h>

#include "bench/firstpaint.h"
#include "main.h"
#include "platform/language.h"

int main(int argc, char **argv)
{
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pulmek"));
    InstallTranslations();
    TFormMain form(QString(), FindExamplesFile());
    TFirstPaint paint(form);
    form.show();
    return QApplication::exec();
}
