#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <cstdint>
#include <optional>

// Packs named byte buffers into one zip archive without compression (local
// headers with names and data, the central directory, the end record; no
// data descriptors, extra fields, comments or Zip64). Names are stored as
// UTF-8 with flag bit 11; times and dates are zero.
namespace StoreZipArchive {

struct Entry {
    QString name;
    QByteArray data;
};

// The archive, or nothing when the input does not fit the format's fields
// (more than 65,535 entries, a name over 65,535 UTF-8 bytes, sizes or
// offsets from 2^32 on): no field is ever written truncated.
std::optional<QByteArray> pack(const QList<Entry> &entries);

// The zip (ISO-HDLC) CRC-32; 0 for no bytes.
std::uint32_t crc32(const char *data, qsizetype size);
inline std::uint32_t crc32(const QByteArray &data) { return crc32(data.constData(), data.size()); }

} // namespace StoreZipArchive
