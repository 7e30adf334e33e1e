// The program's start, as its main() does it, reporting its first frame.

#include "firstframe.h"
#include "form1.h"

#include <QApplication>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    Form1 window;
    return showAndReport(app, window);
}
