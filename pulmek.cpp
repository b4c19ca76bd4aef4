// The program entry: the application, its one window, the event loop.

#include <QApplication>

#include "main.h"

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pulmek"));
    auto *window = new TFormMain; // runs FormCreate; an error there is shown, and the window opens
    window->show();
    const int code = QApplication::exec();
    // The window is hidden now; an error while saving is shown before the program ends.
    RunHandler([window] { window->FormDestroy(); });
    delete window;
    return code;
}
