#pragma once

#include "kit/settings/SettingsRow.h"
#include "status/WeatherLocation.h"
#include "status/WeatherPlaceSearch.h"

#include <QPointer>

class AppButton;
class QLineEdit;
class QMenu;
class UserDefaults;

// The settings row "手动位置": the place the weather uses when the system
// cannot locate. A search field asks the place search on Return and offers
// what it found in a menu below the field; choosing one stores it under
// "location.manual"; the clear button removes it. The subtitle names the
// stored place. Texts are shown as plain text.
class WeatherManualPlaceRow final : public SettingsRow {
    Q_OBJECT
public:
    WeatherManualPlaceRow(UserDefaults &defaults, WeatherPlaceSearch &search, bool showsDivider,
                          QWidget *parent = nullptr);
    ~WeatherManualPlaceRow() override;

    QLineEdit *field() const { return m_field; }
    AppButton *clearButton() const { return m_clear; }
    // The places of the last search, in the menu's order.
    const std::vector<WeatherPlaceCandidate> &results() const { return m_results; }
    // The text shown for the search's state ("未找到" and the like), empty when none.
    QString statusText() const { return m_status; }
    QMenu *resultsMenu() const { return m_menu; }

    // Searches the field's text.
    void searchNow();
    // Stores result `index` as the manual place.
    void choose(int index);
    void clear();

    // The subtitle for a stored place, or for none.
    static QString subtitleFor(const std::optional<WeatherLocation::ManualPlace> &place);

private:
    void refresh();
    void showResults();

    UserDefaults &m_defaults;
    WeatherPlaceSearch &m_search;
    QLineEdit *m_field = nullptr;
    AppButton *m_clear = nullptr;
    QMenu *m_menu = nullptr;
    std::vector<WeatherPlaceCandidate> m_results;
    QString m_status;
};
