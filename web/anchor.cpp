#include <QApplication>
#include <QWidget>

// The anchor of the page's benchmark figures: an empty frameless window of
// the program's size, built, loaded and served the same way as the program
// (the web_anchor target puts it in build/web/anchor/ with the same page).
int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QWidget window;
    window.setWindowFlag(Qt::FramelessWindowHint);
    window.setFixedSize(611, 278);
    window.show();
    return app.exec();
}
