// The yardstick for the start-up benchmark: a bare Qt Widgets program that shows one empty
// window of the main window's size and does nothing else.

#include <QApplication>
#include <QWidget>

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    QWidget window;
    window.setWindowTitle(QStringLiteral("bare window"));
    window.setGeometry(50, 50, 925, 558);
    window.show();
    return application.exec();
}
