/*
 * Builds the Chinese texts that tell the user how an import went, one for items already on the
 * shelf and one for failures; each is nullopt when there is nothing to tell.
 */
#include "shelf/FileImportResult.h"

std::optional<QString> FileImportResult::alreadyInStagingMessage() const
{
    const qsizetype count = alreadyInStagingNames.size();
    if (count == 0)
        return std::nullopt;
    const QString sentence = QStringLiteral("已经在文档（FileData）中，无需重复存入。");
    if (count == 1)
        return QStringLiteral("“") + alreadyInStagingNames.first() + QStringLiteral("”") + sentence;
    if (count <= 3)
        return QStringLiteral("“") + alreadyInStagingNames.join(QStringLiteral("、")) + QStringLiteral("”") + sentence;
    // Five names a to e give “a、b、c”等 5 个文件: the number counts all of them, not just the two left
    // out.
    return QStringLiteral("“") + alreadyInStagingNames.mid(0, 3).join(QStringLiteral("、")) + QStringLiteral("”")
        + QStringLiteral("等 ") + QString::number(count) + QStringLiteral(" 个文件") + sentence;
}

std::optional<QString> FileImportResult::failureMessage() const
{
    if (failures.isEmpty())
        return std::nullopt;
    if (failures.size() == 1)
        return failures.first();
    return QString::number(failures.size()) + QStringLiteral(" 个文件未能导入：")
        + failures.mid(0, 3).join(QStringLiteral("、"));
}
