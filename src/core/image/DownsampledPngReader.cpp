#include "core/image/DownsampledPngReader.h"

#include "core/image/ImageDecodeBound.h"
#include "foundation/SafeDataFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <vector>

#include <png.h>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

// Where one output pixel takes its source pixels along one axis. In units
// where a source pixel is `out` long and an output pixel `in` long, output
// pixel j covers [j·in, (j+1)·in): whole source pixels first+1 … last-1
// (weight `out` each) and the covered parts of `first` and `last`. The
// weights of one output pixel add up to `in`.
struct Span {
    quint32 first = 0;
    quint32 last = 0;
    quint32 firstWeight = 0;
    quint32 lastWeight = 0;
};

std::vector<Span> spans(quint32 in, quint32 out)
{
    std::vector<Span> result(out);
    for (quint32 j = 0; j < out; ++j) {
        const quint64 begin = quint64(j) * in;
        const quint64 end = quint64(j + 1) * in;
        Span &span = result[j];
        span.first = quint32(begin / out);
        span.last = quint32((end - 1) / out);
        if (span.first == span.last) {
            span.firstWeight = in;
        } else {
            span.firstWeight = quint32(quint64(span.first + 1) * out - begin);
            span.lastWeight = quint32(end - quint64(span.last) * out);
        }
    }
    return result;
}

// Qt's premultiplication of one channel (as qPremultiply).
inline quint8 premultiplied(quint32 value, quint32 alpha)
{
    const quint32 t = value * alpha;
    return quint8((t + (t >> 8) + 0x80) >> 8);
}

#if defined(__SSE2__)
// acc[0..7] += weight · values (eight 16-bit lanes, 32-bit sums).
inline void multiplyAdd(quint32 *acc, __m128i values, __m128i weight)
{
    const __m128i low = _mm_mullo_epi16(values, weight);
    const __m128i high = _mm_mulhi_epu16(values, weight);
    __m128i *a = reinterpret_cast<__m128i *>(acc);
    __m128i *b = reinterpret_cast<__m128i *>(acc + 4);
    _mm_storeu_si128(a, _mm_add_epi32(_mm_loadu_si128(a), _mm_unpacklo_epi16(low, high)));
    _mm_storeu_si128(b, _mm_add_epi32(_mm_loadu_si128(b), _mm_unpackhi_epi16(low, high)));
}
#endif

// Everything one read holds; libpng's jumps never leave an object to
// destroy, because every buffer lives here, outside the jumping frames.
struct Reader {
    FILE *file = nullptr;
    png_structp png = nullptr;
    png_infop info = nullptr;

    quint32 sourceWidth = 0;
    quint32 sourceHeight = 0;
    quint32 width = 0;  // output
    quint32 height = 0; // output
    int channels = 0;   // 1 grey, 2 grey + alpha, 3 RGB, 4 RGBA (8-bit)
    size_t rowBytes = 0;
    std::vector<Span> columns;
    std::vector<Span> rows;

    std::vector<quint8> row;       // the source row just read
    // An interlaced (Adam7) picture: its even rows, which the passes before
    // the last fill bit by bit, are read whole first (see readRows()).
    bool interlaced = false;
    int passes = 1;
    std::vector<quint8> evenRows;
    std::vector<quint16> wholeSum; // plain sum of the whole rows of the output row
    int wholeCount = 0;            // rows in wholeSum
    std::vector<quint32> weighted; // weighted sum of the output row's other parts
    QImage image;
    QSize refusedSize; // refused from the header, past the decode bounds

    ~Reader()
    {
        if (png)
            png_destroy_read_struct(&png, &info, nullptr);
        if (file)
            std::fclose(file);
    }

    bool hasAlpha() const { return channels == 2 || channels == 4; }

    void premultiplyRow()
    {
        quint8 *p = row.data();
        const quint8 *end = p + rowBytes;
        if (channels == 4) {
#if defined(__SSE2__)
            // Four pixels at a time: each channel times its pixel's alpha
            // (the alpha times 255), rounded as above; alpha kept.
            const __m128i zero = _mm_setzero_si128();
            const __m128i half = _mm_set1_epi16(0x80);
            const __m128i alphaBytes = _mm_set1_epi32(int(0xff000000u));
            const auto premultiplyHalf = [&](__m128i pixels) {
                const __m128i alpha = _mm_shufflehi_epi16(_mm_shufflelo_epi16(pixels, 0xff), 0xff);
                const __m128i t = _mm_mullo_epi16(pixels, alpha);
                return _mm_srli_epi16(_mm_add_epi16(_mm_add_epi16(t, _mm_srli_epi16(t, 8)), half), 8);
            };
            for (; p + 16 <= end; p += 16) {
                const __m128i pixels = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
                const __m128i low = premultiplyHalf(_mm_unpacklo_epi8(pixels, zero));
                const __m128i high = premultiplyHalf(_mm_unpackhi_epi8(pixels, zero));
                const __m128i colours = _mm_andnot_si128(alphaBytes, _mm_packus_epi16(low, high));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(p),
                                 _mm_or_si128(colours, _mm_and_si128(alphaBytes, pixels)));
            }
#endif
            for (; p != end; p += 4) {
                const quint32 a = p[3];
                if (a == 255)
                    continue;
                p[0] = premultiplied(p[0], a);
                p[1] = premultiplied(p[1], a);
                p[2] = premultiplied(p[2], a);
            }
        } else {
            for (; p != end; p += 2) {
                if (p[1] != 255)
                    p[0] = premultiplied(p[0], p[1]);
            }
        }
    }

    void addWholeRow()
    {
        const quint8 *src = row.data();
        quint16 *sum = wholeSum.data();
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        for (; i + 16 <= rowBytes; i += 16) {
            const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i *>(src + i));
            __m128i *lo = reinterpret_cast<__m128i *>(sum + i);
            __m128i *hi = reinterpret_cast<__m128i *>(sum + i + 8);
            _mm_storeu_si128(lo, _mm_add_epi16(_mm_loadu_si128(lo), _mm_unpacklo_epi8(bytes, zero)));
            _mm_storeu_si128(hi, _mm_add_epi16(_mm_loadu_si128(hi), _mm_unpackhi_epi8(bytes, zero)));
        }
#endif
        for (; i < rowBytes; ++i)
            sum[i] = quint16(sum[i] + src[i]);
        // 256 rows of 255 still fit 16 bits; beyond that the sum moves over.
        if (++wholeCount == 256)
            flushWholeRows();
    }

    // Moves the plain sums into the weighted ones (a whole row's weight is
    // `height`).
    void flushWholeRows()
    {
        const quint16 *sum = wholeSum.data();
        quint32 *acc = weighted.data();
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i factor = _mm_set1_epi16(short(quint16(height)));
        for (; i + 8 <= rowBytes; i += 8)
            multiplyAdd(acc + i, _mm_loadu_si128(reinterpret_cast<const __m128i *>(sum + i)), factor);
#endif
        for (; i < rowBytes; ++i)
            acc[i] += height * sum[i];
        std::fill(wholeSum.begin(), wholeSum.end(), quint16(0));
        wholeCount = 0;
    }

    void addWeightedRow(quint32 weight)
    {
        const quint8 *src = row.data();
        quint32 *acc = weighted.data();
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i zero = _mm_setzero_si128();
        const __m128i factor = _mm_set1_epi16(short(quint16(weight)));
        for (; i + 8 <= rowBytes; i += 8) {
            const __m128i bytes = _mm_loadl_epi64(reinterpret_cast<const __m128i *>(src + i));
            multiplyAdd(acc + i, _mm_unpacklo_epi8(bytes, zero), factor);
        }
#endif
        for (; i < rowBytes; ++i)
            acc[i] += weight * src[i];
    }

    void addRow(quint32 weight)
    {
        if (weight == height)
            addWholeRow();
        else
            addWeightedRow(weight);
    }

    // Output row `y` from the rows gathered: the columns' area averages.
    void finishRow(quint32 y)
    {
        // Every value becomes Σ weight · sample, the weights of an output
        // row adding up to sourceHeight.
        if (wholeCount > 0)
            flushWholeRows();
        QRgb *out = reinterpret_cast<QRgb *>(image.scanLine(int(y)));
        switch (channels) {
        case 1:
            averageColumns<1>(out);
            break;
        case 2:
            averageColumns<2>(out);
            break;
        case 3:
            averageColumns<3>(out);
            break;
        default:
            averageColumns<4>(out);
            break;
        }
        std::fill(weighted.begin(), weighted.end(), 0u);
    }

    template<int N>
    void averageColumns(QRgb *out) const
    {
        const quint32 *acc = weighted.data();
        const double scale = 1.0 / (double(sourceWidth) * double(sourceHeight));
        for (quint32 x = 0; x < width; ++x) {
            const Span &span = columns[x];
            const quint32 *first = acc + size_t(span.first) * N;
            const quint32 *last = acc + size_t(span.last) * N;
            quint64 value[N];
            if (span.first == span.last) {
                for (int c = 0; c < N; ++c)
                    value[c] = quint64(span.firstWeight) * first[c];
            } else {
                quint64 middle[N] = {};
                for (const quint32 *p = first + N; p != last; p += N) {
                    for (int c = 0; c < N; ++c)
                        middle[c] += p[c];
                }
                for (int c = 0; c < N; ++c) {
                    value[c] = quint64(span.firstWeight) * first[c] + quint64(width) * middle[c]
                        + quint64(span.lastWeight) * last[c];
                }
            }
            int v[N];
            for (int c = 0; c < N; ++c)
                v[c] = std::min(255, int(double(value[c]) * scale + 0.5));
            if constexpr (N == 1)
                out[x] = qRgb(v[0], v[0], v[0]);
            else if constexpr (N == 2)
                out[x] = qRgba(v[0], v[0], v[0], v[1]);
            else if constexpr (N == 3)
                out[x] = qRgb(v[0], v[1], v[2]);
            else
                out[x] = qRgba(v[0], v[1], v[2], v[3]);
        }
    }

    // Row `y` as it is (a picture that needs no scaling).
    void copyRow(quint32 y)
    {
        QRgb *out = reinterpret_cast<QRgb *>(image.scanLine(int(y)));
        const quint8 *p = row.data();
        for (quint32 x = 0; x < width; ++x, p += channels) {
            switch (channels) {
            case 1:
                out[x] = qRgb(p[0], p[0], p[0]);
                break;
            case 2:
                out[x] = qRgba(p[0], p[0], p[0], p[1]);
                break;
            case 3:
                out[x] = qRgb(p[0], p[1], p[2]);
                break;
            default:
                out[x] = qRgba(p[0], p[1], p[2], p[3]);
                break;
            }
        }
    }

    // Source row `sourceY`, now in `row`, added to the output rows it
    // covers; `y` is the output row being gathered. False once the last
    // output row is done.
    bool addSourceRow(quint32 sourceY, quint32 &y)
    {
        if (hasAlpha())
            premultiplyRow();
        if (width == sourceWidth && height == sourceHeight) {
            copyRow(sourceY);
            return true;
        }
        const Span *span = &rows[y];
        if (sourceY == span->first) {
            addRow(span->firstWeight);
        } else if (sourceY == span->last) {
            addRow(span->lastWeight);
        } else {
            addRow(height);
        }
        if (sourceY != span->last)
            return true;
        finishRow(y);
        if (++y == height)
            return false;
        // The row may reach into the next output row as well.
        span = &rows[y];
        if (span->first == sourceY)
            addRow(span->firstWeight);
        return true;
    }

    // Every source row, each added to the output rows it covers.
    void readRows()
    {
        quint32 y = 0;
        if (!interlaced) {
            for (quint32 sourceY = 0; sourceY < sourceHeight; ++sourceY) {
                png_read_row(png, row.data(), nullptr);
                if (!addSourceRow(sourceY, y))
                    break;
            }
            return;
        }
        // Adam7: the first six passes fill the even rows only, which are
        // held until the last pass gives the odd rows, each whole. libpng
        // writes only the pixels of the pass into the row it is given and
        // leaves the rows of other passes untouched.
        for (int pass = 0; pass + 1 < passes; ++pass) {
            for (quint32 sourceY = 0; sourceY < sourceHeight; ++sourceY)
                png_read_row(png, sourceY % 2 ? row.data() : evenRow(sourceY), nullptr);
        }
        for (quint32 sourceY = 0; sourceY < sourceHeight; ++sourceY) {
            png_read_row(png, row.data(), nullptr);
            if (sourceY % 2 == 0)
                std::memcpy(row.data(), evenRow(sourceY), rowBytes);
            if (!addSourceRow(sourceY, y))
                break;
        }
    }

    quint8 *evenRow(quint32 sourceY) { return evenRows.data() + rowBytes * (sourceY / 2); }
};

[[noreturn]] void onError(png_structp png, png_const_charp)
{
    png_longjmp(png, 1);
}

void onWarning(png_structp, png_const_charp) {}

enum class Step { go, notHandled, failed };

// The output size for a source size, and whether a picture that needs no
// scaling is decoded all the same.
struct Target {
    std::function<QSize(QSize)> sizeFor;
    bool decodeUnscaled = false;
};

// Reads the header and sets the row transforms. Only this frame and
// decodeRows() hold the jump target; neither keeps objects to destroy.
Step readHeader(Reader &reader, const Target &target)
{
    if (setjmp(png_jmpbuf(reader.png)))
        return Step::failed;
    png_set_sig_bytes(reader.png, 8);
    // Some writers use a wider window than they declare (as the image
    // reader allows them).
#if defined(PNG_MAXIMUM_INFLATE_WINDOW)
    png_set_option(reader.png, PNG_MAXIMUM_INFLATE_WINDOW, PNG_OPTION_ON);
#endif
#if defined(PNG_IGNORE_ADLER32)
    // Every chunk's CRC-32 is still checked; the Adler-32 over the inflated
    // data is a second check of the same bytes and a fifth of the work.
    png_set_option(reader.png, PNG_IGNORE_ADLER32, PNG_OPTION_ON);
#endif
    png_read_info(reader.png, reader.info);

    png_uint_32 width = 0;
    png_uint_32 height = 0;
    int bitDepth = 0;
    int colorType = 0;
    int interlace = 0;
    png_get_IHDR(reader.png, reader.info, &width, &height, &bitDepth, &colorType, &interlace, nullptr, nullptr);
    if (width == 0 || height == 0)
        return Step::failed;
    if (!ImageDecodeBound::allowsSource(width, height)) {
        reader.refusedSize = QSize(int(std::min<png_uint_32>(width, INT_MAX)), int(std::min<png_uint_32>(height, INT_MAX)));
        return Step::failed;
    }
    if (width > 65535 || height > 65535)
        return Step::notHandled;
    const QSize source{int(width), int(height)};
    const QSize size = target.sizeFor(source);
    if (!size.isValid() || size.isEmpty() || size.width() > source.width() || size.height() > source.height())
        return Step::notHandled;
    if (size == source && !target.decodeUnscaled)
        return Step::notHandled;

    png_set_expand(reader.png); // palette → RGB, low grey depths → 8, tRNS → alpha
    // 16-bit samples rounded to 8 bits, as the image reader rounds them.
#if defined(PNG_READ_SCALE_16_TO_8_SUPPORTED)
    png_set_scale_16(reader.png);
#else
    png_set_strip_16(reader.png);
#endif
    reader.interlaced = interlace != PNG_INTERLACE_NONE;
    if (reader.interlaced) {
        reader.passes = png_set_interlace_handling(reader.png);
        if (reader.passes != 7) // Adam7 is the only interlacing there is
            return Step::notHandled;
    }
    png_read_update_info(reader.png, reader.info);
    const int channels = png_get_channels(reader.png, reader.info);
    if (png_get_bit_depth(reader.png, reader.info) != 8 || channels < 1 || channels > 4
        || png_get_rowbytes(reader.png, reader.info) != size_t(width) * channels)
        return Step::notHandled;
    // What the read holds: the result, and an interlaced picture's even
    // rows at 8 bits a channel. The rows and sums are a few rows' worth.
    const quint64 held = quint64(size.width()) * quint64(size.height()) * 4
        + (reader.interlaced ? quint64(width) * ((quint64(height) + 1) / 2) * quint64(channels) : 0);
    if (!ImageDecodeBound::allowsHolding(held)) {
        reader.refusedSize = source;
        return Step::failed;
    }

    reader.sourceWidth = width;
    reader.sourceHeight = height;
    reader.width = quint32(size.width());
    reader.height = quint32(size.height());
    reader.channels = channels;
    reader.rowBytes = size_t(width) * channels;
    return Step::go;
}

bool decodeRows(Reader &reader)
{
    if (setjmp(png_jmpbuf(reader.png)))
        return false;
    reader.readRows();
    // The picture is complete: what follows the pixels is not read.
    return true;
}

} // namespace

QSize DownsampledPngReader::downsampledSize(QSize source, int maxPixelSize)
{
    const int longer = std::max(source.width(), source.height());
    if (maxPixelSize <= 0 || longer <= maxPixelSize)
        return source;
    const double scale = double(maxPixelSize) / longer;
    return QSize(std::max(1, int(std::lround(source.width() * scale))),
                 std::max(1, int(std::lround(source.height() * scale))));
}

namespace {

// The PNG read from `file`, which is closed when done.
DownsampledPngReader::Result readFrom(FILE *file, const Target &target)
{
    using DownsampledPngReader::Result;
    using DownsampledPngReader::Status;
    Result result;
    Reader reader;
    reader.file = file;
    if (!reader.file)
        return result;
    png_byte signature[8];
    if (std::fread(signature, 1, sizeof signature, reader.file) != sizeof signature
        || png_sig_cmp(signature, 0, sizeof signature) != 0)
        return result;
    reader.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, onError, onWarning);
    if (!reader.png)
        return result;
    reader.info = png_create_info_struct(reader.png);
    if (!reader.info)
        return result;
    png_init_io(reader.png, reader.file);

    switch (readHeader(reader, target)) {
    case Step::notHandled:
        return result;
    case Step::failed:
        result.status = Status::failed;
        result.refusedSize = reader.refusedSize;
        return result;
    case Step::go:
        break;
    }
    reader.columns = spans(reader.sourceWidth, reader.width);
    reader.rows = spans(reader.sourceHeight, reader.height);
    reader.row.assign(reader.rowBytes, 0);
    reader.wholeSum.assign(reader.rowBytes, 0);
    reader.weighted.assign(reader.rowBytes, 0);
    if (reader.interlaced)
        reader.evenRows.assign(reader.rowBytes * ((size_t(reader.sourceHeight) + 1) / 2), 0);
    reader.image = QImage(int(reader.width), int(reader.height),
                          reader.hasAlpha() ? QImage::Format_ARGB32_Premultiplied : QImage::Format_RGB32);
    if (reader.image.isNull() || !decodeRows(reader)) {
        result.status = Status::failed;
        return result;
    }
    result.status = Status::decoded;
    result.image = std::move(reader.image);
    return result;
}

// The regular file at `path`, opened without blocking (a pipe is refused).
FILE *openFile(const QString &path)
{
    const int fd = SafeDataFile::openRegularDescriptor(path, SafeDataFile::maximumPictureFileSize);
    if (fd < 0)
        return nullptr;
    FILE *file = ::fdopen(fd, "rb");
    if (!file)
        ::close(fd);
    return file;
}

// A duplicate of `descriptor`, a regular file's, from its start.
FILE *openDescriptor(int descriptor)
{
    struct stat st {};
    if (descriptor < 0 || ::fstat(descriptor, &st) != 0 || !S_ISREG(st.st_mode))
        return nullptr;
    const int fd = ::fcntl(descriptor, F_DUPFD_CLOEXEC, 0);
    if (fd < 0)
        return nullptr;
    FILE *file = ::lseek(fd, 0, SEEK_SET) == 0 ? ::fdopen(fd, "rb") : nullptr;
    if (!file)
        ::close(fd);
    return file;
}

// `data` read in place.
FILE *openData(const QByteArray &data)
{
    if (data.isEmpty())
        return nullptr;
    return ::fmemopen(const_cast<char *>(data.constData()), size_t(data.size()), "rb");
}

Target downsampledTo(int maxPixelSize)
{
    return {[maxPixelSize](QSize source) { return DownsampledPngReader::downsampledSize(source, maxPixelSize); },
            false};
}

} // namespace

DownsampledPngReader::Result DownsampledPngReader::read(const QString &path, int maxPixelSize)
{
    if (maxPixelSize <= 0)
        return {};
    return readFrom(openFile(path), downsampledTo(maxPixelSize));
}

DownsampledPngReader::Result DownsampledPngReader::readAtSize(const QString &path,
                                                              const std::function<QSize(QSize)> &sizeFor)
{
    return readFrom(openFile(path), {sizeFor, true});
}

DownsampledPngReader::Result DownsampledPngReader::readDescriptorAtSize(int descriptor,
                                                                        const std::function<QSize(QSize)> &sizeFor)
{
    return readFrom(openDescriptor(descriptor), {sizeFor, true});
}

DownsampledPngReader::Result DownsampledPngReader::readData(const QByteArray &data, int maxPixelSize)
{
    if (maxPixelSize <= 0)
        return {};
    return readFrom(openData(data), downsampledTo(maxPixelSize));
}
