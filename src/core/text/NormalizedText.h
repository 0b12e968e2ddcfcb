#pragma once

#include <QString>

// The light normal form of a track text that lyrics, the island's capsule and
// now playing compare by: every run of white space (the regular expression
// "\s+", Unicode spaces included) becomes one blank, "(", ")", "：", "（" and
// "）" each become "-", and the whole text is lower-cased (locale
// independent). Nothing is trimmed.
QString normalized(const QString &text);
