#pragma once

// Pictures of formats other than PNG and JPEG, written for tests.
//
// Large RGB TIFFs of one colour written without a full-size image in
// memory: every strip of the file is the same Deflate-compressed block of
// rows, stored once and pointed at by each strip. An 8000 × 6000 picture
// at 16 bits a channel (the reader holds it at 8 bytes a pixel, 384 MB)
// takes a few hundred kilobytes and well under a second.

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtEndian>

#include <algorithm>
#include <vector>

namespace OtherPictureFormats {

// `width` × `height`, every sample `value` (0-255, scaled to 16 bits when
// `bitsPerChannel` is 16), 3 channels.
inline bool writeFlatTiff(const QString &path, int width, int height, int bitsPerChannel, int value = 128)
{
    const int rowsPerStrip = std::max(1, std::min(height, 16));
    const int strips = (height + rowsPerStrip - 1) / rowsPerStrip;
    const int sampleBytes = bitsPerChannel / 8;
    QByteArray rows(qsizetype(width) * 3 * sampleBytes * rowsPerStrip, char(value));
    // A strip of 16-bit samples is the value · 257: each byte the value.
    const QByteArray compressed = qCompress(rows).mid(4); // a zlib stream, without Qt's length
    const quint32 stripBytes = quint32(compressed.size());

    QByteArray out("II*\0", 4);
    const auto u16 = [&out](quint32 v) { out.append(char(v & 0xff)).append(char((v >> 8) & 0xff)); };
    const auto u32 = [&](quint32 v) {
        u16(v & 0xffff);
        u16(v >> 16);
    };
    // Header, then the strip data, the bits per sample, the strip tables, the
    // directory.
    u32(0); // directory offset, written at the end
    const quint32 data = quint32(out.size());
    out.append(compressed);
    const quint32 bits = quint32(out.size());
    u16(quint32(bitsPerChannel));
    u16(quint32(bitsPerChannel));
    u16(quint32(bitsPerChannel));
    const quint32 offsets = quint32(out.size());
    for (int i = 0; i < strips; ++i)
        u32(data);
    const quint32 counts = quint32(out.size());
    for (int i = 0; i < strips; ++i)
        u32(stripBytes);
    if (out.size() % 2)
        out.append('\0');
    const quint32 directory = quint32(out.size());
    qToLittleEndian<quint32>(directory, out.data() + 4);
    struct Entry {
        quint16 tag, type;
        quint32 count, value;
    };
    constexpr quint16 shortType = 3, longType = 4;
    const std::vector<Entry> entries = {
        {256, longType, 1, quint32(width)},
        {257, longType, 1, quint32(height)},
        {258, shortType, 3, bits},
        {259, shortType, 1, 8}, // Deflate
        {262, shortType, 1, 2}, // RGB
        {273, longType, quint32(strips), strips == 1 ? data : offsets},
        {277, shortType, 1, 3},
        {278, longType, 1, quint32(rowsPerStrip)},
        {279, longType, quint32(strips), strips == 1 ? stripBytes : counts},
        {284, shortType, 1, 1}, // chunky
    };
    u16(quint32(entries.size()));
    for (const Entry &e : entries) {
        u16(e.tag);
        u16(e.type);
        u32(e.count);
        if (e.type == shortType && e.count == 1) {
            u16(e.value);
            u16(0);
        } else {
            u32(e.value);
        }
    }
    u32(0); // no next directory
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

// The first bytes of an ISO media picture whose "ftyp" box names `brand`
// (and `compatible`): what a HEIC or AVIF file starts with. The rest is not
// needed to tell the format.
inline bool writeMediaPicture(const QString &path, const QByteArray &brand, const QByteArray &compatible)
{
    QByteArray box;
    box.append("ftyp").append(brand).append(QByteArray(4, '\0')).append(compatible);
    QByteArray out(4, '\0');
    qToBigEndian<quint32>(quint32(box.size() + 4), out.data());
    out.append(box).append(QByteArray(64, '\0'));
    QFile file(path);
    return file.open(QIODevice::WriteOnly) && file.write(out) == out.size();
}

} // namespace OtherPictureFormats
