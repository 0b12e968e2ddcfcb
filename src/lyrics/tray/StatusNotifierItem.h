/*
 * Publishes a tray item on D-Bus and holds everything its hosts can ask for. StatusNotifierItem
 * owns the state: label, tool tip, title, menu entries and menu revision. Two adaptors translate
 * between that state and the bus, one for the item interface and one for the menu. Each adaptor
 * keeps only a reference to the item, so the item must outlive both. The structs at the top mirror
 * the D-Bus signatures, and their streaming operators must agree with them field by field.
 */
#pragma once

#include <QDBusAbstractAdaptor>
#include <QDBusArgument>
#include <QDBusConnection>
#include <QDBusObjectPath>
#include <QDBusVariant>
#include <QList>
#include <QObject>
#include <QVariantMap>

#include <functional>

class QDBusServiceWatcher;

// ---- wire types ---------------------------------------------------------------------

// One icon image of a tool tip: (iiay).
struct SniPixmap {
    int width = 0;
    int height = 0;
    // The `ay` part of the signature: a byte array on the wire, not a string.
    QByteArray data;
};
using SniPixmapList = QList<SniPixmap>;

// The item's tool tip: (sa(iiay)ss).
struct SniToolTip {
    QString iconName;
    SniPixmapList pixmaps;
    QString title;
    QString description;
};

// One entry of a com.canonical.dbusmenu layout: (ia{sv}av).
struct DBusMenuLayoutItem {
    int id = 0;
    QVariantMap properties;
    // On the wire the children are `av`, each one wrapped in a variant, while here they are held
    // typed. The streaming operators have to bridge that difference.
    QList<DBusMenuLayoutItem> children;
};

// One entry of GetGroupProperties: (ia{sv}).
struct DBusMenuItemProperties {
    int id = 0;
    QVariantMap properties;
};
using DBusMenuItemPropertiesList = QList<DBusMenuItemProperties>;

// Lets QVariant carry the types, which the ToolTip property and the menu slots depend on. Lists of
// them need no declaration of their own, since Qt derives QList<T> from T.
Q_DECLARE_METATYPE(SniPixmap)
Q_DECLARE_METATYPE(SniToolTip)
Q_DECLARE_METATYPE(DBusMenuLayoutItem)
Q_DECLARE_METATYPE(DBusMenuItemProperties)

QDBusArgument &operator<<(QDBusArgument &arg, const SniPixmap &value);
// QtDBus registers a type only when both directions exist, so the reading operators are needed
// even for types that are only sent.
const QDBusArgument &operator>>(const QDBusArgument &arg, SniPixmap &value);
QDBusArgument &operator<<(QDBusArgument &arg, const SniToolTip &value);
const QDBusArgument &operator>>(const QDBusArgument &arg, SniToolTip &value);
QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuLayoutItem &value);
const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuLayoutItem &value);
QDBusArgument &operator<<(QDBusArgument &arg, const DBusMenuItemProperties &value);
const QDBusArgument &operator>>(const QDBusArgument &arg, DBusMenuItemProperties &value);

// Has to run before any of these types crosses the bus: the metatype declarations alone give
// QtDBus no way to marshal them.
void registerStatusNotifierTypes();

// ---- the item -------------------------------------------------------------------------

// A StatusNotifierItem of our own over QtDBus, with a text label
// (`XAyatanaLabel`, drawn by the GNOME AppIndicator extension and indicator
// panels; Plasma shows the tool tip) and an optional minimal dbusmenu.
// `show()` claims "org.kde.StatusNotifierItem-<pid>-<n>" and registers with
// org.kde.StatusNotifierWatcher (again whenever a watcher appears);
// `hide()` releases the name, so hosts drop the item.
class StatusNotifierItem final : public QObject {
    Q_OBJECT
public:
    struct MenuEntry {
        // Handed back through onMenuClicked. The dbusmenu protocol reserves 0 for the root, so an
        // entry needs a different id, unique in its menu.
        int id = 0;
        QString label;
    };

    explicit StatusNotifierItem(QDBusConnection connection, QString serviceName = {}, QObject *parent = nullptr);
    ~StatusNotifierItem() override;

    // Hosts look for the item at this path when the watcher was given just a bus name.
    static constexpr const char *itemPath = "/StatusNotifierItem";
    static constexpr const char *menuPath = "/MenuBar";
    static constexpr const char *watcherService = "org.kde.StatusNotifierWatcher";
    static constexpr const char *watcherPath = "/StatusNotifierWatcher";

    QString serviceName() const { return m_serviceName; }
    bool isShown() const { return m_shown; }
    // Whether a watcher accepted the item since it was last shown.
    bool isRegistered() const { return m_registered; }

    void show();
    void hide();

    // Each announced only when it changes.
    void setLabel(const QString &label, const QString &guide);
    void setToolTip(const QString &title, const QString &description);
    // An empty menu removes it (the Menu property names no menu).
    void setMenu(const QList<MenuEntry> &entries);

    QString label() const { return m_label; }
    QString labelGuide() const { return m_labelGuide; }
    SniToolTip toolTip() const { return m_toolTip; }
    QString title() const { return m_title; }
    // Only stores the text and emits no NewTitle, so a host that has already read Title isn't
    // told. Best set before show().
    void setTitle(const QString &title) { m_title = title; }
    QDBusObjectPath menuObjectPath() const;
    const QList<MenuEntry> &menu() const { return m_menu; }
    uint menuRevision() const { return m_menuRevision; }

    // Runs on a menu entry's "clicked" event.
    std::function<void(int id)> onMenuClicked;

signals:
    void registeredChanged(bool registered);

private:
    friend class StatusNotifierItemAdaptor;
    friend class DBusMenuAdaptor;
    void registerWithWatcher();

    QDBusConnection m_connection;
    QString m_serviceName;
    // One object for each path: QtDBus exports the adaptors attached to an object, so sharing one
    // object would put both interfaces on both paths.
    QObject *m_itemObject = nullptr;
    QObject *m_menuObject = nullptr;
    class StatusNotifierItemAdaptor *m_itemAdaptor = nullptr;
    class DBusMenuAdaptor *m_menuAdaptor = nullptr;
    QDBusServiceWatcher *m_watcher = nullptr;
    // Shown and registered are separate states: without a running watcher the item can be shown
    // and still not be registered.
    bool m_shown = false;
    bool m_registered = false;
    QString m_title;
    QString m_label;
    QString m_labelGuide;
    SniToolTip m_toolTip;
    QList<MenuEntry> m_menu;
    // Tells hosts whether a layout they hold is out of date; GetLayout and LayoutUpdated both have
    // a revision in their signatures.
    uint m_menuRevision = 1;
};

// Property, slot and signal names here are the D-Bus member names, so renaming one changes the
// interface hosts see. The getters read the item's private fields at the time of the call, so
// there is no second copy to keep in step.
class StatusNotifierItemAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.kde.StatusNotifierItem")
    Q_PROPERTY(QString Category READ category)
    Q_PROPERTY(QString Id READ id)
    Q_PROPERTY(QString Title READ title)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(int WindowId READ windowId)
    Q_PROPERTY(QString IconName READ iconName)
    Q_PROPERTY(QString OverlayIconName READ emptyText)
    Q_PROPERTY(QString AttentionIconName READ emptyText)
    Q_PROPERTY(QString IconThemePath READ emptyText)
    Q_PROPERTY(SniToolTip ToolTip READ toolTip)
    Q_PROPERTY(bool ItemIsMenu READ itemIsMenu)
    Q_PROPERTY(QDBusObjectPath Menu READ menu)
    Q_PROPERTY(QString XAyatanaLabel READ label)
    Q_PROPERTY(QString XAyatanaLabelGuide READ labelGuide)
public:
    StatusNotifierItemAdaptor(QObject *object, StatusNotifierItem &item);

    QString category() const { return QStringLiteral("ApplicationStatus"); }
    QString id() const { return QStringLiteral("com.personal.Tarrowin.lyrics"); }
    QString title() const { return m_item.m_title; }
    QString status() const { return QStringLiteral("Active"); }
    int windowId() const { return 0; }
    QString iconName() const { return QStringLiteral("audio-x-generic"); }
    // Shared by the three text properties the item has no use for, so a host reading them gets an
    // empty string instead of an error.
    QString emptyText() const { return {}; }
    SniToolTip toolTip() const { return m_item.m_toolTip; }
    // With false, hosts treat a primary click as Activate instead of opening the menu.
    bool itemIsMenu() const { return false; }
    QDBusObjectPath menu() const { return m_item.menuObjectPath(); }
    QString label() const { return m_item.m_label; }
    QString labelGuide() const { return m_item.m_labelGuide; }

public slots:
    // The empty slots still matter: a host's call gets a normal reply, where a missing slot would
    // produce an unknown-method error.
    void Activate(int, int) {}
    void SecondaryActivate(int, int) {}
    void ContextMenu(int, int) {}
    void Scroll(int, const QString &) {}

signals:
    // Signals without arguments only say that something changed, and the host reads the property
    // again. NewStatus and XAyatanaNewLabel carry the new values themselves.
    void NewTitle();
    void NewIcon();
    void NewToolTip();
    void NewMenu();
    void NewStatus(const QString &status);
    void XAyatanaNewLabel(const QString &label, const QString &guide);

private:
    StatusNotifierItem &m_item;
};

class DBusMenuAdaptor final : public QDBusAbstractAdaptor {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "com.canonical.dbusmenu")
    Q_PROPERTY(uint Version READ version)
    Q_PROPERTY(QString TextDirection READ textDirection)
    Q_PROPERTY(QString Status READ status)
    Q_PROPERTY(QStringList IconThemePath READ iconThemePath)
public:
    DBusMenuAdaptor(QObject *object, StatusNotifierItem &item);

    uint version() const { return 3; }
    QString textDirection() const { return QStringLiteral("ltr"); }
    QString status() const { return QStringLiteral("normal"); }
    QStringList iconThemePath() const { return {}; }

    // Not a slot, so it stays off the bus and is reachable from C++ only.
    DBusMenuLayoutItem layout() const;

public slots:
    // Has two results on the bus: QtDBus sends the returned revision first, then the non-const
    // reference `item`, giving `u(ia{sv}av)`.
    uint GetLayout(int parentId, int recursionDepth, const QStringList &propertyNames, DBusMenuLayoutItem &item);
    DBusMenuItemPropertiesList GetGroupProperties(const QList<int> &ids, const QStringList &propertyNames);
    // QDBusVariant makes the reply type `v`, whatever the value inside is.
    QDBusVariant GetProperty(int id, const QString &name);
    // QtDBus matches calls by signature, here `isvu`, so unused parameters must stay too.
    void Event(int id, const QString &eventId, const QDBusVariant &data, uint timestamp);
    bool AboutToShow(int id);

signals:
    // A parent of 0 stands for the root, meaning the whole menu.
    void LayoutUpdated(uint revision, int parent);

private:
    QVariantMap propertiesOf(int id) const;
    StatusNotifierItem &m_item;
};
