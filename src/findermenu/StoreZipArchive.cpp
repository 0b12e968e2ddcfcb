/*
 * Packs entries into a ZIP archive in memory, without compression. pack() walks the entries once,
 * appending header, name and data to the archive while it collects the matching central directory
 * records in a second buffer. That buffer and the end record are appended last. Input too large
 * for the 16 and 32 bit fields gives no archive at all.
 */
#include "findermenu/StoreZipArchive.h"

#include <array>
#include <limits>

namespace StoreZipArchive {

namespace {

const std::array<std::uint32_t, 256> &crcTable()
{
    // A function-local static is built once, safely from several threads.
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            // The polynomial is in reflected form, so bits leave at the low end. For i = 128 seven
            // plain shifts give 1, and the eighth step gives 0xEDB88320.
            for (int k = 0; k < 8; ++k)
                c = (c & 1) ? (c >> 1) ^ 0xEDB88320u : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    return table;
}

// Writes the low byte first, whatever the byte order of the machine: 0x0800 becomes 00 08.
void put16(QByteArray &out, std::uint16_t v)
{
    const char b[2] = {char(v & 0xFF), char(v >> 8)};
    out.append(b, 2);
}

void put32(QByteArray &out, std::uint32_t v)
{
    const char b[4] = {char(v & 0xFF), char((v >> 8) & 0xFF), char((v >> 16) & 0xFF), char(v >> 24)};
    out.append(b, 4);
}

constexpr std::uint16_t version = 20;
constexpr std::uint16_t utf8Flag = 0x0800;
constexpr qint64 max16 = std::numeric_limits<std::uint16_t>::max();
constexpr qint64 max32 = std::numeric_limits<std::uint32_t>::max();

} // namespace

std::uint32_t crc32(const char *data, qsizetype size)
{
    const std::array<std::uint32_t, 256> &table = crcTable();
    std::uint32_t c = 0xFFFFFFFFu;
    const auto *p = reinterpret_cast<const unsigned char *>(data);
    for (qsizetype i = 0; i < size; ++i)
        c = table[(c ^ p[i]) & 0xFF] ^ (c >> 8);
    // With this final inversion empty data gives 0.
    return c ^ 0xFFFFFFFFu;
}

std::optional<QByteArray> pack(const QList<Entry> &entries)
{
    if (entries.size() > max16)
        return std::nullopt;
    QByteArray archive;
    QByteArray central;
    for (const Entry &entry : entries) {
        const QByteArray name = entry.name.toUtf8();
        // Taken before the header is written, since the central record must point at its start.
        // After a first entry with a 5 byte name and 10 bytes of data, the next offset is 30 + 5 +
        // 10 = 45.
        const qint64 offset = archive.size();
        // Must come before the casts below, which would silently cut off larger values.
        if (name.size() > max16 || entry.data.size() > max32 || offset > max32)
            return std::nullopt;
        const std::uint32_t crc = crc32(entry.data);
        const auto size = std::uint32_t(entry.data.size());

        put32(archive, 0x04034B50u);
        put16(archive, version);
        put16(archive, utf8Flag);
        put16(archive, 0); // stored
        put16(archive, 0); // time
        put16(archive, 0); // date
        put32(archive, crc);
        // Compressed and uncompressed size, equal because the data is stored as it is.
        put32(archive, size);
        put32(archive, size);
        put16(archive, std::uint16_t(name.size()));
        put16(archive, 0); // extra
        archive.append(name);
        archive.append(entry.data);

        put32(central, 0x02014B50u);
        put16(central, version); // made by
        put16(central, version); // needed
        put16(central, utf8Flag);
        put16(central, 0);
        put16(central, 0);
        put16(central, 0);
        put32(central, crc);
        put32(central, size);
        put32(central, size);
        put16(central, std::uint16_t(name.size()));
        put16(central, 0); // extra
        put16(central, 0); // comment
        put16(central, 0); // disk
        put16(central, 0); // internal attributes
        put32(central, 0); // external attributes
        put32(central, std::uint32_t(offset));
        central.append(name);
    }
    const qint64 centralOffset = archive.size();
    if (centralOffset > max32 || central.size() > max32)
        return std::nullopt;
    archive.append(central);
    put32(archive, 0x06054B50u);
    put16(archive, 0);
    put16(archive, 0);
    // Entries on this disk and in total, the same for a single file. An empty list yields just
    // this 22 byte record.
    put16(archive, std::uint16_t(entries.size()));
    put16(archive, std::uint16_t(entries.size()));
    put32(archive, std::uint32_t(central.size()));
    put32(archive, std::uint32_t(centralOffset));
    put16(archive, 0);
    return archive;
}

} // namespace StoreZipArchive
