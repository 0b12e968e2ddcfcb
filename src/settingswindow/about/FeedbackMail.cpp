/*
 * Turns a feedback category, the device facts and an optional error section into a mailto link.
 * One table holds the texts, symbol and colour of the categories, and the FeedbackCategories
 * functions look them up there. The body is joined with plain line breaks; mailURL checks the
 * address, normalises the breaks and percent-encodes subject and body.
 */
#include "settingswindow/about/FeedbackMail.h"

#include <QRegularExpression>
#include <QStringList>

namespace {

struct CategoryInfo {
    FeedbackCategory category;
    // raw and symbol are decoded as Latin-1 and the texts as UTF-8, so keep these two to ASCII.
    const char *raw;
    const char *title;
    const char *symbol;
    double r, g, b;
    const char *subject;
    const char *mailTemplate;
};

// The enum value is the index into this table and the category field is not compared, so the rows
// must stand in the order of the enum values, one for each.
const CategoryInfo categories[] = {
    {FeedbackCategory::bug, "bug", "问题反馈", "ladybug.fill", 0.94, 0.27, 0.24, "Tarrowin 问题反馈",
     "您好，我想反馈 Tarrowin 使用中遇到的问题：\n\n问题描述：\n\n复现步骤：\n1.\n2.\n3.\n\n期望效果："},
    {FeedbackCategory::feature, "feature", "功能建议", "lightbulb.fill", 0.98, 0.55, 0.14, "Tarrowin 功能建议",
     "您好，我想为 Tarrowin 提一个功能建议：\n\n使用场景：\n\n希望实现的效果："},
    {FeedbackCategory::support, "support", "授权与支持", "key.fill", 0.04, 0.52, 1.0, "Tarrowin 授权与技术支持",
     "您好，我需要关于 Tarrowin 授权或使用方面的支持：\n\n需要帮助的内容："},
};

const CategoryInfo &info(FeedbackCategory category)
{
    return categories[int(category)];
}

} // namespace

const QList<FeedbackCategory> &FeedbackCategories::allCases()
{
    static const QList<FeedbackCategory> all{FeedbackCategory::bug, FeedbackCategory::feature,
                                             FeedbackCategory::support};
    return all;
}

QString FeedbackCategories::rawValue(FeedbackCategory category)
{
    return QString::fromLatin1(info(category).raw);
}

QString FeedbackCategories::title(FeedbackCategory category)
{
    return QString::fromUtf8(info(category).title);
}

QString FeedbackCategories::symbolName(FeedbackCategory category)
{
    return QString::fromLatin1(info(category).symbol);
}

QColor FeedbackCategories::tint(FeedbackCategory category)
{
    const CategoryInfo &i = info(category);
    return QColor::fromRgbF(float(i.r), float(i.g), float(i.b));
}

QString FeedbackCategories::mailSubject(FeedbackCategory category)
{
    return QString::fromUtf8(info(category).subject);
}

QString FeedbackCategories::mailTemplate(FeedbackCategory category)
{
    return QString::fromUtf8(info(category).mailTemplate);
}

QString FeedbackMail::body(FeedbackCategory category, const Environment &environment,
                           const std::optional<QString> &errorSection)
{
    QStringList parts{FeedbackCategories::mailTemplate(category)};
    parts.append(QStringLiteral("---\n设备与版本信息：\n- Tarrowin: ") + environment.version
                 + QStringLiteral(" (Build ") + environment.build + QStringLiteral(")\n- 系统: ")
                 + environment.systemVersion + QStringLiteral("\n- 架构: ") + environment.architecture);
    // An absent section adds no blank lines at the end; a present but empty one still adds the
    // separator.
    if (errorSection)
        parts.append(*errorSection);
    return parts.join(QStringLiteral("\n\n"));
}

// Encodes the UTF-8 bytes, not the characters: a space becomes %20, & becomes %26 and 您 becomes
// %E6%82%A8.
QByteArray FeedbackMail::encodeComponent(const QString &text)
{
    // toPercentEncoding keeps exactly the unreserved set (ALPHA DIGIT - . _ ~).
    return text.toUtf8().toPercentEncoding();
}

std::optional<QString> FeedbackMail::mailURL(const QString &address, const QString &subject, const QString &body)
{
    // The address goes into the link unencoded, so the pattern has no place for ?, & or %. A host
    // label must start and end with a letter or digit: x-y passes, x- does not.
    static const QRegularExpression plainAddress(
        QStringLiteral("^[A-Za-z0-9._+-]+@[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?(?:\\.[A-Za-z0-9](?:[A-Za-z0-9-]*[A-Za-z0-9])?)*$"));
    if (!plainAddress.match(address).hasMatch())
        return std::nullopt;
    QString lines = body;
    // Breaks are first reduced to \n, because replacing \n directly would turn an existing \r\n
    // into \r\r\n. The final \r\n is encoded as %0D%0A.
    lines.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    lines.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    lines.replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
    QString subjectLine = subject;
    // Keeps the subject on one line; a \r\n becomes two spaces.
    subjectLine.replace(QLatin1Char('\r'), QLatin1Char(' ')).replace(QLatin1Char('\n'), QLatin1Char(' '));
    return QStringLiteral("mailto:") + address + QStringLiteral("?subject=")
        + QString::fromLatin1(encodeComponent(subjectLine)) + QStringLiteral("&body=")
        + QString::fromLatin1(encodeComponent(lines));
}
