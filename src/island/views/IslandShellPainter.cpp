#include "island/views/IslandShellPainter.h"

#include "foundation/MemoryBudget.h"
#include "island/geometry/IslandDesignTokens.h"
#include "island/geometry/IslandShapes.h"
#include "kit/AppColor.h"
#include "kit/Painting.h"

#include <QPainter>

#include <algorithm>
#include <array>
#include <cmath>
#include <optional>
#include <vector>

namespace IslandShellPainter {

namespace {

// Box widths whose three passes approximate a Gaussian of `sigma`.
std::array<int, 3> boxesForGauss(double sigma)
{
    const double ideal = std::sqrt(12 * sigma * sigma / 3 + 1);
    int lower = int(std::floor(ideal));
    if (lower % 2 == 0)
        --lower;
    lower = std::max(lower, 1);
    const int upper = lower + 2;
    const double m = std::round((12 * sigma * sigma - 3.0 * lower * lower - 4.0 * 3 * lower - 3 * 3)
                                / (-4.0 * lower - 4));
    std::array<int, 3> sizes{};
    for (int i = 0; i < 3; ++i)
        sizes[std::size_t(i)] = i < m ? lower : upper;
    return sizes;
}

// sum / (2r + 1), rounded in fixed point, for every sum of 2r + 1 bytes:
// worked out once per radius (per thread) and looked up.
const std::vector<quint8> &boxAverages(int radius)
{
    thread_local std::vector<std::vector<quint8>> tables;
    if (std::size_t(radius) >= tables.size())
        tables.resize(std::size_t(radius) + 1);
    std::vector<quint8> &table = tables[std::size_t(radius)];
    if (table.empty()) {
        const quint64 scale = ((quint64(1) << 24) + quint64(radius)) / quint64(2 * radius + 1);
        table.resize(std::size_t(255) * std::size_t(2 * radius + 1) + 1);
        for (std::size_t sum = 0; sum < table.size(); ++sum)
            table[sum] = quint8((quint64(sum) * scale + (quint64(1) << 23)) >> 24);
    }
    return table;
}

// One box pass along rows (`horizontal`) or columns over 8-bit alpha.
void boxPass(const std::vector<quint8> &in, std::vector<quint8> &out, int w, int h, int radius, bool horizontal)
{
    const quint8 *average = boxAverages(radius).data();
    if (horizontal) {
        // Each row between `radius` zeros and `radius` + 1 zeros: the sum
        // slides without a test at either end.
        thread_local std::vector<quint8> padded;
        padded.assign(std::size_t(w) + std::size_t(2 * radius) + 1, 0);
        quint8 *p = padded.data();
        for (int line = 0; line < h; ++line) {
            std::copy_n(in.data() + std::ptrdiff_t(line) * w, w, p + radius);
            quint8 *dst = out.data() + std::ptrdiff_t(line) * w;
            quint32 sum = 0;
            for (int i = radius; i <= 2 * radius; ++i)
                sum += p[i];
            for (int i = 0; i < w; ++i) {
                dst[i] = average[sum];
                sum += p[i + 2 * radius + 1];
                sum -= p[i];
            }
        }
        return;
    }
    // Down the columns a whole row at a time (the sums of every column move
    // together), so memory is read in order.
    thread_local std::vector<quint32> sums;
    sums.assign(std::size_t(w), 0);
    quint32 *s = sums.data();
    for (int row = 0; row <= std::min(radius, h - 1); ++row) {
        const quint8 *src = in.data() + std::ptrdiff_t(row) * w;
        for (int x = 0; x < w; ++x)
            s[x] += src[x];
    }
    for (int y = 0; y < h; ++y) {
        quint8 *dst = out.data() + std::ptrdiff_t(y) * w;
        for (int x = 0; x < w; ++x)
            dst[x] = average[s[x]];
        const int add = y + radius + 1;
        const int remove = y - radius;
        if (add < h) {
            const quint8 *src = in.data() + std::ptrdiff_t(add) * w;
            for (int x = 0; x < w; ++x)
                s[x] += src[x];
        }
        if (remove >= 0) {
            const quint8 *src = in.data() + std::ptrdiff_t(remove) * w;
            for (int x = 0; x < w; ++x)
                s[x] -= src[x];
        }
    }
}

// Total reach of the three box passes for `sigma` pixels.
int blurSupport(double sigma)
{
    int support = 0;
    for (int box : boxesForGauss(sigma))
        support += std::max(0, (box - 1) / 2);
    return support;
}

// The premultiplied shade of `colour` for each coverage value.
std::array<QRgb, 256> shadesOf(QRgb colour)
{
    const double alpha = qAlpha(colour) / 255.0;
    std::array<QRgb, 256> shades{};
    for (int v = 0; v < 256; ++v)
        shades[std::size_t(v)] =
            qPremultiply(qRgba(qRed(colour), qGreen(colour), qBlue(colour), int(std::lround(v * alpha))));
    return shades;
}

// Blurs `w` × `h` 8-bit coverage in place (`scratch` as large).
void blurCoverage(std::vector<quint8> &coverage, std::vector<quint8> &scratch, int w, int h, double sigmaPixels)
{
    for (int box : boxesForGauss(sigmaPixels)) {
        const int radius = (box - 1) / 2;
        if (radius <= 0)
            continue;
        boxPass(coverage, scratch, w, h, radius, true);
        boxPass(scratch, coverage, w, h, radius, false);
    }
}

// Blurs coverage as blurCoverage does. A wide blur is taken at half
// resolution (a quarter of the work) and brought back with linear
// interpolation; a shadow that soft shows no difference (the shell's tests
// hold the whole frame within 2 levels of the full blur).
void blurSoftly(std::vector<quint8> &coverage, std::vector<quint8> &scratch, int w, int h, double sigmaPixels)
{
    if (sigmaPixels < 4 || w < 4 || h < 4) {
        blurCoverage(coverage, scratch, w, h, sigmaPixels);
        return;
    }
    const int hw = (w + 1) / 2;
    const int hh = (h + 1) / 2;
    thread_local std::vector<quint8> half;
    thread_local std::vector<quint8> halfScratch;
    thread_local std::vector<quint8> blankRow;
    half.resize(std::size_t(hw) * hh);
    halfScratch.resize(half.size());
    blankRow.assign(std::size_t(w), 0);
    // Each half-resolution pixel averages two by two (a missing last row
    // or column counts as empty).
    const int pairs = w / 2;
    for (int y = 0; y < hh; ++y) {
        const quint8 *top = coverage.data() + std::size_t(2 * y) * w;
        const quint8 *bottom = 2 * y + 1 < h ? top + w : blankRow.data();
        quint8 *dst = half.data() + std::size_t(y) * hw;
        for (int x = 0; x < pairs; ++x)
            dst[x] = quint8((top[2 * x] + top[2 * x + 1] + bottom[2 * x] + bottom[2 * x + 1] + 2) / 4);
        if (pairs < hw)
            dst[pairs] = quint8((top[w - 1] + bottom[w - 1] + 2) / 4);
    }
    blurCoverage(half, halfScratch, hw, hh, sigmaPixels / 2);
    // Each pixel lies a quarter of a half-resolution pixel from its nearest
    // sample: three quarters of that one, one quarter of the next one out
    // (the edge sample stands for the one beyond it).
    thread_local std::vector<quint16> rows;
    rows.resize(std::size_t(w) * hh);
    for (int y = 0; y < hh; ++y) {
        const quint8 *src = half.data() + std::size_t(y) * hw;
        quint16 *dst = rows.data() + std::size_t(y) * w;
        for (int i = 0; i < hw; ++i) {
            const int near = 3 * src[i];
            dst[2 * i] = quint16(near + src[i > 0 ? i - 1 : 0]);
            if (2 * i + 1 < w)
                dst[2 * i + 1] = quint16(near + src[i + 1 < hw ? i + 1 : hw - 1]);
        }
    }
    for (int y = 0; y < h; ++y) {
        const int i = y / 2;
        const int j = y % 2 == 1 ? std::min(i + 1, hh - 1) : std::max(i - 1, 0);
        const quint16 *near = rows.data() + std::size_t(i) * w;
        const quint16 *far = rows.data() + std::size_t(j) * w;
        quint8 *dst = coverage.data() + std::size_t(y) * w;
        for (int x = 0; x < w; ++x)
            dst[x] = quint8((3 * near[x] + far[x] + 8) / 16);
    }
}

// Reused from template to template (per thread).
std::vector<quint8> &coverageBuffer()
{
    thread_local std::vector<quint8> buffer;
    return buffer;
}

std::vector<quint8> &scratchBuffer()
{
    thread_local std::vector<quint8> buffer;
    return buffer;
}

// An empty 8-bit coverage mask of `size` in memory kept by the calling
// thread from mask to mask.
QImage blankMask(QSize size)
{
    thread_local std::vector<uchar> bytes;
    const qsizetype stride = (size.width() + 3) & ~3;
    bytes.assign(std::size_t(stride) * std::size_t(size.height()), 0);
    return QImage(bytes.data(), size.width(), size.height(), stride, QImage::Format_Alpha8);
}

// The blurred alpha of `mask` as `colour`'s shadow, into `result` (as large).
void blurredShadow(const QImage &mask, double sigmaPixels, QRgb colour, QImage &result)
{
    const int w = mask.width();
    const int h = mask.height();
    std::vector<quint8> &a = coverageBuffer();
    std::vector<quint8> &b = scratchBuffer();
    a.resize(std::size_t(w) * h);
    b.resize(a.size());
    for (int y = 0; y < h; ++y)
        std::copy_n(mask.constScanLine(y), w, a.begin() + std::ptrdiff_t(y) * w);
    blurCoverage(a, b, w, h, sigmaPixels);
    const std::array<QRgb, 256> shades = shadesOf(colour);
    for (int y = 0; y < h; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(result.scanLine(y));
        const quint8 *src = a.data() + std::ptrdiff_t(y) * w;
        for (int x = 0; x < w; ++x)
            row[x] = shades[src[x]];
    }
}

// Each channel of `pixel` times `a` / 255, rounded as the raster engine does.
inline QRgb byteMul(QRgb pixel, uint a)
{
    quint64 t = ((quint64(pixel) | (quint64(pixel) << 24)) & 0x00ff00ff00ff00ffULL) * a;
    t = (t + ((t >> 8) & 0x00ff00ff00ff00ffULL) + 0x0080008000800080ULL) >> 8;
    t &= 0x00ff00ff00ff00ffULL;
    return QRgb(uint(t) | uint(t >> 24));
}

// An interval of one axis over which the outline does not change along that
// axis (every row, or every column, crosses it alike): the outline's
// straight edges between its corners. Found from the path's elements: any
// curve, and any line not parallel to the axis, changes the outline over
// the span it covers; the widest gap between those spans is the band.
struct Band {
    double from = 0;
    double to = 0;
    double width() const { return to - from; }
};

std::optional<Band> straightBand(const QPainterPath &path, bool horizontal)
{
    std::vector<std::pair<double, double>> spans;
    const auto along = [horizontal](const QPointF &p) { return horizontal ? p.x() : p.y(); };
    const auto across = [horizontal](const QPointF &p) { return horizontal ? p.y() : p.x(); };
    const auto line = [&](QPointF p, QPointF q) {
        if (across(p) != across(q))
            spans.emplace_back(std::min(along(p), along(q)), std::max(along(p), along(q)));
    };
    QPointF start;
    QPointF current;
    const int count = path.elementCount();
    for (int i = 0; i < count; ++i) {
        const QPainterPath::Element e = path.elementAt(i);
        const QPointF p(e.x, e.y);
        if (e.isMoveTo()) {
            line(current, start);
            start = current = p;
        } else if (e.isLineTo()) {
            line(current, p);
            current = p;
        } else if (e.isCurveTo() && i + 2 < count) {
            const QPointF c2(path.elementAt(i + 1).x, path.elementAt(i + 1).y);
            const QPointF end(path.elementAt(i + 2).x, path.elementAt(i + 2).y);
            const double lo = std::min({along(current), along(p), along(c2), along(end)});
            const double hi = std::max({along(current), along(p), along(c2), along(end)});
            spans.emplace_back(lo, hi);
            current = end;
            i += 2;
        }
    }
    line(current, start);
    if (spans.empty())
        return std::nullopt;
    std::sort(spans.begin(), spans.end());
    std::optional<Band> best;
    double reached = spans.front().second;
    for (const auto &span : spans) {
        if (span.first > reached && (!best || span.first - reached > best->width()))
            best = Band{reached, span.first};
        reached = std::max(reached, span.second);
    }
    return best;
}

// Plans one axis: how many device pixels of a straight band are left out of
// the template (a whole number, so the far corners keep their place within a
// pixel) and which template pixel is repeated for them.
struct AxisPlan {
    double collapseFrom = 0; // in device pixels: coordinates past it move back
    int collapsed = 0;
    int split = 0;
};

AxisPlan planAxis(const std::optional<Band> &band, int support)
{
    AxisPlan plan;
    if (!band)
        return plan;
    // Both ends of the band keep the blur's reach and a pixel of antialiasing
    // clear of the repeated pixel.
    const int keep = 2 * support + 6;
    const int collapsed = int(std::floor(band->width())) - keep;
    if (collapsed < 1)
        return plan;
    plan.collapseFrom = band->from + (band->width() - collapsed) / 2;
    plan.collapsed = collapsed;
    plan.split = int(std::floor(plan.collapseFrom));
    return plan;
}

// The band two bands share, if any.
std::optional<Band> common(const std::optional<Band> &a, const std::optional<Band> &b)
{
    if (!a || !b)
        return std::nullopt;
    const Band band{std::max(a->from, b->from), std::min(a->to, b->to)};
    if (band.width() <= 0)
        return std::nullopt;
    return band;
}

// The shell's parts in device pixels, and the template they are drawn into:
// each part with its straight bands collapsed, in template pixels.
struct ShellTemplate {
    QPainterPath shadow; // the outline moved by the shadow's offset
    QPainterPath fill;
    QPainterPath border;
    QSize size;
    QPoint origin; // device pixel of the template's top-left corner
    Painting::SliceAxis across;
    Painting::SliceAxis down;
};

struct ShellParts {
    QPainterPath shadow; // empty: no shadow
    QPainterPath fill;
    QPainterPath border; // empty: no border
};

ShellTemplate planTemplate(const ShellParts &parts, const QTransform &toDevice, int support, bool stretch)
{
    ShellTemplate t;
    t.shadow = toDevice.map(parts.shadow);
    t.fill = toDevice.map(parts.fill);
    t.border = toDevice.map(parts.border);
    QRectF bounds = t.fill.boundingRect();
    const int margin = support + 2;
    if (!t.shadow.isEmpty())
        bounds |= t.shadow.boundingRect().adjusted(-margin, -margin, margin, margin);
    if (!t.border.isEmpty())
        bounds |= t.border.boundingRect().adjusted(-2, -2, 2, 2);
    AxisPlan x;
    AxisPlan y;
    if (stretch) {
        std::optional<Band> bx = straightBand(t.fill, true);
        std::optional<Band> by = straightBand(t.fill, false);
        for (const QPainterPath *part : {&t.shadow, &t.border}) {
            if (part->isEmpty())
                continue;
            bx = common(bx, straightBand(*part, true));
            by = common(by, straightBand(*part, false));
        }
        x = planAxis(bx, support);
        y = planAxis(by, support);
    }
    t.origin = QPoint(int(std::floor(bounds.left())) - 1, int(std::floor(bounds.top())) - 1);
    t.size = QSize(int(std::ceil(bounds.right())) + 2 - t.origin.x() - x.collapsed,
                   int(std::ceil(bounds.bottom())) + 2 - t.origin.y() - y.collapsed);
    // Everything past each band moves back by the pixels left out, and into
    // template coordinates.
    for (QPainterPath *part : {&t.shadow, &t.fill, &t.border}) {
        for (int i = 0; i < part->elementCount(); ++i) {
            const QPainterPath::Element e = part->elementAt(i);
            const double px = x.collapsed && e.x > x.collapseFrom ? e.x - x.collapsed : e.x;
            const double py = y.collapsed && e.y > y.collapseFrom ? e.y - y.collapsed : e.y;
            part->setElementPositionAt(i, px - t.origin.x(), py - t.origin.y());
        }
    }
    if (x.collapsed)
        t.across = {x.split - t.origin.x(), x.collapsed};
    if (y.collapsed)
        t.down = {y.split - t.origin.y(), y.collapsed};
    return t;
}

// How the template is painted: colours, blur and border width.
struct ShellLook {
    double sigmaPixels = 0;
    QRgb shadowColour = 0;
    QRgb fillColour = 0;
    QRgb borderColour = 0;
    double borderWidth = 0; // device pixels
};

// The templates drawn lately, the latest first. A shell at rest draws the
// same template frame after frame; a shell in motion needs a new one nearly
// every frame, made in the memory of the oldest, so that motion neither
// grows the heap nor touches fresh pages.
class TemplateStore {
public:
    static constexpr std::size_t capacity = 8;

    const QImage *find(quint64 key)
    {
        for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
            if (it->key == key) {
                std::rotate(m_entries.begin(), it, it + 1);
                return &m_entries.front().image;
            }
        }
        return nullptr;
    }

    // A template for `key` of `size`, uninitialised, now the latest.
    QImage &make(quint64 key, QSize size)
    {
        if (m_entries.size() < capacity)
            m_entries.emplace_back();
        std::rotate(m_entries.begin(), m_entries.end() - 1, m_entries.end());
        Entry &e = m_entries.front();
        e.key = key;
        const qsizetype stride = qsizetype(size.width()) * 4;
        e.bytes.resize(std::size_t(stride) * std::size_t(size.height()));
        e.image = QImage(e.bytes.data(), size.width(), size.height(), stride, QImage::Format_ARGB32_Premultiplied);
        return e.image;
    }

    int count() const { return int(m_entries.size()); }
    void clear() { m_entries.clear(); }

    qint64 cost() const
    {
        qint64 total = 0;
        for (const Entry &e : m_entries)
            total += qint64(e.bytes.capacity());
        return total;
    }

    // Drops the oldest templates until the rest cost at most `limit`.
    void shrinkTo(qint64 limit)
    {
        while (!m_entries.empty() && cost() > limit)
            m_entries.pop_back();
    }

private:
    struct Entry {
        quint64 key = 0;
        std::vector<uchar> bytes;
        QImage image; // over `bytes`
    };
    std::vector<Entry> m_entries;
};

TemplateStore &store()
{
    static TemplateStore templates;
    // The templates are part of the application's memory budget.
    static const int budgetId = MemoryBudget::shared().add(
        {QStringLiteral("shell templates"), [] { return templates.cost(); },
         [](qint64 limit) { templates.shrinkTo(limit); }});
    Q_UNUSED(budgetId);
    return templates;
}

// Identifies a template by its parts (to 1/64 pixel), size and look.
quint64 cacheKey(const ShellTemplate &t, const ShellLook &look)
{
    QByteArray bytes;
    bytes.reserve((t.shadow.elementCount() + t.fill.elementCount() + t.border.elementCount()) * 8 + 48);
    auto put = [&bytes](qint32 v) { bytes.append(reinterpret_cast<const char *>(&v), sizeof v); };
    put(qint32(std::lround(look.sigmaPixels * 64)));
    put(qint32(look.shadowColour));
    put(qint32(look.fillColour));
    put(qint32(look.borderColour));
    put(qint32(std::lround(look.borderWidth * 64)));
    put(t.size.width());
    put(t.size.height());
    for (const QPainterPath *part : {&t.shadow, &t.fill, &t.border}) {
        put(part->elementCount());
        for (int i = 0; i < part->elementCount(); ++i) {
            const QPainterPath::Element e = part->elementAt(i);
            put(qint32(std::lround(e.x * 64)) * 4 + int(e.type));
            put(qint32(std::lround(e.y * 64)));
        }
    }
    return quint64(qHash(bytes, 0x5eed)) << 32 ^ quint64(qHash(bytes, 0xc0ffee));
}

// Moves `w` × `h` coverage right and down by `fraction` of a pixel (each
// component in [0, 1)), interpolating linearly.
void shiftByFraction(std::vector<quint8> &coverage, int w, int h, QPointF fraction)
{
    const int down = int(std::lround(fraction.y() * 256));
    if (down > 0) {
        // From the bottom up, so the row above is still as it was.
        const int stay = 256 - down;
        for (int y = h - 1; y > 0; --y) {
            quint8 *row = coverage.data() + std::ptrdiff_t(y) * w;
            const quint8 *above = row - w;
            for (int x = 0; x < w; ++x)
                row[x] = quint8((stay * row[x] + down * above[x] + 128) >> 8);
        }
        for (int x = 0; x < w; ++x)
            coverage[std::size_t(x)] = quint8((stay * coverage[std::size_t(x)] + 128) >> 8);
    }
    const int right = int(std::lround(fraction.x() * 256));
    if (right > 0) {
        const int stay = 256 - right;
        thread_local std::vector<quint8> was;
        was.resize(std::size_t(w));
        for (int y = 0; y < h; ++y) {
            quint8 *row = coverage.data() + std::ptrdiff_t(y) * w;
            std::copy_n(row, w, was.begin());
            const quint8 *left = was.data();
            row[0] = quint8((stay * left[0] + 128) >> 8);
            for (int x = 1; x < w; ++x)
                row[x] = quint8((stay * left[x] + right * left[x - 1] + 128) >> 8);
        }
    }
}

// The shell whose shadow is its own fill moved by `shift` device pixels:
// one coverage mask gives both. The shadow is the mask moved and blurred
// (a part of a pixel moved after the blur, by interpolation); the fill is
// the mask itself, laid over the shadow as the raster engine lays a filled
// path; the border is stroked on top.
void fillOverItsShadow(const ShellTemplate &t, QPointF shift, const ShellLook &look, QImage &result)
{
    const int w = t.size.width();
    const int h = t.size.height();
    QImage mask = blankMask(t.size);
    {
        QPainter p(&mask);
        p.setRenderHint(QPainter::Antialiasing);
        p.fillPath(t.fill, Qt::black);
    }
    std::vector<quint8> &a = coverageBuffer();
    std::vector<quint8> &b = scratchBuffer();
    a.assign(std::size_t(w) * h, 0);
    b.resize(a.size());
    const QPoint whole(int(std::floor(shift.x())), int(std::floor(shift.y())));
    const int fromX = std::max(0, whole.x());
    const int toX = std::min(w, w + whole.x());
    for (int y = std::max(0, whole.y()); y < std::min(h, h + whole.y()); ++y) {
        if (fromX < toX)
            std::copy_n(mask.constScanLine(y - whole.y()) + fromX - whole.x(), toX - fromX,
                        a.begin() + std::ptrdiff_t(y) * w + fromX);
    }
    blurSoftly(a, b, w, h, look.sigmaPixels);
    shiftByFraction(a, w, h, shift - QPointF(whole));
    const std::array<QRgb, 256> shades = shadesOf(look.shadowColour);
    const QRgb colour = qPremultiply(look.fillColour);
    for (int y = 0; y < h; ++y) {
        QRgb *row = reinterpret_cast<QRgb *>(result.scanLine(y));
        const quint8 *shadow = a.data() + std::ptrdiff_t(y) * w;
        const quint8 *cover = mask.constScanLine(y);
        for (int x = 0; x < w; ++x) {
            // Outside only the shadow shows; inside only the (opaque) fill.
            const uint c = cover[x];
            if (c == 0) {
                row[x] = shades[shadow[x]];
            } else if (c == 255) {
                row[x] = colour;
            } else {
                const QRgb top = byteMul(colour, c);
                row[x] = top + byteMul(shades[shadow[x]], qAlpha(~top));
            }
        }
    }
    if (!t.border.isEmpty()) {
        QPainter p(&result);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(QPen(QColor::fromRgba(look.borderColour), look.borderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(t.border);
    }
}

// Whether `shadow` is `fill` moved; `shift` receives how far.
bool isShiftedCopy(const QPainterPath &shadow, const QPainterPath &fill, QPointF *shift)
{
    if (shadow.isEmpty() || fill.isEmpty() || shadow.elementCount() != fill.elementCount())
        return false;
    const QPainterPath::Element first = shadow.elementAt(0);
    const QPainterPath::Element origin = fill.elementAt(0);
    const QPointF d(first.x - origin.x, first.y - origin.y);
    for (int i = 0; i < fill.elementCount(); ++i) {
        const QPainterPath::Element e = fill.elementAt(i);
        const QPainterPath::Element m = shadow.elementAt(i);
        if (m.type != e.type || std::abs(m.x - e.x - d.x()) > 1e-9 || std::abs(m.y - e.y - d.y()) > 1e-9)
            return false;
    }
    *shift = d;
    return true;
}

void drawTemplate(const ShellTemplate &t, const ShellLook &look, QImage &image)
{
    if (!t.shadow.isEmpty()) {
        QImage mask = blankMask(t.size);
        {
            QPainter p(&mask);
            p.setRenderHint(QPainter::Antialiasing);
            p.fillPath(t.shadow, Qt::black);
        }
        blurredShadow(mask, look.sigmaPixels, look.shadowColour, image);
    } else {
        image.fill(Qt::transparent);
    }
    if (t.fill.isEmpty() && t.border.isEmpty())
        return;
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    if (!t.fill.isEmpty())
        p.fillPath(t.fill, QColor::fromRgba(look.fillColour));
    if (!t.border.isEmpty()) {
        p.setPen(QPen(QColor::fromRgba(look.borderColour), look.borderWidth));
        p.setBrush(Qt::NoBrush);
        p.drawPath(t.border);
    }
}

// Draws the template into `image` (of the template's size).
void makeTemplate(const ShellTemplate &t, const ShellLook &look, QImage &image)
{
    QPointF shift;
    const bool oneMask = qAlpha(look.fillColour) == 255 && isShiftedCopy(t.shadow, t.fill, &shift);
    // Fills and a blur: drawn where the raster engine fills in place.
    Painting::drawAside([&] {
        if (oneMask)
            fillOverItsShadow(t, shift, look, image);
        else
            drawTemplate(t, look, image);
    });
}

// Draws the shell's parts (logical coordinates) from a cached template.
void drawShell(QPainter &painter, const ShellParts &parts, ShellLook look, double blurRadius, double borderWidth,
               bool stretch)
{
    const QTransform toDevice = painter.deviceTransform();
    const double scale = std::sqrt(std::abs(toDevice.determinant()));
    look.sigmaPixels = std::max(blurRadius, 0.0) / 2 * scale;
    look.borderWidth = borderWidth * scale;
    const ShellTemplate t = planTemplate(parts, toDevice, blurSupport(look.sigmaPixels), stretch);
    const quint64 key = cacheKey(t, look);
    const QImage *image = store().find(key);
    if (!image) {
        if (t.size.isEmpty())
            return;
        QImage &made = store().make(key, t.size);
        makeTemplate(t, look, made);
        image = &made;
    }
    Painting::drawSliced(painter, *image, t.origin, t.across, t.down);
}

} // namespace

QImage shadowImage(const QPainterPath &outline, const IslandShellGeometry::ShellShadow &shadow,
                   double devicePixelRatio, QPointF *origin)
{
    const QTransform toDevice = QTransform::fromScale(devicePixelRatio, devicePixelRatio);
    ShellLook look;
    look.sigmaPixels = std::max(shadow.radius, 0.0) / 2 * devicePixelRatio;
    look.shadowColour = shadow.color.rgba();
    ShellParts parts;
    parts.shadow = outline;
    const ShellTemplate t = planTemplate(parts, toDevice, blurSupport(look.sigmaPixels), false);
    QImage image(t.size, QImage::Format_ARGB32_Premultiplied);
    if (image.isNull())
        return image;
    makeTemplate(t, look, image);
    image.setDevicePixelRatio(devicePixelRatio);
    if (origin)
        *origin = QPointF(t.origin) / devicePixelRatio;
    return image;
}

void paintShadow(QPainter &painter, const QPainterPath &outline, const IslandShellGeometry::ShellShadow &shadow)
{
    if (!shadow.isVisible() || outline.isEmpty())
        return;
    ShellParts parts;
    parts.shadow = outline.translated(shadow.offset);
    ShellLook look;
    look.shadowColour = shadow.color.rgba();
    drawShell(painter, parts, look, shadow.radius, 0, true);
}

void paint(QPainter &painter, const IslandShellGeometry::Frame &frame, const Chrome &chrome)
{
    if (!chrome.rendersChrome || frame.outline.isEmpty())
        return;
    // Shadow, fill and border come from one template per corner shape,
    // stretched along the straight edges.
    const IslandShellGeometry::ShellShadow shadow = IslandShellGeometry::shadow(chrome.style, true, chrome.phase);
    const QColor fill = IslandDesignTokens::panelColor();
    ShellParts parts;
    ShellLook look;
    if (shadow.isVisible() && chrome.drawsShadow) {
        parts.shadow = frame.outline.translated(shadow.offset);
        look.shadowColour = shadow.color.rgba();
    }
    parts.fill = frame.outline;
    look.fillColour = fill.rgba();
    double borderWidth = 0;
    if (const auto *pill = chrome.style.floatingPillValue(); pill && pill->borderOpacity > 0.001) {
        borderWidth = 0.75;
        FloatingPillIslandShape shape;
        shape.cornerRadius = IslandShellGeometry::pillCornerRadius(frame.shellSize, chrome.compactSize,
                                                                   chrome.morphProgress, pill->expandedCornerRadius);
        shape.visibleSize = frame.shellSize;
        parts.border = shape.inset(borderWidth / 2).path(frame.contentRect);
        look.borderColour = whiteColor(pill->borderOpacity).rgba();
    }
    drawShell(painter, parts, look, shadow.radius, borderWidth, true);
    if (chrome.style.isAttachedNotch()) {
        // Covers the seam between the shell and the notch above it.
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing);
        painter.fillRect(QRectF(frame.shellRect.left(), frame.shellRect.top(), frame.shellRect.width(), 1), fill);
        painter.restore();
    }
}

int shadowCacheCount()
{
    return store().count();
}

void clearShadowCache()
{
    store().clear();
}

} // namespace IslandShellPainter
