/*
 * Provides the fixed text styles as shared fonts. Each accessor the macro creates asks AppFonts
 * for its font on the first call and returns the same object afterwards.
 */
#include "kit/AppTypography.h"

#include "kit/AppFonts.h"

namespace AppTypography {

// The function-local static delays the font request until first use, instead of making it during
// program start-up.
#define TARROWIN_TEXT_STYLE(name, size, weight)                                                                        \
    const QFont &name()                                                                                                \
    {                                                                                                                  \
        static const QFont font = AppFonts::font(size, weight, FontDesign::standard);                                  \
        return font;                                                                                                   \
    }

TARROWIN_TEXT_STYLE(sectionTitle, 13.5, QFont::DemiBold)
TARROWIN_TEXT_STYLE(rowTitle, 13.5, QFont::Medium)
TARROWIN_TEXT_STYLE(supporting, 12, QFont::Normal)
TARROWIN_TEXT_STYLE(caption, 11, QFont::Medium)
TARROWIN_TEXT_STYLE(control, 12.5, QFont::Medium)

#undef TARROWIN_TEXT_STYLE

} // namespace AppTypography
