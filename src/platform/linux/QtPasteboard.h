#pragma once

#include "platform/Pasteboard.h"

// The CLIPBOARD selection through QClipboard (needs a QGuiApplication).
class QtPasteboard final : public Pasteboard {
public:
    void setText(const QString &text) override;
    QString text() const override;
};
