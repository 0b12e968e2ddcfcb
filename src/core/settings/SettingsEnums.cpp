/*
 * Builds the labels for two lyrics settings in the chosen language: positions come from a fixed
 * list, line counts from the enumerator's own integer. Any language other than English gets the
 * Chinese text.
 */
#include "core/settings/SettingsEnums.h"

QString title(DesktopLyricsPosition position, IslandLanguage language)
{
    const bool english = language == IslandLanguage::english;
    switch (position) {
    case DesktopLyricsPosition::topLeft:
        return english ? QStringLiteral("Top Left") : QStringLiteral("左上角");
    case DesktopLyricsPosition::topCenter:
        return english ? QStringLiteral("Top Center") : QStringLiteral("顶部居中");
    case DesktopLyricsPosition::topRight:
        return english ? QStringLiteral("Top Right") : QStringLiteral("右上角");
    case DesktopLyricsPosition::bottomLeft:
        return english ? QStringLiteral("Bottom Left") : QStringLiteral("左下角");
    case DesktopLyricsPosition::bottomCenter:
        return english ? QStringLiteral("Bottom Center") : QStringLiteral("底部居中");
    case DesktopLyricsPosition::bottomRight:
        return english ? QStringLiteral("Bottom Right") : QStringLiteral("右下角");
    }
    // Reached only by a value outside the enumeration, which gives a null string. Without a
    // default case, compilers can warn about a position that has no title.
    return {};
}

QString title(DesktopLyricsLineCount count, IslandLanguage language)
{
    // toRaw gives the integer behind the enumerator, so a new count needs no new text here.
    const QString digits = QString::number(toRaw(count));
    return language == IslandLanguage::english ? digits + QStringLiteral(" lines") : digits + QStringLiteral(" 行");
}
