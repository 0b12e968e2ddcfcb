#pragma once

#include <QString>

// The general pasteboard as plain text: what "copy" puts where every other
// application pastes from (X11: the CLIPBOARD selection, never PRIMARY).
class Pasteboard {
public:
    virtual ~Pasteboard() = default;

    // Replaces the pasteboard's content with `text` as plain text.
    virtual void setText(const QString &text) = 0;
    // The plain text on the pasteboard (empty when none).
    virtual QString text() const = 0;

    // The process-wide pasteboard (Qt's unless a test installed one).
    static Pasteboard &general();
    // Installs `pasteboard` (not owned) until replaced; nullptr restores Qt's.
    static void setGeneral(Pasteboard *pasteboard);
};
