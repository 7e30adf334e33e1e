// The anchor of the browser bench (bench/web_bench.py): an empty window of
// the program's size, alone in the page at its top left as the program's
// window is, built for the browser the same way (bench/web-anchor.cmake).

#include "twips.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setFixedSize(twipsToPixels(ClientWidthTwips), twipsToPixels(ClientHeightTwips));
    window.move(0, 0);
    window.show();
    return app.exec();
}
