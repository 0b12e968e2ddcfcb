// Another application for the popup's X11 tests: a window whose focused
// widget is a text field ("edit") or a button ("button"). It prints
// "ready <window id>" once its window is active, "text:<content>" whenever
// the field changes and "pressed" for each mouse press in its window; it
// quits when its standard input closes.

#include <QApplication>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QVBoxLayout>

#include <cstdio>

namespace {

void say(const QByteArray &line)
{
    std::fwrite(line.constData(), 1, size_t(line.size()), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

class PressReporter final : public QObject {
public:
    using QObject::QObject;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::MouseButtonPress)
            say("pressed");
        return false;
    }
};

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_LINUX_ACCESSIBILITY_ALWAYS_ON", "1");
    QApplication app(argc, argv);
    const bool button = app.arguments().value(1) == QLatin1String("button");
    QWidget window;
    window.setWindowTitle(QStringLiteral("paste target"));
    window.setGeometry(60, 60, 360, 200);
    auto *layout = new QVBoxLayout(&window);
    QWidget *focus = nullptr;
    if (button) {
        focus = new QPushButton(QStringLiteral("Button"), &window);
    } else {
        auto *field = new QLineEdit(&window);
        QObject::connect(field, &QLineEdit::textChanged, [](const QString &text) { say("text:" + text.toUtf8()); });
        focus = field;
    }
    layout->addWidget(focus);
    PressReporter reporter;
    app.installEventFilter(&reporter);
    window.show();
    focus->setFocus();

    QTimer poll;
    bool announced = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!announced && window.isActiveWindow() && focus->hasFocus()) {
            announced = true;
            say("ready " + QByteArray::number(quint64(window.winId())));
        }
    });
    poll.start(20);
    QSocketNotifier input(0, QSocketNotifier::Read);
    QObject::connect(&input, &QSocketNotifier::activated, [&] {
        char buffer[64];
        if (std::fread(buffer, 1, 1, stdin) == 0)
            app.quit();
    });
    return app.exec();
}
