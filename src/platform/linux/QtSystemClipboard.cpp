#include "platform/linux/QtSystemClipboard.h"

#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QPointer>
#include <QSocketNotifier>
#include <QStringDecoder>
#include <QUrl>

#include <sys/eventfd.h>
#include <unistd.h>

#include <mutex>
#include <thread>
#include <vector>

#include <xcb/xfixes.h>

#include "foundation/Scheduler.h"
#include "platform/linux/X11Connection.h"
#include "platform/linux/X11SelectionReader.h"

namespace {

// Another client's CLIPBOARD read on a connection of its own, with Qt's
// names for the targets and Qt's conversions of their data (what
// QClipboard's QMimeData gives), so a capture stores what it stored when Qt
// read it on the main thread.
class X11ClipboardReader final : public SystemClipboardReader {
public:
    explicit X11ClipboardReader(X11SelectionReader &x) : m_x(x)
    {
        m_utf8 = m_x.atom("UTF8_STRING");
        m_text = m_x.atom("TEXT");
    }

    QStringList types() override
    {
        if (m_askedTargets)
            return m_types;
        m_askedTargets = true;
        const X11SelectionReader::Result read = m_x.read("TARGETS", qsizetype(1) << 20);
        m_ownerKeptBusy = m_ownerKeptBusy || read.ownerKeptBusy;
        if (!read.converted)
            return m_types;
        const auto *atoms = reinterpret_cast<const xcb_atom_t *>(read.data.constData());
        for (qsizetype i = 0; i < read.data.size() / qsizetype(sizeof(xcb_atom_t)); ++i)
            if (atoms[i] != XCB_ATOM_NONE)
                m_targets.append(atoms[i]);
        const QList<QByteArray> names = m_x.atomNames(m_targets);
        for (qsizetype i = 0; i < m_targets.size(); ++i) {
            const QString type = mimeName(m_targets.at(i), names.at(i));
            if (!m_types.contains(type))
                m_types.append(type);
        }
        return m_types;
    }

    QByteArray data(const QString &type, qsizetype maxBytes, bool *isCut) override
    {
        if (isCut)
            *isCut = false;
        types();
        const xcb_atom_t target = targetFor(type);
        if (target == XCB_ATOM_NONE)
            return {};
        X11SelectionReader::Result read = m_x.read(target, maxBytes);
        m_ownerKeptBusy = m_ownerKeptBusy || read.ownerKeptBusy;
        if (!read.converted)
            return {};
        if (isCut)
            *isCut = read.isCut;
        return converted(type, target, std::move(read.data));
    }

    QString text(qsizetype maxCharacters, bool *isCut) override
    {
        // Room for long characters (an emoji sequence takes tens of bytes); a
        // copy that offers more is cut while it is transferred.
        const qsizetype maxBytes = std::min<qsizetype>(maxCharacters, qsizetype(1) << 26) * 16 + 16;
        QString text;
        X11SelectionReader::Result read = m_x.read(m_utf8, maxBytes);
        m_ownerKeptBusy = m_ownerKeptBusy || read.ownerKeptBusy;
        if (read.converted) {
            // Stateful: a sequence the cut split in two is left out.
            QStringDecoder utf8(QStringConverter::Utf8);
            text = utf8.decode(read.data);
        } else {
            // The owner gave no UTF-8 in time (or has none): its STRING.
            read = m_x.read(XCB_ATOM_STRING, maxBytes);
            m_ownerKeptBusy = m_ownerKeptBusy || read.ownerKeptBusy;
            if (read.converted)
                text = QtSystemClipboard::stringTargetText(read.data).value_or(QString());
        }
        read.data = QByteArray();
        bool cutCharacters = false;
        text = SystemClipboard::cutToCharacters(text, maxCharacters, &cutCharacters);
        if (isCut)
            *isCut = read.isCut || cutCharacters;
        return text;
    }

    bool ownerKeptBusy() const override { return m_ownerKeptBusy; }

private:
    bool isStringTarget(xcb_atom_t atom) const
    {
        return atom == XCB_ATOM_STRING || atom == m_utf8 || atom == m_text;
    }

    QString mimeName(xcb_atom_t atom, const QByteArray &name) const
    {
        if (isStringTarget(atom))
            return QStringLiteral("text/plain");
        if (atom == XCB_ATOM_PIXMAP)
            return QStringLiteral("image/ppm");
        if (name == "text/x-moz-url")
            return QStringLiteral("text/uri-list");
        return QString::fromLatin1(name);
    }

    bool offers(xcb_atom_t atom) const { return atom != XCB_ATOM_NONE && m_targets.contains(atom); }

    xcb_atom_t targetFor(const QString &type)
    {
        if (type == QLatin1String("text/plain")) {
            for (const xcb_atom_t atom : {m_utf8, xcb_atom_t(XCB_ATOM_STRING), m_text})
                if (offers(atom))
                    return atom;
        }
        if (type == QLatin1String("text/uri-list")) {
            for (const char *name : {"text/uri-list", "text/x-moz-url"})
                if (const xcb_atom_t atom = m_x.atom(name); offers(atom))
                    return atom;
        }
        if (type == QLatin1String("image/ppm") && offers(XCB_ATOM_PIXMAP))
            return XCB_ATOM_PIXMAP;
        if (const xcb_atom_t atom = m_x.atom(type.toLatin1().constData()); offers(atom))
            return atom;
        return XCB_ATOM_NONE;
    }

    QByteArray converted(const QString &type, xcb_atom_t target, QByteArray data)
    {
        const QByteArray targetName = m_x.atomName(target);
        if (type == QLatin1String("text/plain")) {
            if (data.endsWith('\0'))
                data.chop(1);
            if (target == m_utf8)
                return QString::fromUtf8(data).toUtf8();
            if (target == XCB_ATOM_STRING || target == m_text)
                return QString::fromLatin1(data).toUtf8();
        }
        const bool isHtml = type == QLatin1String("text/html");
        const bool isUriList = type == QLatin1String("text/uri-list");
        if ((isHtml || isUriList) && data.size() > 1) {
            // UTF-16, with or without a byte-order mark (browsers).
            const quint8 byte0 = quint8(data.at(0));
            const quint8 byte1 = quint8(data.at(1));
            if ((byte0 == 0xff && byte1 == 0xfe) || (byte0 == 0xfe && byte1 == 0xff) || (byte0 != 0 && byte1 == 0)
                || (byte0 == 0 && byte1 != 0)) {
                const QString text =
                    QString::fromUtf16(reinterpret_cast<const char16_t *>(data.constData()), data.size() / 2);
                if (!text.isNull()) {
                    if (isHtml)
                        return text.toUtf8();
                    QList<QUrl> urls;
                    for (const QStringView line : QStringView(text).split(u'\n')) {
                        const QUrl url(line.trimmed().toString());
                        if (url.isValid())
                            urls.append(url);
                    }
                    // text/x-moz-url: a URL, then its title.
                    if (!urls.isEmpty() && targetName == "text/x-moz-url")
                        return urls.first().toEncoded();
                    QByteArray list;
                    for (const QUrl &url : std::as_const(urls))
                        list += url.toEncoded() + "\r\n";
                    return list;
                }
            }
            if (data.endsWith('\0'))
                data.chop(1);
        }
        if (mimeName(target, targetName) == type)
            return data;
        return {};
    }

    X11SelectionReader &m_x;
    xcb_atom_t m_utf8 = XCB_ATOM_NONE;
    xcb_atom_t m_text = XCB_ATOM_NONE;
    bool m_askedTargets = false;
    bool m_ownerKeptBusy = false;
    QList<xcb_atom_t> m_targets;
    QStringList m_types;
};

// The X connections reads run on, kept for the life of the process. A
// connection that closed would free its range of window ids for the next
// one, and an owner still answering a cancelled read would then write into
// the window of a later read; a kept connection never hands out an id
// twice. Never destroyed: its readers are not taken down while the process
// ends (a read thread may still hold one).
class SelectionConnections {
public:
    static SelectionConnections &shared()
    {
        static auto *connections = new SelectionConnections;
        return *connections;
    }

    std::unique_ptr<X11SelectionReader> take(int cancelFd, int timeoutMs)
    {
        std::unique_ptr<X11SelectionReader> reader;
        {
            const std::lock_guard lock(m_mutex);
            if (!m_idle.empty()) {
                reader = std::move(m_idle.back());
                m_idle.pop_back();
            }
        }
        if (!reader)
            reader = std::make_unique<X11SelectionReader>("CLIPBOARD", cancelFd, timeoutMs);
        reader->restart(cancelFd, timeoutMs);
        return reader;
    }

    void give(std::unique_ptr<X11SelectionReader> reader)
    {
        if (!reader || !reader->isUsable())
            return;
        reader->restart(-1, 0);
        const std::lock_guard lock(m_mutex);
        m_idle.push_back(std::move(reader));
    }

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<X11SelectionReader>> m_idle;
};

} // namespace

// One read: its thread (none when it ran at once), the descriptor that
// cancels it, and what runs when it is handed back.
struct QtSystemClipboard::Read {
    quint64 ticket = 0;
    int cancelFd = -1;
    std::thread thread;
    QPointer<QObject> context;
    std::function<void()> done;
    bool cancelled = false;
    // Set by the thread: its connection, when an owner may still answer or
    // send to a window of it.
    std::unique_ptr<X11SelectionReader> retired;

    void cancel()
    {
        cancelled = true;
        done = nullptr;
        if (cancelFd >= 0) {
            const quint64 one = 1;
            [[maybe_unused]] const ssize_t written = ::write(cancelFd, &one, sizeof one);
        }
    }
    ~Read()
    {
        if (thread.joinable())
            thread.join();
        if (cancelFd >= 0)
            ::close(cancelFd);
        SelectionConnections::shared().give(std::move(retired));
    }
};

// A connection whose reads left windows an owner may still answer or send
// to: served on the main thread as things come (never waiting on an owner),
// until nothing is left there or nothing came for `quietLife` seconds.
struct QtSystemClipboard::Watched {
    static constexpr double quietLife = 60;
    std::unique_ptr<X11SelectionReader> reader;
    std::unique_ptr<QSocketNotifier> notifier;
    TaskSlot quiet;

    ~Watched()
    {
        notifier.reset();
        SelectionConnections::shared().give(std::move(reader));
    }
};

std::unique_ptr<SystemClipboard> SystemClipboard::create()
{
    return std::make_unique<QtSystemClipboard>();
}

QtSystemClipboard::QtSystemClipboard(QObject *parent, int ownerTimeoutMs)
    : SystemClipboard(parent), m_ownerTimeoutMs(ownerTimeoutMs)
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

QtSystemClipboard::~QtSystemClipboard()
{
    // Every read ends at once; its thread is waited for, not left behind.
    for (const std::unique_ptr<Read> &read : m_reads)
        read->cancel();
    m_reads.clear();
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

quint64 QtSystemClipboard::read(std::function<void(SystemClipboardReader &)> work, QObject *context,
                                std::function<void()> done)
{
    auto read = std::make_unique<Read>();
    read->ticket = ++m_lastTicket;
    read->context = context;
    read->done = std::move(done);
    const quint64 ticket = read->ticket;
    const auto handBack = [this, ticket] {
        QMetaObject::invokeMethod(this, [this, ticket] { finishRead(ticket); }, Qt::QueuedConnection);
    };
    if (!m_isX11) {
        // No X: Qt has the content at hand. On X the server says who owns
        // the clipboard (Qt may miss that it lost it), and the application's
        // own content is answered by its main thread, which this leaves free.
        MimeDataClipboardReader reader(QGuiApplication::clipboard()->mimeData(QClipboard::Clipboard));
        if (work)
            work(reader);
        m_reads.push_back(std::move(read));
        handBack();
        return ticket;
    }
    read->cancelFd = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    const int cancelFd = read->cancelFd;
    const int timeoutMs = m_ownerTimeoutMs;
    Read *const owner = read.get(); // destroyed only after the thread is joined
    read->thread = std::thread([work = std::move(work), cancelFd, timeoutMs, handBack, owner]() mutable {
        std::unique_ptr<X11SelectionReader> connection = SelectionConnections::shared().take(cancelFd, timeoutMs);
        {
            X11ClipboardReader reader(*connection);
            if (work)
                work(reader);
        }
        if (connection->isUsable() && connection->hasRetiredWindows())
            owner->retired = std::move(connection);
        else
            SelectionConnections::shared().give(std::move(connection));
        work = nullptr; // what it captured goes here, before the hand-back
        // Only a post: the result is taken on the main thread, and dropped
        // there when the clipboard has gone.
        handBack();
    });
    m_reads.push_back(std::move(read));
    return ticket;
}

void QtSystemClipboard::cancelRead(quint64 ticket)
{
    for (const std::unique_ptr<Read> &read : m_reads)
        if (read->ticket == ticket)
            read->cancel();
}

void QtSystemClipboard::finishRead(quint64 ticket)
{
    const auto found = std::find_if(m_reads.begin(), m_reads.end(),
                                    [ticket](const std::unique_ptr<Read> &read) { return read->ticket == ticket; });
    if (found == m_reads.end())
        return;
    // Its thread has handed back: joining it waits for nothing.
    const std::unique_ptr<Read> read = std::move(*found);
    m_reads.erase(found);
    if (read->thread.joinable())
        read->thread.join();
    if (read->retired)
        watchRetiredWindows(std::move(read->retired));
    if (!read->cancelled && read->context && read->done)
        read->done();
}

void QtSystemClipboard::watchRetiredWindows(std::unique_ptr<X11SelectionReader> reader)
{
    auto watched = std::make_unique<Watched>();
    Watched *const w = watched.get();
    w->notifier = std::make_unique<QSocketNotifier>(reader->connectionFd(), QSocketNotifier::Read);
    w->reader = std::move(reader);
    connect(w->notifier.get(), &QSocketNotifier::activated, this, [this, w] { serveWatched(w); });
    m_watched.push_back(std::move(watched));
    // What came before the notifier watched is served now.
    serveWatched(w);
}

void QtSystemClipboard::serveWatched(Watched *w)
{
    w->reader->serveRetiredWindows();
    if (w->reader->isUsable() && w->reader->hasRetiredWindows()) {
        w->quiet.set(Scheduler::instance().after(Watched::quietLife, this, [this, w] {
            w->reader->dropRetiredWindows();
            serveWatched(w);
        }));
        return;
    }
    // Done: the connection serves later reads. Not here: the notifier may be
    // the caller.
    w->notifier->setEnabled(false);
    w->quiet.set(Scheduler::instance().nextTurn(this, [this, w] {
        std::erase_if(m_watched, [w](const std::unique_ptr<Watched> &watched) { return watched.get() == w; });
    }));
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
