#pragma once

#include <QString>

#include <optional>

// `text` without the white space around it; none when nothing is left.
// Header-only: the file manager's menu module, which links Qt alone, uses
// it too.
inline std::optional<QString> trimmedNonEmpty(const std::optional<QString> &text)
{
    if (!text)
        return std::nullopt;
    QString trimmed = text->trimmed();
    if (trimmed.isEmpty())
        return std::nullopt;
    return trimmed;
}
