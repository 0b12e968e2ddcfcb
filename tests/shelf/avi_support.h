/*
 * Builds a complete AVI file in memory, so tests need neither a video on disk nor an encoder
 * beyond Qt's JPEG writer. One filled picture is compressed once and its bytes are stored again
 * for each frame. Small lambdas write little-endian numbers and wrap bytes into size-prefixed
 * chunks. The header lists, the frame data and the index are made from these, then joined under
 * one RIFF size.
 */
#pragma once

#include <QBuffer>
#include <QByteArray>
#include <QColor>
#include <QImage>

#include <cstdint>

// A small Motion-JPEG AVI of `frames` frames of one colour at 10 frames a
// second: a video any ffmpeg-based thumbnailer reads.
inline QByteArray motionJpegAvi(QColor colour, int width = 64, int height = 48, int frames = 10)
{
    QImage picture(width, height, QImage::Format_RGB32);
    picture.fill(colour);
    QByteArray jpeg;
    {
        QBuffer buffer(&jpeg);
        buffer.open(QIODevice::WriteOnly);
        picture.save(&buffer, "JPG", 95);
    }
    // Evened out here so that the stored length, the index length and the bytes in the file agree:
    // a 701-byte picture becomes 702, and chunk() then adds no padding of its own.
    if (jpeg.size() % 2)
        jpeg.append('\0');
    // Shifts rather than a memory copy keep the bytes little-endian on any host: 100000 is
    // 0x000186A0 and is written A0 86 01 00.
    const auto u32 = [](QByteArray &b, quint32 v) {
        for (int i = 0; i < 4; ++i)
            b.append(char((v >> (8 * i)) & 0xff));
    };
    const auto u16 = [](QByteArray &b, quint16 v) {
        b.append(char(v & 0xff));
        b.append(char(v >> 8));
    };
    // The size field is written before the padding byte and does not count it; a reader skips to
    // the next even offset by itself.
    const auto chunk = [&](const char *id, const QByteArray &data) {
        QByteArray c(id, 4);
        u32(c, quint32(data.size()));
        c += data;
        if (data.size() % 2)
            c.append('\0');
        return c;
    };
    // The four-letter type is part of the list's data, so the stored size is 4 more than the
    // contents.
    const auto list = [&](const char *type, const QByteArray &data) {
        return chunk("LIST", QByteArray(type, 4) + data);
    };
    QByteArray avih;
    u32(avih, 100000);                              // µs per frame
    u32(avih, quint32(jpeg.size() * 10));           // max bytes per second
    u32(avih, 0);                                   // padding granularity
    u32(avih, 0x10);                                // AVIF_HASINDEX
    u32(avih, quint32(frames));                     // total frames
    u32(avih, 0);                                   // initial frames
    u32(avih, 1);                                   // streams
    u32(avih, quint32(jpeg.size()));                // suggested buffer size
    u32(avih, quint32(width));
    u32(avih, quint32(height));
    for (int i = 0; i < 4; ++i)
        u32(avih, 0);
    QByteArray strh("vidsMJPG", 8);
    u32(strh, 0);                                   // flags
    u16(strh, 0);                                   // priority
    u16(strh, 0);                                   // language
    u32(strh, 0);                                   // initial frames
    u32(strh, 1);                                   // scale
    u32(strh, 10);                                  // rate: 10 frames a second
    u32(strh, 0);                                   // start
    u32(strh, quint32(frames));                     // length
    u32(strh, quint32(jpeg.size()));                // suggested buffer size
    u32(strh, 0xffffffffu);                         // quality
    u32(strh, 0);                                   // sample size
    u16(strh, 0);
    u16(strh, 0);
    u16(strh, quint16(width));
    u16(strh, quint16(height));
    QByteArray strf;
    // This is the byte length of the strf block itself, so adding or dropping a field below must
    // keep it at 40.
    u32(strf, 40);
    u32(strf, quint32(width));
    u32(strf, quint32(height));
    u16(strf, 1);
    u16(strf, 24);
    strf.append("MJPG", 4);
    u32(strf, quint32(width * height * 3));
    for (int i = 0; i < 4; ++i)
        u32(strf, 0);
    const QByteArray header = list("hdrl", chunk("avih", avih) + list("strl", chunk("strh", strh) + chunk("strf", strf)));
    QByteArray movi;
    QByteArray index;
    for (int i = 0; i < frames; ++i) {
        index.append("00dc", 4);
        u32(index, 0x10);                           // key frame
        // Must be taken before this frame is added to movi. With a 702-byte picture each chunk
        // takes 710 bytes, so the offsets run 4, 714, 1424.
        u32(index, quint32(4 + movi.size()));       // from the "movi" type
        u32(index, quint32(jpeg.size()));
        movi += chunk("00dc", jpeg);
    }
    const QByteArray body = QByteArray("AVI ", 4) + header + list("movi", movi) + chunk("idx1", index);
    QByteArray file("RIFF", 4);
    // The size covers everything after this field, the "AVI " type included, so the body has to be
    // finished first.
    u32(file, quint32(body.size()));
    return file + body;
}
