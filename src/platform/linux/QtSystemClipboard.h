#pragma once

#include "platform/SystemClipboard.h"

#include <optional>

// The CLIPBOARD selection through QClipboard. On X11 Qt hears every owner
// change through XFixes; each `QClipboard::changed(Clipboard)` steps the
// change count. Without XFixes the count steps when a read finds another
// selection owner.
class QtSystemClipboard final : public SystemClipboard {
    Q_OBJECT
public:
    explicit QtSystemClipboard(QObject *parent = nullptr);

    qint64 changeCount() const override;
    bool reportsChanges() const override { return m_reportsChanges; }
    QStringList types() const override;
    QByteArray data(const QString &type) const override;
    QString text() const override;
    // Another client's text is read on a thread and X connection of their
    // own, at most a few bytes per character kept.
    void readText(qsizetype maxCharacters, QObject *context,
                  std::function<void(const QString &text, bool isCut)> done) override;
    bool setMimeData(QMimeData *mimeData) override;
    bool ownsClipboard() const override;

    // The text of a STRING (or TEXT) answer, the read used when the owner
    // gave no UTF8_STRING in time. Owners on Linux (xclip, terminals) send
    // UTF-8 there too: valid UTF-8 is read as UTF-8 (a sequence split by
    // the cut at the end left out), other bytes as Latin-1 as the X
    // conventions say; nothing when the bytes are neither (C1 control bytes
    // of another encoding), rather than text known to be garbled.
    static std::optional<QString> stringTargetText(const QByteArray &bytes);

private:
    bool m_isX11 = false;
    bool m_reportsChanges = false;
    mutable qint64 m_changeCount = 0;
    mutable quint32 m_lastOwner = 0;
};
