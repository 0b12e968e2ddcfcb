#include "platform/linux/QtSystemClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QStringDecoder>

#include <thread>

#include <xcb/xfixes.h>

#include "platform/linux/X11Connection.h"
#include "platform/linux/X11SelectionReader.h"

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

void QtSystemClipboard::readText(qsizetype maxCharacters, QObject *context,
                                 std::function<void(const QString &, bool)> done)
{
    // The application's own text, or no X: Qt has it at hand.
    if (!m_isX11 || ownsClipboard()) {
        SystemClipboard::readText(maxCharacters, context, std::move(done));
        return;
    }
    QPointer<QObject> alive(context);
    // Room for long characters (an emoji sequence takes tens of bytes); a
    // copy that offers more is cut while it is transferred.
    const qsizetype maxBytes = std::min<qsizetype>(maxCharacters, qsizetype(1) << 26) * 16 + 16;
    std::thread([alive, maxCharacters, maxBytes, done = std::move(done)] {
        QString text;
        bool cut = false;
        X11SelectionReader::Result read = X11SelectionReader::read("CLIPBOARD", "UTF8_STRING", maxBytes);
        if (read.converted) {
            // Stateful: a sequence the cut split in two is left out.
            QStringDecoder utf8(QStringConverter::Utf8);
            text = utf8.decode(read.data);
        } else {
            // The owner gave no UTF-8 in time (or has none): its STRING.
            read = X11SelectionReader::read("CLIPBOARD", "STRING", maxBytes);
            if (read.converted)
                text = stringTargetText(read.data).value_or(QString());
        }
        read.data = QByteArray();
        bool cutCharacters = false;
        text = cutToCharacters(text, maxCharacters, &cutCharacters);
        cut = read.isCut || cutCharacters;
        if (QCoreApplication *app = QCoreApplication::instance())
            QMetaObject::invokeMethod(
                app,
                [alive, text, cut, done] {
                    if (alive && done)
                        done(text, cut);
                },
                Qt::QueuedConnection);
    }).detach();
}

std::optional<QString> QtSystemClipboard::stringTargetText(const QByteArray &bytes)
{
    // Stateful: a sequence cut short at the end is held back, not an error.
    QStringDecoder utf8(QStringConverter::Utf8);
    QString text = utf8.decode(bytes);
    if (!utf8.hasError())
        return text;
    for (const char byte : bytes)
        if (quint8(byte) >= 0x80 && quint8(byte) <= 0x9f)
            return std::nullopt;
    return QString::fromLatin1(bytes);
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
