/*
 * Creates files through FinderFileTemplateBuilder::createFile in temporary directories and checks
 * the names, bytes and errors that come out. The call returns a variant, a path on success or a
 * FinderFileCreationError on failure, and the tests read one side or the other. Real file
 * operations are used except where a refusal or a full disk has to be staged, which
 * FakeFileOperations does. Tests share no files, but the last one changes a limit of the whole
 * process and has to put it back.
 */
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>

#include "FakeFileOperations.h"
#include "findermenu/FinderFileTemplateBuilder.h"
#include "support/TestSupport.h"

namespace {

using Result = std::variant<QString, FinderFileCreationError>;

// An error gives an empty string, so a failed creation shows up as a name mismatch instead of an
// exception from std::get.
QString createdName(const Result &result)
{
    const auto *path = std::get_if<QString>(&result);
    return path ? QFileInfo(*path).fileName() : QString();
}

FinderFileTypeDescriptor builtIn(FinderNewFileTemplate t) { return FinderFileTypeDescriptor(t); }

} // namespace

TEST(FinderFileTemplateBuilder, NamesCountUpAndNeverOverwrite)
{
    QTemporaryDir dir;
    FinderFileOperations &ops = FinderFileOperations::system();
    const auto word = builtIn(FinderNewFileTemplate::word);
    EXPECT_EQ(createdName(FinderFileTemplateBuilder::createFile(dir.path(), word, ops)), "未命名文档.docx");
    EXPECT_EQ(createdName(FinderFileTemplateBuilder::createFile(dir.path(), word, ops)), "未命名文档 2.docx");
    const auto blank = builtIn(FinderNewFileTemplate::blank);
    EXPECT_EQ(createdName(FinderFileTemplateBuilder::createFile(dir.path(), blank, ops)), "未命名文件");
    EXPECT_EQ(createdName(FinderFileTemplateBuilder::createFile(dir.path(), blank, ops)), "未命名文件 2");
    const FinderFileTypeDescriptor psd(FinderCustomFileTemplate{"psd", true});
    const Result custom = FinderFileTemplateBuilder::createFile(dir.path(), psd, ops);
    EXPECT_EQ(createdName(custom), "未命名.psd");
    // A custom type has no starting content: the file exists but holds no bytes.
    EXPECT_EQ(QFileInfo(std::get<QString>(custom)).size(), 0);

    // A dangling link and a folder take their names too; nothing is written through the link.
    QFile::link(dir.filePath("nowhere/target"), dir.filePath("未命名.txt"));
    QDir(dir.path()).mkdir("未命名 2.txt");
    // The link holds the bare name and the folder holds number 2, so the first free name is number
    // 3. QFileInfo::exists reports false for a dangling link, so that check alone would take the
    // bare name for free.
    EXPECT_EQ(createdName(FinderFileTemplateBuilder::createFile(dir.path(), builtIn(FinderNewFileTemplate::txt), ops)),
              "未命名 3.txt");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("nowhere/target")));
    EXPECT_EQ(QFileInfo(dir.filePath("未命名文档.docx")).permissions() & QFile::WriteOther, 0);
}

TEST(FinderFileTemplateBuilder, NothingAfterNineHundredNinetyNine)
{
    QTemporaryDir dir;
    TestSupport::writeFile(dir.filePath("未命名.json"), "x");
    // The bare name counts as the first, so numbering starts at 2: one file above plus 998 here
    // makes 999.
    for (int n = 2; n <= 999; ++n)
        TestSupport::writeFile(dir.filePath(QStringLiteral("未命名 %1.json").arg(n)), "x");
    const Result result =
        FinderFileTemplateBuilder::createFile(dir.path(), builtIn(FinderNewFileTemplate::json), FinderFileOperations::system());
    ASSERT_TRUE(std::holds_alternative<FinderFileCreationError>(result));
    EXPECT_EQ(std::get<FinderFileCreationError>(result).kind, FinderFileCreationError::Kind::nameExhausted);
    EXPECT_EQ(std::get<FinderFileCreationError>(result).errorDescription(), "当前目录中已有过多同名文件，请先清理后再试。");
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("未命名 1000.json")));
    // An unchanged count shows that no file was created under some other visible name either.
    EXPECT_EQ(QDir(dir.path()).entryList(QDir::Files).size(), 999);
}

TEST(FinderFileTemplateBuilder, InitialBytes)
{
    // A size of -1 skips the length check, for the Office files whose exact length is not fixed
    // here. An empty `starts` matches any content, so for the first three rows the size of 0 does
    // the checking.
    const struct {
        FinderNewFileTemplate t;
        qsizetype size;
        QByteArray starts;
    } cases[] = {
        {FinderNewFileTemplate::txt, 0, ""},
        {FinderNewFileTemplate::markdown, 0, ""},
        {FinderNewFileTemplate::blank, 0, ""},
        {FinderNewFileTemplate::csv, 3, "\xEF\xBB\xBF"},
        {FinderNewFileTemplate::json, 7, "{\n  \n}\n"},
        {FinderNewFileTemplate::python, 24, "#!/usr/bin/env python3\n\n"},
        {FinderNewFileTemplate::shell, 21, "#!/usr/bin/env bash\n\n"},
        {FinderNewFileTemplate::rtf, 19, "{\\rtf1\\ansi\\deff0\n}"},
        {FinderNewFileTemplate::html, 127, "<!DOCTYPE html>\n<html lang=\"zh-CN\">\n"},
        {FinderNewFileTemplate::word, -1, "PK\x03\x04"},
        {FinderNewFileTemplate::excel, -1, "PK\x03\x04"},
        {FinderNewFileTemplate::powerpoint, -1, "PK\x03\x04"},
    };
    QTemporaryDir dir;
    for (const auto &c : cases) {
        const Result result =
            FinderFileTemplateBuilder::createFile(dir.path(), builtIn(c.t), FinderFileOperations::system());
        ASSERT_TRUE(std::holds_alternative<QString>(result));
        const QByteArray bytes = TestSupport::readFile(std::get<QString>(result));
        // What reached the disk must equal payload() byte for byte, so creating the file neither
        // adds nor drops anything.
        EXPECT_EQ(bytes, FinderFileTemplateBuilder::payload(c.t));
        if (c.size >= 0) {
            EXPECT_EQ(bytes.size(), c.size) << int(c.t);
        }
        EXPECT_TRUE(bytes.startsWith(c.starts)) << int(c.t);
    }
    // The table checks only the length and the start of the HTML; this covers its end, which has
    // no final newline.
    EXPECT_TRUE(FinderFileTemplateBuilder::payload(FinderNewFileTemplate::html).endsWith("</html>"));
}

TEST(FinderFileTemplateBuilder, DeniedAndFailedWrites)
{
    QTemporaryDir dir;
    FakeFileOperations ops;
    ops.deniedFolders.insert(dir.path());
    Result result = FinderFileTemplateBuilder::createFile(dir.path(), builtIn(FinderNewFileTemplate::txt), ops);
    ASSERT_TRUE(std::holds_alternative<FinderFileCreationError>(result));
    // The message quotes only the last part of the path, not the whole of it.
    const QString folderName = QFileInfo(dir.path()).fileName();
    EXPECT_EQ(std::get<FinderFileCreationError>(result).errorDescription(),
              "没有目录“" + folderName + "”的写入权限，请在 Tarrowin「文件管理器右键」设置中授权该目录。");

    // The denial has to be lifted first, or the second call would stop at it again and never show
    // the write failure.
    ops.deniedFolders.clear();
    ops.failure = "No space left on device";
    result = FinderFileTemplateBuilder::createFile(dir.path(), builtIn(FinderNewFileTemplate::txt), ops);
    ASSERT_TRUE(std::holds_alternative<FinderFileCreationError>(result));
    EXPECT_EQ(std::get<FinderFileCreationError>(result).errorDescription(), "创建文件失败：No space left on device");
    // The same fake served both calls, so this is the total for the denied and the failed one; a
    // retry would raise it.
    EXPECT_EQ(ops.attempts.size(), 2);

    // A folder that is gone is a failed write with the system's text.
    result = FinderFileTemplateBuilder::createFile(dir.filePath("gone"), builtIn(FinderNewFileTemplate::txt),
                                                   FinderFileOperations::system());
    ASSERT_TRUE(std::holds_alternative<FinderFileCreationError>(result));
    EXPECT_EQ(std::get<FinderFileCreationError>(result).kind, FinderFileCreationError::Kind::writeFailed);
    // Only the prefix is compared, because the rest is the system's own wording.
    EXPECT_TRUE(std::get<FinderFileCreationError>(result).errorDescription().startsWith("创建文件失败："));
}

TEST(FinderFileTemplateBuilder, AFileThatCannotBeWrittenWholeIsRemoved)
{
    // A file size limit makes the write fail part way through.
    QTemporaryDir dir;
    struct rlimit previous;
    ::getrlimit(RLIMIT_FSIZE, &previous);
    // Only the soft limit is lowered. The hard limit stays as it was, so an unprivileged process
    // may raise the soft one again afterwards.
    struct rlimit tiny = previous;
    tiny.rlim_cur = 100;
    ::signal(SIGXFSZ, SIG_IGN);
    // SIGXFSZ has to be ignored before the limit applies: its default action ends the process,
    // while ignoring it turns the oversized write into an ordinary error.
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &tiny), 0);
    // The type matters: its content must exceed 100 bytes to hit the limit, and an empty type such
    // as txt would succeed.
    const Result result = FinderFileTemplateBuilder::createFile(dir.path(), builtIn(FinderNewFileTemplate::word),
                                                                FinderFileOperations::system());
    ::setrlimit(RLIMIT_FSIZE, &previous);
    ASSERT_TRUE(std::holds_alternative<FinderFileCreationError>(result));
    EXPECT_EQ(std::get<FinderFileCreationError>(result).kind, FinderFileCreationError::Kind::writeFailed);
    EXPECT_FALSE(QFileInfo::exists(dir.filePath("未命名文档.docx")));
}
