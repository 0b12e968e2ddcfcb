// The anchor of bench/startup.sh: a bare Qt Widgets window with one label,
// started the way the application starts (a QApplication, one window shown),
// so the script can put the application's start beside Qt's own.
#include <QApplication>
#include <QLabel>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QLabel label(QStringLiteral("Tarrowin start-up anchor"));
    label.setWindowTitle(QStringLiteral("startup-label"));
    label.setAlignment(Qt::AlignCenter);
    label.resize(360, 80);
    label.show();
    return app.exec();
}
