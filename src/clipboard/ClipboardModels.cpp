#include "clipboard/ClipboardModels.h"

#include <QHash>

std::optional<QString> ClipboardHotKey::keyLabel(quint32 keyCode)
{
    static const QHash<quint32, QString> labels = [] {
        QHash<quint32, QString> table;
        const std::pair<quint32, const char *> entries[] = {
            {0, "A"},   {1, "S"},   {2, "D"},   {3, "F"},   {4, "H"},     {5, "G"},   {6, "Z"},    {7, "X"},
            {8, "C"},   {9, "V"},   {11, "B"},  {12, "Q"},  {13, "W"},    {14, "E"},  {15, "R"},   {16, "Y"},
            {17, "T"},  {31, "O"},  {32, "U"},  {34, "I"},  {35, "P"},    {37, "L"},  {38, "J"},   {40, "K"},
            {45, "N"},  {46, "M"},  {18, "1"},  {19, "2"},  {20, "3"},    {21, "4"},  {22, "6"},   {23, "5"},
            {25, "9"},  {26, "7"},  {28, "8"},  {29, "0"},  {24, "="},    {27, "-"},  {30, "]"},   {33, "["},
            {39, "'"},  {41, ";"},  {42, "\\"}, {43, ","},  {44, "/"},    {47, "."},  {50, "`"},   {49, "Space"},
            {122, "F1"}, {120, "F2"}, {99, "F3"}, {118, "F4"}, {96, "F5"}, {97, "F6"}, {98, "F7"}, {100, "F8"},
            {101, "F9"}, {109, "F10"}, {103, "F11"}, {111, "F12"},
        };
        for (const auto &[code, label] : entries)
            table.insert(code, QString::fromLatin1(label));
        return table;
    }();
    const auto found = labels.constFind(keyCode);
    if (found == labels.constEnd())
        return std::nullopt;
    return *found;
}

bool ClipboardHotKey::isValid() const
{
    return (carbonModifiers & requiredModifierMask) != 0 && keyLabel(keyCode).has_value();
}

ClipboardHotKey ClipboardHotKey::validatedOrDefault() const
{
    return isValid() ? *this : ClipboardHotKey{9, controlKey};
}
