#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>

#include "clipboard/ClipboardText.h"

class SystemClipboardReader;

// What one read of a copy found, decided in the capture's order: privacy,
// then files, then text, then image. Plain values: the read runs on the
// clipboard's reader thread and hands this to the main thread, which records
// it (ClipboardStore::pollClipboardIfChanged).
struct ClipboardCaptureRead {
    enum class Action { nothing, files, text, image };
    Action action = Action::nothing;
    QStringList paths;      // files
    qsizetype folders = 0;  // files: how many of `paths` are folders (looked at on the reader's thread)
    QString text;           // text: as copied, cut to what a record keeps
    bool textIsCut = false; // the copy offered more text than `text`
    // text: the user-perceived characters of `text` (counted on the reader's
    // thread), when it is not blank
    std::optional<qsizetype> textCharacters;
    QByteArray rtf;         // text: its RTF form (empty when none or too large)
    QByteArray html;        // text: its HTML form (likewise)
    QByteArray image;       // image: PNG, else TIFF, else another image type
    // The owner left a question unanswered while it held the clipboard
    // (busy serving another client): asked again later, it may answer.
    bool ownerKeptBusy = false;
};

namespace ClipboardCapture {

struct Rules {
    bool ignoreConcealedContent = true;
    // The application in front and, when another, the one that copied:
    // either being a password manager conceals the copy.
    std::optional<QString> sourceIdentifier;
    std::optional<QString> ownerIdentifier;
};

// Reads the copy's types and then only what the decision needs. Any thread:
// it touches nothing but `reader`.
ClipboardCaptureRead read(SystemClipboardReader &reader, const Rules &rules);

// An RTF or HTML form is taken up to this many bytes: one that offers more
// is larger than a record keeps in any encoding (UTF-16 HTML shrinks by at
// most half), and is treated as absent.
constexpr qsizetype representationReadBytes = 2 * ClipboardText::maxRepresentationBytes + 16;

} // namespace ClipboardCapture
