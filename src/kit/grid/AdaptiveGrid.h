#pragma once

// The result of a grid's column computation.
struct AdaptiveGridMetrics {
    int columnCount = 1;
    double itemWidth = 1;
    double itemPitch = 1; // item width plus column spacing

    friend bool operator==(const AdaptiveGridMetrics &, const AdaptiveGridMetrics &) = default;
};

// The column computation of the island's grids (applications, files and
// clipboard pages).
struct AdaptiveGridConfiguration {
    double minimumItemWidth = 84;
    double itemHeight = 116;
    double columnSpacing = 14;
    double rowSpacing = 18;
    double horizontalPadding = 24;

    // The configuration all island grids use: 84, 116, 14, 18, 24.
    static constexpr AdaptiveGridConfiguration island() { return {}; }

    // Columns, item width and pitch for a grid `width` wide: at least one
    // column, items at least 1 wide. At 900: 8 columns of 94.25, pitch 108.25.
    AdaptiveGridMetrics metrics(double width) const;

    friend bool operator==(const AdaptiveGridConfiguration &, const AdaptiveGridConfiguration &) = default;
};
