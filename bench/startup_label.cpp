// The anchor of bench/startup.sh: a bare Qt Widgets window with one label,
// started the way the application starts (a QApplication, one window shown),
// so the script can put the application's start beside Qt's own.
//
// With --aside it is bench/stall.sh's bare window beside the application: a
// small window in the screen's bottom left corner that never takes the
// keyboard, whose main thread does nothing but answer.
#include <QApplication>
#include <QLabel>
#include <QScreen>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    const bool aside = QCoreApplication::arguments().contains(QStringLiteral("--aside"));
    QLabel label(QStringLiteral("Tarrowin start-up anchor"));
    label.setWindowTitle(QStringLiteral("startup-label"));
    label.setAlignment(Qt::AlignCenter);
    if (aside) {
        label.setText(QStringLiteral("bare"));
        label.setWindowFlag(Qt::WindowDoesNotAcceptFocus);
        label.setAttribute(Qt::WA_ShowWithoutActivating);
        label.resize(60, 24);
        const QRect screen = QGuiApplication::primaryScreen()->geometry();
        label.move(screen.left(), screen.bottom() - 60);
    } else {
        label.resize(360, 80);
    }
    label.show();
    return app.exec();
}
