#pragma once

#include <QMimeData>
#include <QList>
#include <QPointer>

#include <functional>

#include "platform/SystemClipboard.h"

// An in-memory clipboard for tests. `copy()` plays another application
// taking the clipboard; the application's own writes go through
// `setMimeData()`. Every read of a type is recorded.
class FakeSystemClipboard final : public SystemClipboard {
    Q_OBJECT
public:
    explicit FakeSystemClipboard(bool reportsChanges = true) : m_reportsChanges(reportsChanges) {}
    ~FakeSystemClipboard() override { delete m_content; }

    qint64 changeCount() const override { return m_changeCount; }
    bool reportsChanges() const override { return m_reportsChanges; }
    QStringList types() const override { return m_content ? m_content->formats() : QStringList(); }
    QByteArray data(const QString &type) const override
    {
        reads.append(type);
        return m_content ? m_content->data(type) : QByteArray();
    }
    QString text() const override
    {
        reads.append(QStringLiteral("text/plain"));
        if (!m_content || !m_content->hasFormat(QStringLiteral("text/plain")))
            return {};
        return QString::fromUtf8(m_content->data(QStringLiteral("text/plain")));
    }
    // With `defersTextReads`, a text read completes only when the test
    // finishes it (a read off the main thread that takes its time).
    void readText(qsizetype maxCharacters, QObject *context,
                  std::function<void(const QString &text, bool isCut)> done) override
    {
        if (!defersTextReads) {
            SystemClipboard::readText(maxCharacters, context, std::move(done));
            return;
        }
        bool cut = false;
        const QString kept = cutToCharacters(text(), maxCharacters, &cut);
        m_pendingTextReads.append([alive = QPointer<QObject>(context), kept, cut, done = std::move(done)] {
            if (alive)
                done(kept, cut);
        });
    }
    qsizetype pendingTextReads() const { return m_pendingTextReads.size(); }
    void finishTextRead(qsizetype index = 0) { m_pendingTextReads.takeAt(index)(); }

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
    bool defersTextReads = false;
    mutable QStringList reads;

private:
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

    QList<std::function<void()>> m_pendingTextReads;
    QMimeData *m_content = nullptr;
    bool m_owned = false;
    bool m_reportsChanges = true;
    qint64 m_changeCount = 0;
};
