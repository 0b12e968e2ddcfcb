#pragma once

#include <QMimeData>
#include <QList>
#include <QPointer>

#include <algorithm>
#include <functional>
#include <memory>
#include <thread>

#include "platform/SystemClipboard.h"

// An in-memory clipboard for tests. `copy()` plays another application
// taking the clipboard; the application's own writes go through
// `setMimeData()`. Every read of a type is recorded in `reads`.
class FakeSystemClipboard final : public SystemClipboard {
    Q_OBJECT
public:
    explicit FakeSystemClipboard(bool reportsChanges = true) : m_reportsChanges(reportsChanges) {}
    ~FakeSystemClipboard() override { delete m_content; }

    qint64 changeCount() const override { return m_changeCount; }
    bool reportsChanges() const override { return m_reportsChanges; }

    // As the real clipboard: `work` runs on a thread of its own and `done`
    // on the main thread later, through the event loop (never within this
    // call). The read sees the content copied when it was asked for. With
    // `defersReads` a read runs only when the test finishes it (an owner
    // that takes its time).
    quint64 read(std::function<void(SystemClipboardReader &reader)> work, QObject *context,
                 std::function<void()> done) override
    {
        auto read = std::make_shared<PendingRead>();
        read->ticket = ++m_lastTicket;
        read->snapshot = snapshot();
        read->ownerBusy = busyReads > 0;
        busyReads = std::max(0, busyReads - 1);
        ++readsAsked;
        read->context = context;
        read->work = std::move(work);
        read->done = std::move(done);
        m_reads.append(read);
        if (!defersReads)
            QMetaObject::invokeMethod(this, [this, read] { run(read); }, Qt::QueuedConnection);
        return read->ticket;
    }
    void cancelRead(quint64 ticket) override
    {
        for (const std::shared_ptr<PendingRead> &read : std::as_const(m_reads))
            if (read->ticket == ticket)
                read->cancelled = true;
    }
    // Reads asked for and not run yet (with `defersReads`: not finished).
    qsizetype pendingReads() const { return m_reads.size(); }
    // Runs the read asked for `index`-th of those pending; its `done` then
    // comes through the event loop.
    void finishRead(qsizetype index = 0)
    {
        const std::shared_ptr<PendingRead> read = m_reads.takeAt(index);
        runWork(read);
        QMetaObject::invokeMethod(this, [this, read] { handBack(read); }, Qt::QueuedConnection);
    }

    bool setMimeData(QMimeData *mimeData) override
    {
        if (refuseWrites) {
            delete mimeData;
            return false;
        }
        replace(mimeData, true);
        return true;
    }
    bool ownsClipboard() const override { return m_owned && m_content; }

    // Another application copies these types.
    void copy(const QList<std::pair<QString, QByteArray>> &types)
    {
        auto *mime = new QMimeData;
        for (const auto &[type, bytes] : types)
            mime->setData(type, bytes);
        replace(mime, false);
    }
    void copyText(const QString &text) { copy({{QStringLiteral("text/plain"), text.toUtf8()}}); }

    // What the application last wrote, while it still owns the clipboard.
    QMimeData *ownContent() const { return m_owned ? m_content : nullptr; }

    bool refuseWrites = false;
    bool defersReads = false;
    // The next `busyReads` reads find the owner busy serving another client:
    // no question is answered, and the reader says so (`ownerKeptBusy`).
    int busyReads = 0;
    int readsAsked = 0;
    mutable QStringList reads;

private:
    using Content = QList<std::pair<QString, QByteArray>>;
    struct PendingRead {
        quint64 ticket = 0;
        Content snapshot;
        bool ownerBusy = false;
        QPointer<QObject> context;
        std::function<void(SystemClipboardReader &)> work;
        std::function<void()> done;
        bool cancelled = false;
        bool ran = false;
    };
    // Reads a copy of the content, recording every type read.
    class RecordingReader final : public SystemClipboardReader {
    public:
        RecordingReader(const Content &content, QStringList &reads, bool ownerBusy)
            : m_content(content), m_reads(reads), m_ownerBusy(ownerBusy)
        {
        }
        QStringList types() override
        {
            QStringList types;
            if (m_ownerBusy)
                return types;
            for (const auto &entry : m_content)
                types.append(entry.first);
            return types;
        }
        QByteArray data(const QString &type, qsizetype maxBytes, bool *isCut) override
        {
            m_reads.append(type);
            QByteArray bytes = m_ownerBusy ? QByteArray() : find(type);
            if (isCut)
                *isCut = bytes.size() > maxBytes;
            return bytes.left(maxBytes);
        }
        QString text(qsizetype maxCharacters, bool *isCut) override
        {
            m_reads.append(QStringLiteral("text/plain"));
            const QByteArray bytes = m_ownerBusy ? QByteArray() : find(QStringLiteral("text/plain"));
            return cutToCharacters(QString::fromUtf8(bytes), maxCharacters, isCut);
        }
        bool ownerKeptBusy() const override { return m_ownerBusy; }

    private:
        QByteArray find(const QString &type) const
        {
            for (const auto &entry : m_content)
                if (entry.first == type)
                    return entry.second;
            return {};
        }
        const Content &m_content;
        QStringList &m_reads;
        bool m_ownerBusy = false;
    };

    Content snapshot() const
    {
        Content copy;
        if (m_content)
            for (const QString &type : m_content->formats())
                copy.append({type, m_content->data(type)});
        return copy;
    }
    void runWork(const std::shared_ptr<PendingRead> &read)
    {
        if (read->ran || read->cancelled)
            return;
        read->ran = true;
        QStringList readTypes;
        std::thread([&read, &readTypes] {
            RecordingReader reader(read->snapshot, readTypes, read->ownerBusy);
            if (read->work)
                read->work(reader);
            read->work = nullptr;
        }).join();
        reads += readTypes;
    }
    void handBack(const std::shared_ptr<PendingRead> &read)
    {
        if (!read->cancelled && read->context && read->done)
            read->done();
    }
    void run(const std::shared_ptr<PendingRead> &read)
    {
        if (!m_reads.removeOne(read))
            return;
        runWork(read);
        handBack(read);
    }

    void replace(QMimeData *mime, bool owned)
    {
        QMimeData *old = m_content;
        m_content = mime;
        m_owned = owned;
        ++m_changeCount;
        delete old;
        if (m_reportsChanges)
            emit changed();
    }

    QList<std::shared_ptr<PendingRead>> m_reads;
    quint64 m_lastTicket = 0;
    QMimeData *m_content = nullptr;
    bool m_owned = false;
    bool m_reportsChanges = true;
    qint64 m_changeCount = 0;
};
