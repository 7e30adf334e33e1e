// The start-up anchor: a window of the program's fixed size that shows one
// label in the default font. Like the program it loads the system's font
// configuration and a font before its first frame, which an empty window never
// does.

#include "firstframe.h"
#include "twips.h"

#include <QApplication>
#include <QLabel>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("One label"));
    // The program's client area, in the same logical pixels.
    window.setFixedSize(twipsToPixels(ClientWidthTwips), twipsToPixels(ClientHeightTwips));
    QLabel label(QStringLiteral("Torres de Telvo"), &window);
    label.move(window.width() / 3, window.height() / 10);
    return showAndReport(app, window);
}
