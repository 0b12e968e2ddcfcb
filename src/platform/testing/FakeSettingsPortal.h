#pragma once

#include <QDBusConnection>
#include <QDBusMessage>
#include <QDBusVariant>
#include <QHash>
#include <QObject>

// A stand-in for the desktop settings portal, registered on its own
// connection to the session bus (the private bus the test runner starts), so
// the code under test talks to it through the real bus.
class FakeSettingsPortal : public QObject {
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.portal.Settings")
public:
    explicit FakeSettingsPortal(QObject *parent = nullptr)
        : QObject(parent),
          m_connection(QDBusConnection::connectToBus(QDBusConnection::SessionBus, QStringLiteral("fake-settings-portal")))
    {
    }
    ~FakeSettingsPortal() override
    {
        if (m_registered) {
            m_connection.unregisterObject(QStringLiteral("/org/freedesktop/portal/desktop"));
            m_connection.unregisterService(QStringLiteral("org.freedesktop.portal.Desktop"));
        }
        QDBusConnection::disconnectFromBus(QStringLiteral("fake-settings-portal"));
    }

    // False when there is no session bus or the name is taken.
    bool start()
    {
        if (!m_connection.isConnected())
            return false;
        m_registered = m_connection.registerObject(QStringLiteral("/org/freedesktop/portal/desktop"), this,
                                                   QDBusConnection::ExportAllSlots)
            && m_connection.registerService(QStringLiteral("org.freedesktop.portal.Desktop"));
        return m_registered;
    }

    void setValue(const QString &nameSpace, const QString &key, const QVariant &value)
    {
        m_values.insert(nameSpace + QLatin1Char('\n') + key, value);
    }

    // Stores the value and announces it as the portal does.
    void change(const QString &nameSpace, const QString &key, const QVariant &value)
    {
        setValue(nameSpace, key, value);
        QDBusMessage signal = QDBusMessage::createSignal(QStringLiteral("/org/freedesktop/portal/desktop"),
                                                         QStringLiteral("org.freedesktop.portal.Settings"),
                                                         QStringLiteral("SettingChanged"));
        signal << nameSpace << key << QVariant::fromValue(QDBusVariant(value));
        m_connection.send(signal);
    }

    int readCount() const { return m_reads; }

public slots:
    // Answers like the portal versions that wrap the value in a second
    // variant; unknown settings give the portal's NotFound error.
    QDBusVariant Read(const QString &nameSpace, const QString &key, const QDBusMessage &message)
    {
        ++m_reads;
        const auto it = m_values.constFind(nameSpace + QLatin1Char('\n') + key);
        if (it == m_values.constEnd()) {
            message.setDelayedReply(true);
            m_connection.send(message.createErrorReply(QStringLiteral("org.freedesktop.portal.Error.NotFound"),
                                                       QStringLiteral("Requested setting not found")));
            return {};
        }
        return QDBusVariant(QVariant::fromValue(QDBusVariant(*it)));
    }

private:
    QDBusConnection m_connection;
    QHash<QString, QVariant> m_values;
    bool m_registered = false;
    int m_reads = 0;
};
