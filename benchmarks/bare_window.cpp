// The yardstick of the start benchmark: a plain Qt Widgets window of about a document
// window's size, with a label, and nothing else.
#include <QApplication>
#include <QLabel>
#include <QMainWindow>

int main(int argc, char **argv)
{
    QApplication application(argc, argv);
    QMainWindow window;
    window.setCentralWidget(new QLabel(QStringLiteral("bare")));
    window.resize(1200, 800);
    window.show();
    return application.exec();
}
