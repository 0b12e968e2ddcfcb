#include "kit/AppFonts.h"

#include <QCache>
#include <QFontDatabase>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QtGui/private/qfont_p.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace {

// Logical pixels per point at Qt's reference density of 96 per inch, used
// only for sizes that are not whole pixels (QFont takes whole pixel sizes).
constexpr double pointsPerLogicalPixel = 72.0 / 96.0;

void applySize(QFont &font, double size)
{
    const double clamped = std::isfinite(size) && size > 0 ? size : 13.0;
    const double whole = std::round(clamped);
    if (std::abs(whole - clamped) < 1e-6)
        font.setPixelSize(int(whole));
    else
        font.setPointSizeF(clamped * pointsPerLogicalPixel);
}

} // namespace

namespace AppFonts {

QStringList cjkFallbackFamilies()
{
    return {QStringLiteral("Noto Sans CJK SC"), QStringLiteral("Noto Sans CJK TC"), QStringLiteral("Noto Sans CJK JP")};
}

QString standardFamily()
{
    return QGuiApplication::font().family();
}

QString roundedFamily()
{
    static const QString family = [] {
        const QStringList installed = QFontDatabase::families();
        const QStringList candidates = {
            QStringLiteral("SF Pro Rounded"), QStringLiteral("Nunito"),         QStringLiteral("Varela Round"),
            QStringLiteral("M PLUS Rounded 1c"), QStringLiteral("Rounded Mplus 1c"), QStringLiteral("Quicksand"),
            QStringLiteral("Comfortaa"),
        };
        for (const QString &candidate : candidates) {
            if (installed.contains(candidate, Qt::CaseInsensitive))
                return candidate;
        }
        return QString();
    }();
    return family;
}

QFont font(double size, QFont::Weight weight, FontDesign design)
{
    QFont f;
    QStringList families;
    if (design == FontDesign::rounded && !roundedFamily().isEmpty())
        families << roundedFamily();
    families << standardFamily() << cjkFallbackFamilies();
    f.setFamilies(families);
    f.setWeight(weight);
    f.setStyleStrategy(QFont::PreferAntialias);
    applySize(f, size);
    return f;
}

FontDesign designFor(AppFontPreference preference)
{
    return preference == AppFontPreference::rounded ? FontDesign::rounded : FontDesign::standard;
}

QFont font(AppFontPreference preference, double size, QFont::Weight weight)
{
    return font(size, weight, designFor(preference));
}

double logicalSize(const QFont &font)
{
    if (font.pixelSize() > 0)
        return font.pixelSize();
    return font.pointSizeF() / pointsPerLogicalPixel;
}

double advance(const QFont &font, const QString &text)
{
    return QFontMetricsF(font).horizontalAdvance(text);
}

void releaseUnusedFaces()
{
    // Clearing the cache alone leaves every font still alive (a widget's,
    // a style's) with its engine table, now outside the cache: engines it
    // loads later stay out of reach of any later release, and their font
    // files mapped. A new cache makes those fonts drop their old tables at
    // their next use and look up the new cache instead; the old cache lets
    // go of every engine nothing else holds as it goes.
    QFontCache::cleanup();
}

} // namespace AppFonts

namespace {

int faceHolders = 0;

std::function<void()> &releaseForTesting()
{
    static std::function<void()> release;
    return release;
}

} // namespace

FontFaceHold::~FontFaceHold()
{
    if (m_holding)
        --faceHolders;
}

void FontFaceHold::hold()
{
    if (std::exchange(m_holding, true))
        return;
    ++faceHolders;
}

bool FontFaceHold::letGo()
{
    if (!std::exchange(m_holding, false))
        return false;
    if (--faceHolders > 0)
        return false;
    if (releaseForTesting())
        releaseForTesting()();
    else
        AppFonts::releaseUnusedFaces();
    return true;
}

int FontFaceHold::holderCount()
{
    return faceHolders;
}

void FontFaceHold::setReleaseForTesting(std::function<void()> release)
{
    releaseForTesting() = std::move(release);
}

namespace {

// The advance of `text` in `font`, kept: texts fitted on every frame of a
// motion (the capsule's side statuses) are shaped once while they stay.
double naturalAdvance(const QString &text, const QFont &font)
{
    thread_local QCache<QString, double> advances(256);
    const QString key = font.key() + QChar(0x1f) + text;
    if (const double *known = advances.object(key))
        return *known;
    const double advance = QFontMetricsF(font).horizontalAdvance(text);
    advances.insert(key, new double(advance));
    return advance;
}

} // namespace

FittedText fitText(const QString &text, const QFont &font, double width, double minimumScaleFactor,
                   Qt::TextElideMode elideMode)
{
    FittedText result{text, font, 1.0, false};
    if (text.isEmpty() || !(width > 0))
        return result;
    const double natural = naturalAdvance(text, font);
    if (natural <= width) {
        result.advance = natural;
        return result;
    }

    const double minimum = std::clamp(std::isfinite(minimumScaleFactor) ? minimumScaleFactor : 1.0, 0.01, 1.0);
    const double size = AppFonts::logicalSize(font);
    if (minimum < 1.0) {
        // Advances grow about linearly with size; step down from the estimate
        // until it fits or the minimum is reached.
        double scale = std::max(minimum, width / natural);
        for (int i = 0; i < 8; ++i) {
            QFont scaled = font;
            scaled.setPointSizeF(size * scale * 72.0 / 96.0);
            if (QFontMetricsF(scaled).horizontalAdvance(text) <= width || scale <= minimum) {
                result.font = scaled;
                result.scale = scale;
                break;
            }
            scale = std::max(minimum, scale * 0.97);
        }
    }
    const QFontMetricsF metrics(result.font);
    const double advance = metrics.horizontalAdvance(text);
    if (advance > width) {
        result.text = metrics.elidedText(text, elideMode, width);
        result.elided = true;
    } else {
        result.advance = advance;
    }
    return result;
}
