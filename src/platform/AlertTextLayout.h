#pragma once

class QMessageBox;

// Lays out the texts of an alert as the system's standard alert does: a text
// column of at least `minimumTextWidth`, so that titles show whole and
// sentences wrap at a readable width. A line of the informative text that is
// Latin only and ends without sentence punctuation (a command to copy, a
// path) is its own paragraph and is kept whole, the column widening for it
// up to half the screen. Call it after the texts are set.
namespace AlertTextLayout {

constexpr int minimumTextWidth = 280;

void fit(QMessageBox &box);

} // namespace AlertTextLayout
