#pragma once

#include <QFont>

// The five fixed text styles. They keep the standard design whatever the
// user's font choice; views that follow the choice use
// AppFonts::font(preference, size, weight).
namespace AppTypography {
const QFont &sectionTitle(); // 13.5, semibold
const QFont &rowTitle();     // 13.5, medium
const QFont &supporting();   // 12, regular
const QFont &caption();      // 11, medium
const QFont &control();      // 12.5, medium
} // namespace AppTypography
