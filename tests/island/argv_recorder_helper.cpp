// A small application for the island's launcher tests: appends its process
// id and arguments (after the record file) to the record file, one line per
// start, fields separated by tabs, then shows a window until it is closed
// or killed.
#include <QApplication>
#include <QFile>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    if (args.isEmpty())
        return 2;
    QFile record(args.takeFirst());
    if (!record.open(QIODevice::Append))
        return 3;
    record.write((QString::number(QCoreApplication::applicationPid()) + u'\t' + args.join(u'\t') + u'\n').toUtf8());
    record.close();
    QWidget window;
    window.setWindowTitle(QStringLiteral("Argv Recorder"));
    window.setGeometry(120, 360, 320, 200);
    window.show();
    return app.exec();
}
