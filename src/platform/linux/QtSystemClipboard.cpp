#include "platform/linux/QtSystemClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>

#include <xcb/xfixes.h>

#include "platform/linux/X11Connection.h"

std::unique_ptr<SystemClipboard> SystemClipboard::create()
{
    return std::make_unique<QtSystemClipboard>();
}

QtSystemClipboard::QtSystemClipboard(QObject *parent) : SystemClipboard(parent)
{
    m_isX11 = X11::isAvailable();
    if (m_isX11) {
        const xcb_query_extension_reply_t *xfixes = xcb_get_extension_data(X11::connection(), &xcb_xfixes_id);
        m_reportsChanges = xfixes && xfixes->present;
        if (!m_reportsChanges)
            m_lastOwner = X11::selectionOwner("CLIPBOARD");
    }
    connect(QGuiApplication::clipboard(), &QClipboard::changed, this, [this](QClipboard::Mode mode) {
        if (mode != QClipboard::Clipboard)
            return;
        ++m_changeCount;
        emit changed();
    });
}

qint64 QtSystemClipboard::changeCount() const
{
    if (m_isX11 && !m_reportsChanges) {
        const quint32 owner = X11::selectionOwner("CLIPBOARD");
        if (owner != m_lastOwner) {
            m_lastOwner = owner;
            ++m_changeCount;
        }
    }
    return m_changeCount;
}

QStringList QtSystemClipboard::types() const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data ? data->formats() : QStringList();
}

QByteArray QtSystemClipboard::data(const QString &type) const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    return data ? data->data(type) : QByteArray();
}

QString QtSystemClipboard::text() const
{
    const QMimeData *data = QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard);
    if (!data || !data->hasText())
        return {};
    return data->text();
}

bool QtSystemClipboard::setMimeData(QMimeData *mimeData)
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    QPointer<QMimeData> guard(mimeData);
    clipboard->setMimeData(mimeData, QClipboard::Clipboard);
    if (m_isX11)
        return clipboard->ownsClipboard();
    return guard && clipboard->mimeData(QClipboard::Clipboard) == guard.data();
}

bool QtSystemClipboard::ownsClipboard() const
{
    QClipboard *clipboard = QGuiApplication::clipboard();
    if (m_isX11)
        return clipboard->ownsClipboard();
    return clipboard->mimeData(QClipboard::Clipboard) != nullptr;
}
