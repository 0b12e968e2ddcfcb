#pragma once

#include <array>

// The open island's pages, in tab order.
enum class IslandTopTab { home, applications, files, clipboard };

inline constexpr std::array<IslandTopTab, 4> allIslandTopTabs = {
    IslandTopTab::home, IslandTopTab::applications, IslandTopTab::files, IslandTopTab::clipboard};
