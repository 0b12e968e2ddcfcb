/*
 * Picks one icon out of a packed list in two passes. The first only walks the size headers and
 * remembers where the best fit starts; the second copies that icon's pixels into an image of its
 * own.
 */
#include "platform/WindowIconData.h"

#include <cstdlib>

namespace WindowIconData {

QImage parse(const std::uint32_t *values, std::size_t count, int preferredSide)
{
    if (!values)
        return {};
    std::size_t bestAt = 0;
    int bestWidth = 0;
    int bestHeight = 0;
    std::size_t at = 0;
    // `at` never passes `count`, since a step is taken only after the icon was found to fit, so
    // the unsigned subtraction cannot wrap.
    while (count - at >= 2) {
        const std::uint32_t width = values[at];
        const std::uint32_t height = values[at + 1];
        if (width == 0 || height == 0)
            break;
        const std::size_t remaining = count - at - 2;
        // Widths and heights are checked one by one first, so that their
        // product cannot overflow.
        if (width > remaining || height > remaining || std::size_t(width) * height > remaining)
            break;
        // An icon above `maxSide` is not a candidate but is still stepped over, so later ones are
        // reached.
        if (width <= std::uint32_t(maxSide) && height <= std::uint32_t(maxSide)) {
            const int side = int(width > height ? width : height);
            const int bestSide = bestWidth > bestHeight ? bestWidth : bestHeight;
            // The smallest icon at least as large as wanted, else the largest.
            const bool better = bestWidth == 0
                                || (side >= preferredSide ? (bestSide < preferredSide || side < bestSide)
                                                          : (bestSide < preferredSide && side > bestSide));
            // With 64 wanted and sides 16, 48, 128, 96 in the list, each replaces the one before
            // and 96 is kept.
            if (better) {
                bestAt = at + 2;
                bestWidth = int(width);
                bestHeight = int(height);
            }
        }
        at += 2 + std::size_t(width) * height;
    }
    if (bestWidth == 0)
        return {};
    QImage image(bestWidth, bestHeight, QImage::Format_ARGB32);
    if (image.isNull())
        return {};
    for (int y = 0; y < bestHeight; ++y) {
        auto *line = reinterpret_cast<QRgb *>(image.scanLine(y));
        for (int x = 0; x < bestWidth; ++x)
            line[x] = QRgb(values[bestAt + std::size_t(y) * bestWidth + x]);
    }
    return image;
}

} // namespace WindowIconData
