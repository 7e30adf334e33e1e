#include "form1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    // Lets the desktop match the window to the installed desktop entry, for
    // its name and icon.
    QGuiApplication::setDesktopFileName(QStringLiteral(TELVO_APP_ID));
    Form1 window;
    window.show();
    return app.exec();
}
