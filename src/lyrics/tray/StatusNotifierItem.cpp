/*
 * Publishes a tray item and its menu on D-Bus. Two helper objects carry the adaptors for the item
 * and menu paths and are exported for the item's whole life, while show() and hide() take and
 * release the service name and so control whether the item is announced. The setters store new
 * state and emit a change signal; the menu adaptor builds its answers from that stored state
 * whenever the host asks. Clicks travel the other way, through Event() to onMenuClicked.
 */
#include "lyrics/tray/StatusNotifierItem.h"

#include "platform/linux/DBusCalls.h"
#include <QCoreApplication>
#include <QDBusConnectionInterface>
#include <QDBusMessage>
#include <QDBusMetaType>
#include <QDBusServiceWatcher>

#include <atomic>

// ---- wire types -----------------------------------------------------------------------

QDBusArgument &operator<<(QDBusArgument &arg, const SniPixmap &value)
{
    // D-Bus structures carry positions, not field names, so the order here must match the reading
    // operator below. The same holds for the other operator pairs.
    arg.beginStructure();
    arg << value.width << value.height << value.data;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, SniPixmap &value)
{
    arg.beginStructure();
    arg >> value.width >> value.height >> value.data;
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const SniToolTip &value)
{
    arg.beginStructure();
    arg << value.iconName << value.pixmaps << value.title << value.description;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, SniToolTip &value)
{
    arg.beginStructure();
    arg >> value.iconName >> value.pixmaps >> value.title >> value.description;
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuLayoutItem &value)
{
    arg.beginStructure();
    arg << value.id << value.properties;
    // A D-Bus signature cannot refer to itself, so the nested items go out as an array of
    // variants, each wrapping one child.
    arg.beginArray(qMetaTypeId<QDBusVariant>());
    for (const DBusMenuLayoutItem &child : value.children)
        arg << QDBusVariant(QVariant::fromValue(child));
    arg.endArray();
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuLayoutItem &value)
{
    arg.beginStructure();
    arg >> value.id >> value.properties;
    arg.beginArray();
    // Drops children left over from an earlier use of the value, since the loop only appends.
    value.children.clear();
    while (!arg.atEnd()) {
        QDBusVariant variant;
        arg >> variant;
        // A structure inside a variant arrives still packed as a QDBusArgument. Unpacking it calls
        // this operator again, which handles deeper levels.
        const QDBusArgument inner = variant.variant().value<QDBusArgument>();
        DBusMenuLayoutItem child;
        inner >> child;
        value.children.append(child);
    }
    arg.endArray();
    arg.endStructure();
    return arg;
}

QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuItemProperties &value)
{
    arg.beginStructure();
    arg << value.id << value.properties;
    arg.endStructure();
    return arg;
}

const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuItemProperties &value)
{
    arg.beginStructure();
    arg >> value.id >> value.properties;
    arg.endStructure();
    return arg;
}

void registerStatusNotifierTypes()
{
    // The static initializer runs once per process, however many items are created. Qt needs these
    // registrations before it can marshal the types.
    static const bool done = [] {
        qDBusRegisterMetaType<SniPixmap>();
        qDBusRegisterMetaType<SniPixmapList>();
        qDBusRegisterMetaType<SniToolTip>();
        qDBusRegisterMetaType<DBusMenuLayoutItem>();
        qDBusRegisterMetaType<DBusMenuItemProperties>();
        qDBusRegisterMetaType<DBusMenuItemPropertiesList>();
        return true;
    }();
    (void)done;
}

// ---- item ---------------------------------------------------------------------------------

namespace {
QString nextServiceName()
{
    // The counter tells items of one process apart: process 4242 gets names ending in -4242-1,
    // then -4242-2.
    static std::atomic<int> counter{0};
    return QStringLiteral("org.kde.StatusNotifierItem-%1-%2")
        .arg(QCoreApplication::applicationPid())
        .arg(++counter);
}
} // namespace

StatusNotifierItem::StatusNotifierItem(QDBusConnection connection, QString serviceName, QObject *parent)
    : QObject(parent), m_connection(std::move(connection)),
      m_serviceName(serviceName.isEmpty() ? nextServiceName() : std::move(serviceName))
{
    registerStatusNotifierTypes();
    // Exporting an object's adaptors publishes all of them at its path, so item and menu each need
    // their own object to keep their interfaces on separate paths.
    m_itemObject = new QObject(this);
    m_itemAdaptor = new StatusNotifierItemAdaptor(m_itemObject, *this);
    m_menuObject = new QObject(this);
    m_menuAdaptor = new DBusMenuAdaptor(m_menuObject, *this);
    m_connection.registerObject(QLatin1String(itemPath), m_itemObject, QDBusConnection::ExportAdaptors);
    m_connection.registerObject(QLatin1String(menuPath), m_menuObject, QDBusConnection::ExportAdaptors);

    // A watcher that starts (or restarts) later gets the item then.
    m_watcher = new QDBusServiceWatcher(QLatin1String(watcherService), m_connection,
                                        QDBusServiceWatcher::WatchForRegistration, this);
    connect(m_watcher, &QDBusServiceWatcher::serviceRegistered, this, [this] {
        // A hidden item holds no service name, so a watcher appearing now must not be told of it;
        // the next show() registers it.
        if (m_shown)
            registerWithWatcher();
    });
}

StatusNotifierItem::~StatusNotifierItem()
{
    // Gives up the service name before the objects go, so that the name does not outlive the paths
    // behind it.
    hide();
    m_connection.unregisterObject(QLatin1String(itemPath));
    m_connection.unregisterObject(QLatin1String(menuPath));
}

void StatusNotifierItem::show()
{
    if (m_shown)
        return;
    m_shown = true;
    // The name is requested before the watcher is called, because the call passes that name as the
    // way to reach the item.
    m_connection.registerService(m_serviceName);
    registerWithWatcher();
}

void StatusNotifierItem::hide()
{
    if (!m_shown)
        return;
    // Cleared first, so a watcher reply that arrives after hiding counts as not registered. The
    // watcher gets no call here; releasing the name is what withdraws the item.
    m_shown = false;
    m_connection.unregisterService(m_serviceName);
    if (m_registered) {
        m_registered = false;
        emit registeredChanged(false);
    }
}

void StatusNotifierItem::registerWithWatcher()
{
    QDBusMessage call = QDBusMessage::createMethodCall(QLatin1String(watcherService), QLatin1String(watcherPath),
                                                      QLatin1String(watcherService),
                                                      QStringLiteral("RegisterStatusNotifierItem"));
    call << m_serviceName;
    const auto answered = [this](const QDBusMessage &reply) {
        // Success needs both a reply that is not an error and an item still shown. An error after
        // a repeated registration also clears an earlier success, and listeners hear only of a
        // change.
        const bool ok = reply.type() != QDBusMessage::ErrorMessage && m_shown;
        if (ok != m_registered) {
            m_registered = ok;
            emit registeredChanged(ok);
        }
    };
    DBusCalls::whenAnswered(m_connection, call, this, answered, 2000);
}

void StatusNotifierItem::setLabel(const QString &label, const QString &guide)
{
    // The controller pushes its state on every refresh, so equal values must stop here to avoid
    // needless bus signals.
    if (label == m_label && guide == m_labelGuide)
        return;
    m_label = label;
    m_labelGuide = guide;
    emit m_itemAdaptor->XAyatanaNewLabel(label, guide);
}

void StatusNotifierItem::setToolTip(const QString &title, const QString &description)
{
    if (title == m_toolTip.title && description == m_toolTip.description)
        return;
    m_toolTip.title = title;
    m_toolTip.description = description;
    emit m_itemAdaptor->NewToolTip();
}

void StatusNotifierItem::setMenu(const QList<MenuEntry> &entries)
{
    // Taken before m_menu is replaced, because the old state is needed below to see whether the
    // menu appeared or vanished.
    const bool hadMenu = !m_menu.isEmpty();
    bool same = entries.size() == m_menu.size();
    // Order, ids and labels all count: a toggle entry whose label switches between play and pause
    // is a new layout.
    for (qsizetype i = 0; same && i < entries.size(); ++i)
        same = entries[i].id == m_menu[i].id && entries[i].label == m_menu[i].label;
    if (same)
        return;
    m_menu = entries;
    ++m_menuRevision;
    // Parent 0 is the root, so the host is told that the whole tree changed. The revision is
    // raised first and is the one GetLayout then returns.
    emit m_menuAdaptor->LayoutUpdated(m_menuRevision, 0);
    // The menu path changes only between empty and filled. Replacing three entries with three
    // others sends LayoutUpdated alone; going from three to none sends NewMenu as well.
    if (hadMenu != !m_menu.isEmpty())
        emit m_itemAdaptor->NewMenu();
}

QDBusObjectPath StatusNotifierItem::menuObjectPath() const
{
    // An object path may not be empty, so a placeholder stands for having no menu.
    return QDBusObjectPath(m_menu.isEmpty() ? QStringLiteral("/NO_DBUSMENU") : QLatin1String(menuPath));
}

// ---- adaptors ------------------------------------------------------------------------------

StatusNotifierItemAdaptor::StatusNotifierItemAdaptor(QObject *object, StatusNotifierItem &item)
    : QDBusAbstractAdaptor(object), m_item(item)
{
    // The helper object is a plain QObject with no signals of its own to relay; the item emits the
    // adaptor's signals directly.
    setAutoRelaySignals(false);
}

DBusMenuAdaptor::DBusMenuAdaptor(QObject *object, StatusNotifierItem &item)
    : QDBusAbstractAdaptor(object), m_item(item)
{
    setAutoRelaySignals(false);
}

QVariantMap DBusMenuAdaptor::propertiesOf(int id) const
{
    // Id 0 is the menu's root and is answered before the entries are searched, so entries must use
    // other ids. An id that matches nothing gets an empty map.
    if (id == 0)
        return {{QStringLiteral("children-display"), QStringLiteral("submenu")}};
    for (const auto &entry : m_item.m_menu) {
        if (entry.id == id)
            return {{QStringLiteral("label"), entry.label}, {QStringLiteral("enabled"), true},
                    {QStringLiteral("visible"), true}};
    }
    return {};
}

DBusMenuLayoutItem DBusMenuAdaptor::layout() const
{
    DBusMenuLayoutItem root;
    root.id = 0;
    root.properties = propertiesOf(0);
    // The tree is one level deep: each entry hangs directly under the root with no children.
    for (const auto &entry : m_item.m_menu)
        root.children.append({entry.id, propertiesOf(entry.id), {}});
    return root;
}

uint DBusMenuAdaptor::GetLayout(int parentId, int, const QStringList &, DBusMenuLayoutItem &item)
{
    const DBusMenuLayoutItem root = layout();
    if (parentId == 0) {
        item = root;
    } else {
        // Entries have no submenus, so a parent other than the root comes back as a single
        // childless item, with empty properties if the id is unknown.
        item = {parentId, propertiesOf(parentId), {}};
    }
    return m_item.m_menuRevision;
}

DBusMenuItemPropertiesList DBusMenuAdaptor::GetGroupProperties(const QList<int> &ids, const QStringList &)
{
    DBusMenuItemPropertiesList out;
    // Gives one result per requested id, in the order asked; an unknown id keeps its place with
    // empty properties.
    for (int id : ids)
        out.append({id, propertiesOf(id)});
    return out;
}

QDBusVariant DBusMenuAdaptor::GetProperty(int id, const QString &name)
{
    return QDBusVariant(propertiesOf(id).value(name));
}

void DBusMenuAdaptor::Event(int id, const QString &eventId, const QDBusVariant &, uint)
{
    // Other event kinds are ignored. The id is passed on unchecked, so the callback must cope with
    // unknown ids, as the lyrics controller does in its default case.
    if (eventId == QLatin1String("clicked") && m_item.onMenuClicked)
        m_item.onMenuClicked(id);
}

bool DBusMenuAdaptor::AboutToShow(int)
{
    // False tells the host that nothing needs refetching before the menu opens, since setMenu
    // announces changes as they happen.
    return false;
}
