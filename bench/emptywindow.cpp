// The start-up and memory anchor: an empty window of the program's fixed size,
// shown the way the program shows its own.

#include "firstframe.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("Empty"));
    window.setFixedSize(764, 347);
    return showAndReport(app, window);
}
