#include "form1.h"
#include "webpage.h"
#ifdef TELVO_WAYLAND_SIZE_HINTS
#include "waylandframe.h"
#endif

#include <QApplication>

int main(int argc, char *argv[])
{
    // The program takes no command line: Qt is given its name alone, so that
    // no argument (-reverse, -stylesheet, -platform, ...) changes the window.
    // Qt's environment variables still apply.
    char name[] = "torres-de-telvo";
    char *qtArgv[] = {argc > 0 && argv[0] ? argv[0] : name, nullptr};
    int qtArgc = 1;
    QApplication app(qtArgc, qtArgv);
    // Lets the desktop match the window to the installed desktop entry, for
    // its name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(TELVO_APP_ID));
    addPageFonts();
    Form1 window;
    fitWindowToPage(&window);
    window.show();
#ifdef TELVO_WAYLAND_SIZE_HINTS
    keepWaylandSizeHintsWithFrame(&window);
#endif
    return app.exec();
}
