/*
 * Lays the cards out anew on each call: it empties the grid of cards and old fillers, then fills
 * it row by row and pads the last row.
 */
#include "kit/settings/SettingsCardGrid.h"

#include <QGridLayout>
#include <QWidget>

void placeSettingsCardsInColumns(QGridLayout &grid, const QList<QWidget *> &cards, QList<QWidget *> &fillers,
                                 int columns, const QString &fillerName)
{
    columns = std::max(1, columns);
    for (QWidget *card : cards)
        grid.removeWidget(card);
    // Deleting a widget also takes it out of its layout, so the fillers need no removeWidget().
    qDeleteAll(fillers);
    fillers.clear();
    // With one column the second gets stretch 0, or it would keep its share from an earlier
    // two-column placement.
    for (int c = 0; c < 2; ++c)
        grid.setColumnStretch(c, c < columns ? 1 : 0);
    const int n = int(cards.size());
    // Rounds up: 5 cards in 2 columns give (5 + 1) / 2 = 3 rows and one filler; no cards give 0
    // rows.
    const int rows = (n + columns - 1) / columns;
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const int index = r * columns + c;
            if (index < n) {
                grid.addWidget(cards[index], r, c);
                continue;
            }
            auto *filler = new QWidget;
            if (!fillerName.isEmpty())
                filler->setObjectName(fillerName);
            filler->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
            fillers.append(filler);
            grid.addWidget(filler, r, c);
        }
    }
}
