/*
 * Checks the ZIP bytes that StoreZipArchive packs and the office documents that
 * FinderFileTemplateBuilder makes from them. Archives go from the packer through readBack(), which
 * decodes the raw bytes with u32() and u16() and returns names and data for the tests to compare.
 * The expected checksums come from zlib, so the packer's own CRC is measured against an
 * independent one. Two further tests hand the documents to the external programs unzip and
 * LibreOffice, and leave those steps out where the program or its import filter is not found.
 */
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>

#include <gtest/gtest.h>
#include <zlib.h>

#include "findermenu/FinderFileTemplateBuilder.h"
#include "findermenu/StoreZipArchive.h"
#include "support/TestSupport.h"

namespace {

// Assembles the value byte by byte, lowest first, so the result does not depend on the host's byte
// order or on alignment. The unsigned cast matters: a plain char of 0x80 or more could sign-extend
// and spoil the higher bytes. There is no bounds check, so the caller must keep at + 4 within the
// array.
quint32 u32(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + at);
    return quint32(p[0]) | quint32(p[1]) << 8 | quint32(p[2]) << 16 | quint32(p[3]) << 24;
}

quint16 u16(const QByteArray &b, qsizetype at)
{
    const auto *p = reinterpret_cast<const unsigned char *>(b.constData() + at);
    return quint16(p[0] | p[1] << 8);
}

struct ReadEntry {
    QString name;
    QByteArray data;
};

// Reads a stored archive back through its central directory, checking every
// field against the local header; fails the test on any mismatch.
QList<ReadEntry> readBack(const QByteArray &zip)
{
    QList<ReadEntry> entries;
    // The end record is 22 bytes when it carries no archive comment, so its place follows from the
    // size alone and no backwards search for the signature is needed.
    const qsizetype end = zip.size() - 22;
    EXPECT_GE(end, 0);
    // EXPECT_GE lets the function run on, and ASSERT_GE cannot be used in a function that returns
    // a value, so this return is what prevents reads at a negative offset.
    if (end < 0)
        return entries;
    EXPECT_EQ(u32(zip, end), 0x06054B50u);
    const quint16 count = u16(zip, end + 10);
    EXPECT_EQ(u16(zip, end + 8), count);
    const quint32 centralSize = u32(zip, end + 12);
    qsizetype at = u32(zip, end + 16);
    // The central directory must end exactly where the end record begins, which rules out a gap or
    // an overlap between them.
    EXPECT_EQ(at + centralSize, quint32(end));
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(u32(zip, at), 0x02014B50u);
        // Bit 11 of the flags, 0x0800, declares the name as UTF-8; the method 0 checked next means
        // stored without compression.
        EXPECT_EQ(u16(zip, at + 8), 0x0800);
        EXPECT_EQ(u16(zip, at + 10), 0);
        const quint32 crc = u32(zip, at + 16);
        const quint32 size = u32(zip, at + 24);
        // Stored data is not compressed, so both size fields must hold the same number.
        EXPECT_EQ(u32(zip, at + 20), size);
        const quint16 nameLength = u16(zip, at + 28);
        const quint32 local = u32(zip, at + 42);
        const QByteArray name = zip.mid(at + 46, nameLength);
        EXPECT_EQ(u32(zip, local), 0x04034B50u);
        EXPECT_EQ(u16(zip, local + 6), 0x0800);
        EXPECT_EQ(u32(zip, local + 14), crc);
        EXPECT_EQ(u32(zip, local + 22), size);
        EXPECT_EQ(u16(zip, local + 26), nameLength);
        EXPECT_EQ(zip.mid(local + 30, nameLength), name);
        // The fixed part of a local header is 30 bytes. Data is taken directly after the name, so
        // a local extra field would shift it and show up as a CRC mismatch.
        const QByteArray data = zip.mid(local + 30 + nameLength, size);
        EXPECT_EQ(quint32(::crc32(0, reinterpret_cast<const Bytef *>(data.constData()), uInt(data.size()))), crc);
        entries.append({QString::fromUtf8(name), data});
        // A central record is 46 fixed bytes plus the name. Extra fields and entry comments are
        // not skipped here; if the packer started writing them, the next signature check would
        // fail.
        at += 46 + nameLength;
    }
    return entries;
}

} // namespace

TEST(StoreZipArchive, FieldsOffsetsAndCrc)
{
    const std::optional<QByteArray> empty = StoreZipArchive::pack({});
    ASSERT_TRUE(empty);
    // With no entries the archive is the end record alone: 4 signature bytes and 18 zero bytes, 22
    // in all.
    EXPECT_EQ(*empty, QByteArray("PK\x05\x06", 4) + QByteArray(18, '\0'));

    const QByteArray first("hello");
    const std::optional<QByteArray> zip =
        StoreZipArchive::pack({{"a.txt", first}, {"empty", {}}, {QStringLiteral("文件/名.xml"), "<x/>"}});
    ASSERT_TRUE(zip);
    // The second local header follows the first name and data.
    EXPECT_EQ(u32(*zip, 30 + 5 + 5), 0x04034B50u);
    const QList<ReadEntry> entries = readBack(*zip);
    ASSERT_EQ(entries.size(), 3);
    EXPECT_EQ(entries[0].data, first);
    EXPECT_EQ(entries[1].name, "empty");
    EXPECT_TRUE(entries[1].data.isEmpty());
    // The first entry takes 30 + 5 + 5 = 40 bytes and the second, which has no data, 30 + 5 = 35,
    // so the third local header starts at 75 and its name length at 75 + 26 = 101. That name has 8
    // characters but 14 UTF-8 bytes.
    EXPECT_EQ(entries[2].name, QStringLiteral("文件/名.xml"));
    // Non-ASCII names are counted in UTF-8 bytes.
    EXPECT_EQ(u16(*zip, 30 + 5 + 5 + 30 + 5 + 26), QStringLiteral("文件/名.xml").toUtf8().size());

    EXPECT_EQ(StoreZipArchive::crc32(QByteArray()), 0u);
    // 0xCBF43926 is the standard check value of CRC-32 for these nine digits.
    EXPECT_EQ(StoreZipArchive::crc32(QByteArray("123456789")), 0xCBF43926u);
    // 4099 is 8 * 512 + 3, so a length that is no multiple of a machine word is covered. Since 7
    // and 256 share no factor, i * 7 + 3 runs through all 256 byte values.
    QByteArray mixed(4099, '\0');
    for (int i = 0; i < mixed.size(); ++i)
        mixed[i] = char(i * 7 + 3);
    EXPECT_EQ(StoreZipArchive::crc32(mixed),
              quint32(::crc32(0, reinterpret_cast<const Bytef *>(mixed.constData()), uInt(mixed.size()))));
}

TEST(StoreZipArchive, RefusesWhatDoesNotFitTheFields)
{
    // The name length field has 16 bits: 65535 is the largest that fits, and the pair of checks
    // pins the limit from both sides.
    EXPECT_FALSE(StoreZipArchive::pack({{QString(65536, 'n'), "x"}}));
    EXPECT_TRUE(StoreZipArchive::pack({{QString(65535, 'n'), "x"}}));
    // The entry count is a 16-bit field too, so 65536 entries would wrap to 0.
    QList<StoreZipArchive::Entry> many(65536, {QStringLiteral("e"), {}});
    EXPECT_FALSE(StoreZipArchive::pack(many));
}

TEST(StoreZipArchive, OfficeDocumentsHoldTheirPartsAndPassUnzip)
{
    const struct {
        const char *name;
        QByteArray zip;
        QStringList parts;
        const char *mainPart;
        QStringList mustHold;
    } documents[] = {
        {"a.docx", FinderFileTemplateBuilder::minimalDOCX(),
         {"[Content_Types].xml", "_rels/.rels", "word/document.xml"},
         "word/document.xml",
         {"<w:p/>", "<w:sectPr/>"}},
        {"b.xlsx", FinderFileTemplateBuilder::minimalXLSX(),
         {"[Content_Types].xml", "_rels/.rels", "xl/workbook.xml", "xl/_rels/workbook.xml.rels",
          "xl/worksheets/sheet1.xml"},
         "xl/workbook.xml",
         {R"(<sheet name="Sheet1" sheetId="1" r:id="rId1"/>)"}},
        {"c.pptx", FinderFileTemplateBuilder::minimalPPTX(),
         {"[Content_Types].xml", "_rels/.rels", "ppt/presentation.xml", "ppt/_rels/presentation.xml.rels",
          "ppt/slides/slide1.xml", "ppt/slides/_rels/slide1.xml.rels", "ppt/slideLayouts/slideLayout1.xml",
          "ppt/slideLayouts/_rels/slideLayout1.xml.rels", "ppt/slideMasters/slideMaster1.xml",
          "ppt/slideMasters/_rels/slideMaster1.xml.rels", "ppt/theme/theme1.xml"},
         "ppt/presentation.xml",
         {R"(<p:sldSz cx="12192000" cy="6858000"/>)", R"(<p:sldId id="256" r:id="rId2"/>)"}},
    };
    QTemporaryDir dir;
    const bool hasUnzip = !QStandardPaths::findExecutable("unzip").isEmpty();
    for (const auto &d : documents) {
        const QList<ReadEntry> entries = readBack(d.zip);
        QStringList names;
        for (const ReadEntry &e : entries) {
            names.append(e.name);
            EXPECT_TRUE(e.data.startsWith(R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>)")) << d.name;
            EXPECT_FALSE(e.data.endsWith('\n')) << d.name;
        }
        // Compares order as well as content, so the packer must keep the order in which the parts
        // were given. It also catches a missing main part, which the loop below would pass over
        // silently.
        EXPECT_EQ(names, d.parts) << d.name;
        for (const ReadEntry &e : entries) {
            if (e.name == d.mainPart) {
                for (const QString &text : d.mustHold)
                    EXPECT_TRUE(e.data.contains(text.toUtf8())) << d.name << " " << qPrintable(text);
            }
        }
        const QString path = dir.filePath(d.name);
        TestSupport::writeFile(path, d.zip);
        if (hasUnzip) {
            QProcess unzip;
            // With -t, unzip extracts nothing to disk but checks each entry's CRC, a second
            // opinion from a reader that shares no code with readBack().
            unzip.start("unzip", {"-t", path});
            ASSERT_TRUE(unzip.waitForFinished(TestSupport::eventBoundMs));
            EXPECT_EQ(unzip.exitCode(), 0) << unzip.readAll().constData();
        }
    }
    // The slide holds an empty shape tree; the document one empty paragraph.
    EXPECT_EQ(readBack(FinderFileTemplateBuilder::minimalDOCX())[2].data.count("<w:p"), 1);
}

namespace {

// Whether the LibreOffice that `soffice` starts has the import filter named
// `filter` in its configuration: each module (Writer, Calc, Impress) is a
// package of its own and brings its filters.
bool libreOfficeHasFilter(const QString &soffice, const QString &filter)
{
    // The soffice found in the path may be a symbolic link; resolving it first makes the relative
    // step to share/registry start from the real program directory.
    const QDir program = QFileInfo(QFileInfo(soffice).canonicalFilePath()).dir();
    const QDir registry(program.filePath(QStringLiteral("../share/registry")));
    const QByteArray node = "oor:name=\"" + filter.toUtf8() + '"';
    // A registry directory that does not exist yields an empty list, so the answer is then false
    // and the document gets skipped, not failed.
    for (const QFileInfo &file : registry.entryInfoList({QStringLiteral("*.xcd")}, QDir::Files)) {
        if (TestSupport::readFile(file.absoluteFilePath()).contains(node))
            return true;
    }
    return false;
}

} // namespace

TEST(StoreZipArchive, OfficeDocumentsConvertWithLibreOffice)
{
    const QString soffice = QStandardPaths::findExecutable("soffice");
    if (soffice.isEmpty())
        GTEST_SKIP() << "soffice is not installed";
    QTemporaryDir dir;
    const struct {
        const char *name;
        QByteArray bytes;
        const char *filter;
        const char *module;
    } documents[] = {
        {"a.docx", FinderFileTemplateBuilder::minimalDOCX(), "MS Word 2007 XML", "libreoffice-writer"},
        {"b.xlsx", FinderFileTemplateBuilder::minimalXLSX(), "Calc MS Excel 2007 XML", "libreoffice-calc"},
        {"c.pptx", FinderFileTemplateBuilder::minimalPPTX(), "Impress MS PowerPoint 2007 XML", "libreoffice-impress"},
    };
    // Documents without a filter are only collected here, so that the others are still converted
    // and checked before the test reports a skip.
    QStringList skipped;
    QStringList names;
    for (const auto &document : documents) {
        const QString name = QString::fromLatin1(document.name);
        if (!libreOfficeHasFilter(soffice, QString::fromLatin1(document.filter))) {
            skipped << QStringLiteral("%1 (no \"%2\" filter: %3 is not installed)")
                           .arg(name, QString::fromLatin1(document.filter), QString::fromLatin1(document.module));
            continue;
        }
        TestSupport::writeFile(dir.filePath(name), document.bytes);
        names << name;
    }
    if (!names.isEmpty()) {
        // One LibreOffice for every document: its start-up (a new profile)
        // is most of the time, and on a machine whose cores are all busy
        // it can take minutes.
        QStringList arguments{"-env:UserInstallation=file://" + dir.filePath("profile"), "--headless",
                              "--convert-to", "pdf", "--outdir", dir.path()};
        for (const QString &name : std::as_const(names))
            arguments << dir.filePath(name);
        QProcess process;
        process.setWorkingDirectory(dir.path());
        process.start(soffice, arguments);
        ASSERT_TRUE(process.waitForFinished(TestSupport::scaledMs(5 * 60'000))) << qPrintable(names.join(QLatin1Char(' ')));
        EXPECT_EQ(process.exitCode(), 0) << qPrintable(names.join(QLatin1Char(' ')));
        // The exit code covers the whole run, so each document's output is checked by itself:
        // a.docx must give a.pdf. QFileInfo::size() is 0 for a file that does not exist, so one
        // comparison covers missing and empty output.
        for (const QString &name : std::as_const(names)) {
            EXPECT_TRUE(QFileInfo(dir.filePath(QFileInfo(name).completeBaseName() + ".pdf")).size() > 0)
                << qPrintable(name);
        }
    }
    // Comes last because GTEST_SKIP returns from the test. A failed expectation above still makes
    // the test count as failed.
    if (!skipped.isEmpty())
        GTEST_SKIP() << "LibreOffice cannot load " << skipped.join(QStringLiteral(", ")).toStdString();
}
