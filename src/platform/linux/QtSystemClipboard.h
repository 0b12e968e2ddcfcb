#pragma once

#include "platform/SystemClipboard.h"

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

private:
    bool m_isX11 = false;
    bool m_reportsChanges = false;
    mutable qint64 m_changeCount = 0;
    mutable quint32 m_lastOwner = 0;
};
