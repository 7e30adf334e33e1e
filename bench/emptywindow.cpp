// The memory anchor: an empty window of the program's fixed size, shown the
// way the program shows its own.

#include "firstframe.h"
#include "twips.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Empty"));
    // The program's client area, in the same logical pixels.
    window.setFixedSize(twipsToPixels(ClientWidthTwips), twipsToPixels(ClientHeightTwips));
    return showAndReport(app, window);
}
