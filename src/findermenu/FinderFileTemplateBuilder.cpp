/*
 * Creates new files for the file-manager menu and builds their first bytes. createFile asks
 * payload for the content, then tries one numbered name after another through a
 * FinderFileOperations object, whose status decides between success, the next name and an error
 * for the user. The Office documents are XML parts written out as text and packed into a zip
 * archive; small helpers supply the XML header, the relationship files and the content type list.
 * Inside a package, part names, content types, relationship targets and rId numbers must agree.
 */
#include "findermenu/FinderFileTemplateBuilder.h"

#include <QDir>
#include <QFileInfo>

#include "findermenu/model/FinderNativePath.h"

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "findermenu/StoreZipArchive.h"

// The meaning of detail depends on kind: a folder path is cut to its last component
// ("/home/u/Docs" shows "Docs"), a system text is appended whole, and nameExhausted ignores it.
// The switch has no default, so a compiler that warns about unhandled enum values can point out a
// new kind.
QString FinderFileCreationError::errorDescription() const
{
    switch (kind) {
    case Kind::directoryNotWritable:
        return QStringLiteral("没有目录“") + FinderNativePath::forDisplay(QFileInfo(detail).fileName())
               + QStringLiteral("”的写入权限，请在 Tarrowin「文件管理器右键」设置中授权该目录。");
    case Kind::writeFailed:
        return QStringLiteral("创建文件失败：") + detail;
    case Kind::nameExhausted:
        return QStringLiteral("当前目录中已有过多同名文件，请先清理后再试。");
    }
    return {};
}

bool FinderFileOperations::exists(const QString &path) const
{
    // lstat looks at a link itself, so a link with no target still counts as taken. Any lstat
    // failure reads as "absent", including a folder that may not be searched; createNew then
    // reports the real cause.
    struct stat st;
    return ::lstat(FinderNativePath::toNative(path).constData(), &st) == 0;
}

FinderFileOperations::CreateResult FinderFileOperations::createNew(const QString &path, const QByteArray &bytes)
{
    const QByteArray native = FinderNativePath::toNative(path);
    // O_EXCL makes the test for an existing name and the creation one step, so a file that appears
    // after an exists() call is still not overwritten. O_CLOEXEC keeps the descriptor out of
    // programs the process starts. The process umask can take bits away from 0644.
    const int fd = ::open(native.constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) {
        // errno is copied at once because later calls may change it.
        const int error = errno;
        // A taken name has its own status since createFile answers it by trying the next name,
        // whereas denied and failed end its search.
        if (error == EEXIST)
            return {CreateStatus::exists, {}};
        if (error == EACCES || error == EPERM)
            return {CreateStatus::denied, {}};
        return {CreateStatus::failed, qt_error_string(error)};
    }
    const char *p = bytes.constData();
    qsizetype left = bytes.size();
    int error = 0;
    // write may take fewer bytes than asked. With 10 bytes and a first call that takes 4, p moves
    // on by 4 and left becomes 6 for the next round. Empty content skips the loop and leaves a
    // file of zero bytes.
    while (left > 0) {
        const ssize_t n = ::write(fd, p, size_t(left));
        if (n < 0) {
            // A signal that interrupts the call before anything is written is no failure; the same
            // bytes are tried again.
            if (errno == EINTR)
                continue;
            error = errno;
            break;
        }
        p += n;
        left -= n;
    }
    // Some file systems report a failed write only on close, so its result counts too. An earlier
    // write error is kept because it is the first cause. EINTR is ignored: Linux has released the
    // descriptor by then, and a second close could hit one opened by another thread.
    if (::close(fd) != 0 && error == 0 && errno != EINTR)
        error = errno;
    if (error != 0) {
        // A half-written document must not keep the name.
        ::unlink(native.constData());
        return {CreateStatus::failed, qt_error_string(error)};
    }
    return {CreateStatus::created, {}};
}

bool FinderFileOperations::isWritable(const QString &path) const
{
    // access judges by the real user ID and follows links. A path that does not exist also gives
    // false.
    return ::access(FinderNativePath::toNative(path).constData(), W_OK) == 0;
}

bool FinderFileOperations::isReadable(const QString &path) const
{
    return ::access(FinderNativePath::toNative(path).constData(), R_OK) == 0;
}

FinderFileOperations &FinderFileOperations::system()
{
    // Built on the first call and shared by all later callers; the class has no fields, so nothing
    // carries over from one use to the next.
    static FinderFileOperations operations;
    return operations;
}

namespace FinderFileTemplateBuilder {

namespace {

// The raw string ends with a line break, so the body starts on its own line. An XML declaration
// must be the very first thing in a document, so bodies are passed to xml() without one.
const char *const xmlHeader = R"(<?xml version="1.0" encoding="UTF-8" standalone="yes"?>
)";

QByteArray xml(const QByteArray &body) { return QByteArray(xmlHeader) + body; }

// These are macros rather than constants because adjacent string literals, raw ones included, are
// joined at compile time, which lets them sit in the middle of the XML texts below.
#define PKG_REL "http://schemas.openxmlformats.org/package/2006/relationships"
#define DOC_REL "http://schemas.openxmlformats.org/officeDocument/2006/relationships"

// Both texts go into the XML unescaped, so they must not contain quotes, "&" or "<".
struct Relationship {
    const char *type; // after the office document relationships namespace
    const char *target;
};

// A part's relationships file, the ids rId1, rId2, … in the order given.
QByteArray relationships(std::initializer_list<Relationship> list)
{
    // The root element uses the package namespace, while each Type below is built from the office
    // document one: "slide" becomes DOC_REL followed by "/slide".
    QByteArray body = R"(<Relationships xmlns=")" PKG_REL R"(">
)";
    int id = 0;
    for (const Relationship &relationship : list) {
        // The counter is raised before use, so the first entry is rId1. Other parts refer to these
        // ids by number, so reordering a list means changing the r:id values that point into it.
        body += R"(  <Relationship Id="rId)" + QByteArray::number(++id) + R"(" Type=")" DOC_REL "/"
                + QByteArray(relationship.type) + R"(" Target=")" + QByteArray(relationship.target) + R"("/>
)";
    }
    return xml(body + "</Relationships>");
}

// The package's root relationship file has a single entry naming the main part. Its target is
// relative to the package root, such as "word/document.xml".
QByteArray packageRels(const char *target) { return relationships({{"officeDocument", target}}); }

// The two defaults cover files by extension; overrides holds ready-made Override elements for
// parts that need a more exact type than plain XML. Their PartName starts with "/", while the
// archive entry names do not.
QByteArray contentTypes(const char *overrides)
{
    return xml(R"(<Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types">
  <Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/>
  <Default Extension="xml" ContentType="application/xml"/>
)") + QByteArray(overrides)
           + QByteArray("</Types>");
}

QByteArray packed(const QList<StoreZipArchive::Entry> &entries)
{
    // A few kilobytes: always within the format's limits.
    return StoreZipArchive::pack(entries).value_or(QByteArray());
}

// The namespace attributes for the root of each presentation part. The quotes are escaped because
// this is an ordinary literal, yet it still joins with the raw ones around it.
#define P_NS                                                                                                   \
    "xmlns:a=\"http://schemas.openxmlformats.org/drawingml/2006/main\" xmlns:r=\"" DOC_REL                  \
    "\" xmlns:p=\"http://schemas.openxmlformats.org/presentationml/2006/main\""
// A shape tree with no shapes, used alike by the slide, the layout and the master. It brings its
// own indentation and final line break, so the raw strings around it break off at the start of a
// line.
#define EMPTY_TREE                                                                                             \
    "    <p:spTree>\n"                                                                                      \
    "      <p:nvGrpSpPr>\n"                                                                                 \
    "        <p:cNvPr id=\"1\" name=\"\"/>\n"                                                                \
    "        <p:cNvGrpSpPr/>\n"                                                                             \
    "        <p:nvPr/>\n"                                                                                   \
    "      </p:nvGrpSpPr>\n"                                                                                \
    "      <p:grpSpPr/>\n"                                                                                  \
    "    </p:spTree>\n"

} // namespace

// The smallest of the three packages: content types, root relationships and a body with one empty
// paragraph. The document part refers to no other part, so it has no relationships file.
QByteArray minimalDOCX()
{
    return packed({
        {QStringLiteral("[Content_Types].xml"),
         contentTypes(R"(  <Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/>
)")},
        {QStringLiteral("_rels/.rels"), packageRels("word/document.xml")},
        {QStringLiteral("word/document.xml"),
         xml(R"(<w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main">
  <w:body>
    <w:p/>
    <w:sectPr/>
  </w:body>
</w:document>)")},
    });
}

// The workbook names its sheet through rId1, the single entry of workbook.xml.rels. That target is
// relative to the workbook's folder, so "worksheets/sheet1.xml" means "xl/worksheets/sheet1.xml".
// A further sheet would need an entry here, an Override, a relationship and a sheet element.
QByteArray minimalXLSX()
{
    return packed({
        {QStringLiteral("[Content_Types].xml"),
         contentTypes(R"(  <Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/>
  <Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/>
)")},
        {QStringLiteral("_rels/.rels"), packageRels("xl/workbook.xml")},
        {QStringLiteral("xl/workbook.xml"),
         xml(R"(<workbook xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main" xmlns:r=")" DOC_REL R"(">
  <sheets>
    <sheet name="Sheet1" sheetId="1" r:id="rId1"/>
  </sheets>
</workbook>)")},
        {QStringLiteral("xl/_rels/workbook.xml.rels"),
         relationships({{"worksheet", "worksheets/sheet1.xml"}})},
        {QStringLiteral("xl/worksheets/sheet1.xml"),
         xml(R"(<worksheet xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main">
  <sheetData/>
</worksheet>)")},
    });
}

// The parts form a chain: presentation to master and slide, slide to layout, layout to master,
// master to layout and theme. In the presentation rId1 is the master and rId2 the slide, following
// the order of its relationship list. Targets climb with "..": from ppt/slides,
// "../slideLayouts/slideLayout1.xml" is "ppt/slideLayouts/slideLayout1.xml". Master and layout
// refer to each other, so renaming either touches both relationship files as well as the content
// types.
QByteArray minimalPPTX()
{
    return packed({
        {QStringLiteral("[Content_Types].xml"),
         contentTypes(R"(  <Override PartName="/ppt/presentation.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.presentation.main+xml"/>
  <Override PartName="/ppt/slides/slide1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slide+xml"/>
  <Override PartName="/ppt/slideLayouts/slideLayout1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideLayout+xml"/>
  <Override PartName="/ppt/slideMasters/slideMaster1.xml" ContentType="application/vnd.openxmlformats-officedocument.presentationml.slideMaster+xml"/>
  <Override PartName="/ppt/theme/theme1.xml" ContentType="application/vnd.openxmlformats-officedocument.theme+xml"/>
)")},
        {QStringLiteral("_rels/.rels"), packageRels("ppt/presentation.xml")},
        {QStringLiteral("ppt/presentation.xml"),
         xml(R"(<p:presentation )" P_NS R"(>
  <p:sldMasterIdLst>
    <p:sldMasterId id="2147483648" r:id="rId1"/>
  </p:sldMasterIdLst>
  <p:sldIdLst>
    <p:sldId id="256" r:id="rId2"/>
  </p:sldIdLst>
  <p:sldSz cx="12192000" cy="6858000"/>
  <p:notesSz cx="6858000" cy="9144000"/>
</p:presentation>)")},
        {QStringLiteral("ppt/_rels/presentation.xml.rels"),
         relationships({{"slideMaster", "slideMasters/slideMaster1.xml"}, {"slide", "slides/slide1.xml"}})},
        {QStringLiteral("ppt/slides/slide1.xml"),
         xml(R"(<p:sld )" P_NS R"(>
  <p:cSld>
)" EMPTY_TREE R"(  </p:cSld>
  <p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>
</p:sld>)")},
        {QStringLiteral("ppt/slides/_rels/slide1.xml.rels"),
         relationships({{"slideLayout", "../slideLayouts/slideLayout1.xml"}})},
        {QStringLiteral("ppt/slideLayouts/slideLayout1.xml"),
         xml(R"(<p:sldLayout )" P_NS R"( type="blank">
  <p:cSld name="Blank">
)" EMPTY_TREE R"(  </p:cSld>
  <p:clrMapOvr><a:masterClrMapping/></p:clrMapOvr>
</p:sldLayout>)")},
        {QStringLiteral("ppt/slideLayouts/_rels/slideLayout1.xml.rels"),
         relationships({{"slideMaster", "../slideMasters/slideMaster1.xml"}})},
        {QStringLiteral("ppt/slideMasters/slideMaster1.xml"),
         xml(R"(<p:sldMaster )" P_NS R"(>
  <p:cSld>
)" EMPTY_TREE R"(  </p:cSld>
  <p:clrMap bg1="lt1" tx1="dk1" bg2="lt2" tx2="dk2" accent1="accent1" accent2="accent2" accent3="accent3" accent4="accent4" accent5="accent5" accent6="accent6" hlink="hlink" folHlink="folHlink"/>
  <p:sldLayoutIdLst>
    <p:sldLayoutId id="2147483649" r:id="rId1"/>
  </p:sldLayoutIdLst>
</p:sldMaster>)")},
        {QStringLiteral("ppt/slideMasters/_rels/slideMaster1.xml.rels"),
         relationships({{"slideLayout", "../slideLayouts/slideLayout1.xml"}, {"theme", "../theme/theme1.xml"}})},
        {QStringLiteral("ppt/theme/theme1.xml"),
         xml(R"(<a:theme xmlns:a="http://schemas.openxmlformats.org/drawingml/2006/main" name="Office Theme">
  <a:themeElements>
    <a:clrScheme name="Office">
      <a:dk1><a:sysClr val="windowText" lastClr="000000"/></a:dk1>
      <a:lt1><a:sysClr val="window" lastClr="FFFFFF"/></a:lt1>
      <a:dk2><a:srgbClr val="1F497D"/></a:dk2>
      <a:lt2><a:srgbClr val="EEECE1"/></a:lt2>
      <a:accent1><a:srgbClr val="4F81BD"/></a:accent1>
      <a:accent2><a:srgbClr val="C0504D"/></a:accent2>
      <a:accent3><a:srgbClr val="9BBB59"/></a:accent3>
      <a:accent4><a:srgbClr val="8064A2"/></a:accent4>
      <a:accent5><a:srgbClr val="4BACC6"/></a:accent5>
      <a:accent6><a:srgbClr val="F79646"/></a:accent6>
      <a:hlink><a:srgbClr val="0000FF"/></a:hlink>
      <a:folHlink><a:srgbClr val="800080"/></a:folHlink>
    </a:clrScheme>
    <a:fontScheme name="Office">
      <a:majorFont>
        <a:latin typeface="Calibri"/>
        <a:ea typeface=""/>
        <a:cs typeface=""/>
      </a:majorFont>
      <a:minorFont>
        <a:latin typeface="Calibri"/>
        <a:ea typeface=""/>
        <a:cs typeface=""/>
      </a:minorFont>
    </a:fontScheme>
    <a:fmtScheme name="Office">
      <a:fillStyleLst>
        <a:solidFill><a:schemeClr val="phClr"/></a:solidFill>
      </a:fillStyleLst>
      <a:lnStyleLst>
        <a:ln w="9525"><a:solidFill><a:schemeClr val="phClr"/></a:solidFill></a:ln>
      </a:lnStyleLst>
      <a:effectStyleLst>
        <a:effectStyle><a:effectLst/></a:effectStyle>
      </a:effectStyleLst>
      <a:bgFillStyleLst>
        <a:solidFill><a:schemeClr val="phClr"/></a:solidFill>
      </a:bgFillStyleLst>
    </a:fmtScheme>
  </a:themeElements>
</a:theme>)")},
    });
}

QByteArray payload(FinderNewFileTemplate t)
{
    switch (t) {
    // These types start as files of zero bytes.
    case FinderNewFileTemplate::txt:
    case FinderNewFileTemplate::markdown:
    case FinderNewFileTemplate::blank:
        return {};
    case FinderNewFileTemplate::word:
        return minimalDOCX();
    case FinderNewFileTemplate::excel:
        return minimalXLSX();
    case FinderNewFileTemplate::powerpoint:
        return minimalPPTX();
    case FinderNewFileTemplate::csv:
        // The UTF-8 byte order mark, which lets spreadsheet programs recognise the encoding; a new
        // CSV file is therefore 3 bytes long, not empty.
        return QByteArray("\xEF\xBB\xBF");
    case FinderNewFileTemplate::json:
        return QByteArray("{\n  \n}\n");
    case FinderNewFileTemplate::python:
        return QByteArray("#!/usr/bin/env python3\n\n");
    case FinderNewFileTemplate::html:
        return QByteArray("<!DOCTYPE html>\n"
                          "<html lang=\"zh-CN\">\n"
                          "<head>\n"
                          "  <meta charset=\"UTF-8\">\n"
                          "  <title>Document</title>\n"
                          "</head>\n"
                          "<body>\n"
                          "  \n"
                          "</body>\n"
                          "</html>");
    case FinderNewFileTemplate::shell:
        return QByteArray("#!/usr/bin/env bash\n\n");
    case FinderNewFileTemplate::rtf:
        return QByteArray("{\\rtf1\\ansi\\deff0\n}");
    }
    return {};
}

std::variant<QString, FinderFileCreationError> createFile(const QString &directory,
                                                          const FinderFileTypeDescriptor &descriptor,
                                                          FinderFileOperations &operations)
{
    const std::optional<FinderNewFileTemplate> builtIn = descriptor.builtIn();
    // A descriptor without a built-in type gets an empty file.
    const QByteArray bytes = builtIn ? payload(*builtIn) : QByteArray();
    const QString base = descriptor.defaultBaseName();
    const QString extension = descriptor.fileExtension();
    // The extension is normalised (letters, digits, "_", "-", "+"), so no
    // name can leave the folder.
    const QString folder = QDir::cleanPath(directory);
    // The first name has no number and the second gets 2. With base "Note" and extension "txt" the
    // tries are "Note.txt", "Note 2.txt", up to "Note 999.txt", which makes 999 names.
    for (int n = 1; n <= 999; ++n) {
        QString name = n == 1 ? base : base + QLatin1Char(' ') + QString::number(n);
        // Without an extension the dot is left out too, so the name does not end in ".".
        if (!extension.isEmpty())
            name += QLatin1Char('.') + extension;
        const QString candidate = folder + QLatin1Char('/') + name;
        // This only saves a creation attempt; createNew has the final say on whether the name is
        // free.
        if (operations.exists(candidate))
            continue;
        const FinderFileOperations::CreateResult result = operations.createNew(candidate, bytes);
        switch (result.status) {
        case FinderFileOperations::CreateStatus::created:
            return candidate;
        case FinderFileOperations::CreateStatus::exists:
            // The name was taken between the check and the creation. Inside the switch, continue
            // still applies to the for loop, so the next number is tried.
            continue;
        case FinderFileOperations::CreateStatus::denied:
            // The search stops here, since every further name would be in the same folder. The
            // error carries the folder, not the candidate, because the message names the
            // directory.
            return FinderFileCreationError{FinderFileCreationError::Kind::directoryNotWritable, folder};
        case FinderFileOperations::CreateStatus::failed:
            return FinderFileCreationError{FinderFileCreationError::Kind::writeFailed, result.message};
        }
    }
    return FinderFileCreationError{FinderFileCreationError::Kind::nameExhausted, {}};
}

} // namespace FinderFileTemplateBuilder
