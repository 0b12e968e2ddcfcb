#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>

#include <optional>

// The members of a JSON object read as text: each member's key and value
// exactly as they stand in the document, and how deeply the value nests,
// without building any value. One pass over the text and no recursion, so
// a value nested a million deep costs what its bytes cost.
namespace JsonMembers {

struct Member {
    QByteArrayView keyText;   // the key's string literal, quotes included
    QByteArrayView valueText; // the value, without the whitespace around it
    // Containers nested in the value: 0 for a number, text, true, false or
    // null, 1 for [] or [1, 2], 2 for [[1]] or {"a": {}}.
    int depth = 0;
};

// The members of `json` (one object, whitespace and a leading UTF-8 byte
// order mark allowed around it) in document order, duplicates included;
// nothing when the text is not one well-formed JSON object. The views point
// into `json`. Text inside strings is checked for escapes and control
// characters, not for UTF-8.
std::optional<QList<Member>> read(QByteArrayView json);

} // namespace JsonMembers
