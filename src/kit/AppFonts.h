#pragma once

#include <QFont>
#include <QString>
#include <QStringList>

#include <functional>

#include "core/settings/SettingsEnums.h"

// The design of a font: the system face or its rounded variant.
enum class FontDesign { standard, rounded };

// Fonts in logical pixels: size 13 is 13 logical pixels at any screen
// density. Chinese text falls back to Noto Sans CJK; the rounded design uses
// a rounded face when one is installed, else the standard face.
namespace AppFonts {

QFont font(double size, QFont::Weight weight, FontDesign design = FontDesign::standard);
// The font of a view that follows the user's font choice.
QFont font(AppFontPreference preference, double size, QFont::Weight weight);
FontDesign designFor(AppFontPreference preference);

// The rounded family in use, or empty when none is installed.
QString roundedFamily();
// The standard family (the application's default font).
QString standardFamily();
// The families searched for Chinese text after the face itself.
QStringList cjkFallbackFamilies();

// The size `font` was built with, in logical pixels.
double logicalSize(const QFont &font);
// How wide `text` is in `font` on one line, in logical pixels.
double advance(const QFont &font, const QString &text);

// Lets go of the font engines the application's font cache keeps, with
// their glyph caches and the font files their faces map (each Chinese face
// maps several megabytes as its glyphs are read); engines that text still
// in use holds stay until it goes. The next text drawn loads what it needs
// again, into a fresh cache, so a later release finds it too. Main thread,
// outside painting. Windows let go through `FontFaceHold` instead.
void releaseUnusedFaces();

} // namespace AppFonts

// A window's claim on the font faces its texts use. A window that draws
// text (the island's open content, the settings window) holds them while
// it shows and lets go a while after it closes; the faces go
// (`AppFonts::releaseUnusedFaces`) when the last holder lets go, whatever
// order the windows close in, never while another window still shows them.
// Main thread.
class FontFaceHold final {
public:
    FontFaceHold() = default;
    // Gives up a claim still held without letting the faces go.
    ~FontFaceHold();
    FontFaceHold(const FontFaceHold &) = delete;
    FontFaceHold &operator=(const FontFaceHold &) = delete;

    // This window shows the faces (again); harmless when already holding.
    void hold();
    // This window no longer shows them: when no other window holds them,
    // they go now. True when this let them go.
    bool letGo();
    bool isHolding() const { return m_holding; }

    // How many windows hold the faces.
    static int holderCount();
    // What letting the faces go does instead of releasing them (tests
    // count it); empty restores the release.
    static void setReleaseForTesting(std::function<void()> release);

private:
    bool m_holding = false;
};

// A one-line text fitted into a width: first the font shrinks down to
// `minimumScaleFactor` of its size, then the text is elided.
struct FittedText {
    QString text;
    QFont font;
    double scale = 1.0;
    bool elided = false;
    double advance = -1; // the fitted text's width in its font where measured, else -1
};

FittedText fitText(const QString &text, const QFont &font, double width, double minimumScaleFactor = 1.0,
                   Qt::TextElideMode elideMode = Qt::ElideRight);
