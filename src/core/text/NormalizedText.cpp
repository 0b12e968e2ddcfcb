#include "core/text/NormalizedText.h"

#include <QRegularExpression>

QString normalized(const QString &text)
{
    // Compiled once and reused by later calls; the option makes "\s" cover Unicode spaces.
    static const QRegularExpression whiteSpace(QStringLiteral("\\s+"),
                                               QRegularExpression::UseUnicodePropertiesOption);
    QString result = text;
    result.replace(whiteSpace, QStringLiteral(" "));
    // Replaced one by one, so "((" gives "--".
    for (const QChar c : {QChar(u'('), QChar(u')'), QChar(u'：'), QChar(u'（'), QChar(u'）')})
        result.replace(c, QLatin1Char('-'));
    return result.toLower();
}
