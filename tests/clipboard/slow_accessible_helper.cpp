// Another application for the popup's X11 tests whose accessible tree is
// deep and slow, as a GTK editor's is under load: it registers with the
// AT-SPI registry on the accessibility bus itself (org.a11y.atspi.Socket
// Embed) and answers the org.a11y.atspi.Accessible questions about a frame
// holding <panels> showing panels and, last, the focused text field, each
// answer about 2 ms after its question. Finding the field takes more than
// 75 questions. Its window holds a real text field with the keyboard. As a
// GTK application does, it drops the field's FOCUSED state about 10 ms after
// its window is deactivated and sets it again once the window is active.
//
// Usage: slow_accessible_helper [panels]. Prints "ready <window id>" once
// it is registered and its window is active, "text:<content>" whenever the
// field changes and "questions <n>" after each question answered; quits
// when its standard input closes. Run it with the session bus's
// accessibility switch off, so that Qt's own bridge stays away.

#include <QApplication>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusObjectPath>
#include <QDBusPendingCallWatcher>
#include <QDBusVariant>
#include <QDBusVirtualObject>
#include <QLineEdit>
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

struct Reference {
    QString service;
    QDBusObjectPath path;
};

QDBusArgument &operator<<(QDBusArgument &argument, const Reference &reference)
{
    argument.beginStructure();
    argument << reference.service << reference.path;
    argument.endStructure();
    return argument;
}

const QDBusArgument &operator>>(const QDBusArgument &argument, Reference &reference)
{
    argument.beginStructure();
    argument >> reference.service >> reference.path;
    argument.endStructure();
    return argument;
}

} // namespace

Q_DECLARE_METATYPE(Reference)

namespace {

const QString prefix = QStringLiteral("/org/a11y/atspi/accessible");
const QString rootPath = prefix + QStringLiteral("/root");
const QString framePath = prefix + QStringLiteral("/frame");
const QString fieldPath = prefix + QStringLiteral("/field");

// AT-SPI state bits.
constexpr uint editable = 1u << 7;
constexpr uint enabled = 1u << 8;
constexpr uint focusable = 1u << 11;
constexpr uint focused = 1u << 12;
constexpr uint sensitive = 1u << 24;
constexpr uint showing = 1u << 25;
constexpr uint visible = 1u << 30;

class SlowTree final : public QDBusVirtualObject {
public:
    SlowTree(QDBusConnection bus, int panels) : m_bus(bus), m_panels(panels) {}

    QString introspect(const QString &) const override { return {}; }
    void setFocused(bool focused) { m_focused = focused; }

    bool handleMessage(const QDBusMessage &message, const QDBusConnection &) override
    {
        const QDBusMessage reply = answer(message);
        // Each answer leaves about 2 ms after its question.
        QTimer::singleShot(2, this, [this, reply] {
            m_bus.send(reply);
            say("questions " + QByteArray::number(++m_questions));
        });
        return true;
    }

private:
    Reference reference(const QString &path) const { return {m_bus.baseService(), QDBusObjectPath(path)}; }
    QString panelPath(int i) const { return prefix + QStringLiteral("/panel%1").arg(i); }

    QList<Reference> childrenOf(const QString &path) const
    {
        if (path == rootPath)
            return {reference(framePath)};
        if (path == framePath) {
            QList<Reference> children;
            for (int i = 0; i < m_panels; ++i)
                children << reference(panelPath(i));
            children << reference(fieldPath);
            return children;
        }
        return {};
    }
    QString parentOf(const QString &path) const
    {
        if (path == rootPath)
            return {};
        if (path == framePath)
            return rootPath;
        return framePath;
    }
    uint stateOf(const QString &path) const
    {
        const uint shown = enabled | sensitive | showing | visible;
        if (path == fieldPath)
            return shown | editable | focusable | (m_focused ? focused : 0u);
        return shown;
    }
    QString roleOf(const QString &path) const
    {
        if (path == rootPath)
            return QStringLiteral("application");
        if (path == framePath)
            return QStringLiteral("frame");
        if (path == fieldPath)
            return QStringLiteral("text");
        return QStringLiteral("panel");
    }

    QDBusMessage answer(const QDBusMessage &message) const
    {
        const QString path = message.path();
        const QString member = message.member();
        if (message.interface() == QLatin1String("org.freedesktop.DBus.Properties")) {
            if (member == QLatin1String("Get")) {
                const QString property = message.arguments().value(1).toString();
                if (property == QLatin1String("Parent")) {
                    const QString parent = parentOf(path);
                    const Reference ref = parent.isEmpty()
                                              ? Reference{QString(), QDBusObjectPath(QStringLiteral("/org/a11y/atspi/null"))}
                                              : reference(parent);
                    return message.createReply(QVariant::fromValue(QDBusVariant(QVariant::fromValue(ref))));
                }
                if (property == QLatin1String("ChildCount"))
                    return message.createReply(
                        QVariant::fromValue(QDBusVariant(int(childrenOf(path).size()))));
                return message.createReply(QVariant::fromValue(QDBusVariant(QString())));
            }
            // The registry sets the application's Id; nothing to keep.
            return message.createReply();
        }
        if (member == QLatin1String("GetChildren"))
            return message.createReply(QVariant::fromValue(childrenOf(path)));
        if (member == QLatin1String("GetState"))
            return message.createReply(QVariant::fromValue(QList<uint>{stateOf(path), 0}));
        if (member == QLatin1String("GetRoleName"))
            return message.createReply(roleOf(path));
        if (member == QLatin1String("GetInterfaces")) {
            QStringList interfaces{QStringLiteral("org.a11y.atspi.Accessible")};
            if (path == fieldPath)
                interfaces << QStringLiteral("org.a11y.atspi.Text") << QStringLiteral("org.a11y.atspi.EditableText");
            if (path == rootPath)
                interfaces << QStringLiteral("org.a11y.atspi.Application");
            return message.createReply(interfaces);
        }
        return message.createErrorReply(QStringLiteral("org.freedesktop.DBus.Error.UnknownMethod"), member);
    }

    mutable QDBusConnection m_bus;
    int m_panels;
    int m_questions = 0;
    bool m_focused = true;
};

} // namespace

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    qDBusRegisterMetaType<Reference>();
    qDBusRegisterMetaType<QList<Reference>>();
    qDBusRegisterMetaType<QList<uint>>();
    const int panels = app.arguments().value(1, QStringLiteral("40")).toInt();

    QDBusMessage getAddress = QDBusMessage::createMethodCall(
        QStringLiteral("org.a11y.Bus"), QStringLiteral("/org/a11y/bus"), QStringLiteral("org.a11y.Bus"),
        QStringLiteral("GetAddress"));
    const QDBusMessage address = QDBusConnection::sessionBus().call(getAddress, QDBus::Block, 60000);
    if (address.type() != QDBusMessage::ReplyMessage) {
        say("no accessibility bus");
        return 1;
    }
    QDBusConnection bus =
        QDBusConnection::connectToBus(address.arguments().value(0).toString(), QStringLiteral("slow-tree"));
    if (!bus.isConnected()) {
        say("no accessibility bus");
        return 1;
    }
    SlowTree tree(bus, panels);
    bus.registerVirtualObject(prefix, &tree, QDBusConnection::SubPath);

    bool registered = false;
    QDBusMessage embed = QDBusMessage::createMethodCall(QStringLiteral("org.a11y.atspi.Registry"), rootPath,
                                                        QStringLiteral("org.a11y.atspi.Socket"), QStringLiteral("Embed"));
    embed << QVariant::fromValue(Reference{bus.baseService(), QDBusObjectPath(rootPath)});
    auto *embedding = new QDBusPendingCallWatcher(bus.asyncCall(embed, 60000), &app);
    QObject::connect(embedding, &QDBusPendingCallWatcher::finished, [&](QDBusPendingCallWatcher *call) {
        if (call->isError())
            say("not registered: " + call->error().message().toUtf8());
        registered = !call->isError();
        call->deleteLater();
    });

    QWidget window;
    window.setWindowTitle(QStringLiteral("slow accessible"));
    window.setGeometry(60, 60, 360, 200);
    auto *layout = new QVBoxLayout(&window);
    auto *field = new QLineEdit(&window);
    QObject::connect(field, &QLineEdit::textChanged, [](const QString &text) { say("text:" + text.toUtf8()); });
    layout->addWidget(field);
    // The field's FOCUSED state follows the window's activation, the loss
    // about 10 ms late.
    struct Activation final : QObject {
        SlowTree &tree;
        QTimer drop;
        explicit Activation(SlowTree &t) : tree(t)
        {
            drop.setSingleShot(true);
            drop.setInterval(10);
            QObject::connect(&drop, &QTimer::timeout, [this] { tree.setFocused(false); });
        }
        bool eventFilter(QObject *, QEvent *event) override
        {
            if (event->type() == QEvent::WindowActivate) {
                drop.stop();
                tree.setFocused(true);
            } else if (event->type() == QEvent::WindowDeactivate) {
                drop.start();
            }
            return false;
        }
    } activation(tree);
    window.installEventFilter(&activation);
    window.show();
    field->setFocus();

    QTimer poll;
    bool announced = false;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!announced && registered && window.isActiveWindow() && field->hasFocus()) {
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
