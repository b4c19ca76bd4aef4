// The program entry: the application, its one window, the event loop.

#include <QApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

#include "generation/readahead.h"
#include "main.h"
#include "platform/fd.h"
#include "platform/language.h"

int main(int argc, char **argv)
{
    OpenClosedStandardStreams();
    // Answered before any window system is needed: they must work without a display.
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--version") == 0) {
            std::printf("pulmek %s\n", PULMEK_VERSION);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
        if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) {
            std::fputs("Usage: pulmek [--help | --version]\n"
                       "\n"
                       "Opens Pulmek's window: choose a folder of bookmarks, a bookmarks file or a\n"
                       "browser's profile, edit the five templates and press Generate to make one\n"
                       "page of all bookmarks. pulmek-cli makes the same page without the window.\n"
                       "\n"
                       "  -h, --help     show this help\n"
                       "  --version      show the program's version\n",
                       stdout);
            return std::fflush(stdout) == 0 ? 0 : 1;
        }
    }
    // The preview's browser engine (loaded when it is first needed) cannot run its own sandbox for
    // root, as no Chromium can.
    if (::geteuid() == 0)
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pulmek"));
    QApplication::setApplicationVersion(QStringLiteral(PULMEK_VERSION));
    InstallTranslations();
    // Runs FormCreate; an error there is shown, and the window opens.
    auto *window = new TFormMain(QString(), FindExamplesFile());
    window->show();
    const int code = QApplication::exec();
    // The window is hidden now; an error while saving is shown before the program ends.
    RunHandler([window] { window->FormDestroy(); });
    delete window;
    // A source still reading (stopped, or on a folder that hangs) may have things to clean up; one
    // that hangs is left to the system, and nothing is cleaned up under it.
    if (!TReadAhead::WaitForSources(std::chrono::seconds(5))) {
        std::fflush(nullptr);
        std::_Exit(code);
    }
    return code;
}
