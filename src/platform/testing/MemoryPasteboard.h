/*
 * Registers itself as the general pasteboard while it lives, keeping the latest text and a history
 * of writes.
 */
#pragma once

#include "platform/Pasteboard.h"

#include <QStringList>

// A pasteboard in memory that counts its writes.
class MemoryPasteboard final : public Pasteboard {
public:
    MemoryPasteboard() { Pasteboard::setGeneral(this); }
    ~MemoryPasteboard() override { Pasteboard::setGeneral(nullptr); }

    void setText(const QString &text) override
    {
        m_text = text;
        // Repeated equal texts are each recorded.
        writes.append(text);
    }
    QString text() const override { return m_text; }

    QStringList writes;

private:
    QString m_text;
};
