/*
 * Lets the user find a place by name and keep it as the manual one. Return starts a search, its
 * answer fills m_results and the menu, and a menu entry leads to choose(), which writes the
 * defaults. What the row shows is derived in refresh() from the stored place and m_status, so code
 * that changes either has to end there.
 */
#include "status/WeatherManualPlaceRow.h"

#include "foundation/UserDefaults.h"
#include "kit/AppButton.h"
#include "kit/settings/SettingsFilterField.h"

#include <QAction>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMenu>

namespace {

QWidget *makeAccessory()
{
    AppButton *clear = nullptr;
    auto *box = new QWidget;
    auto *layout = new QHBoxLayout(box);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(8);
    // The settings pages' own field (drawn for both schemes, with its clear
    // button), not a stock line edit.
    auto *field = new SettingsFilterField(QStringLiteral("搜索城市"), box);
    field->setMinimumWidth(160);
    field->lineEdit()->setMaxLength(80);
    clear = new AppButton(AppButtonRole::secondary, QStringLiteral("清除"), box);
    layout->addWidget(field);
    layout->addWidget(clear);
    return box;
}

} // namespace

WeatherManualPlaceRow::WeatherManualPlaceRow(UserDefaults &defaults, WeatherPlaceSearch &search, bool showsDivider,
                                             QWidget *parent)
    : SettingsRow(QStringLiteral("location.fill"), QStringLiteral("手动位置"),
                  subtitleFor(WeatherLocation::manualPlace(defaults)), true, showsDivider,
                  makeAccessory(), parent)
    , m_defaults(defaults)
    , m_search(search)
{
    // The accessory is built in the base class initialiser, before this class's members exist, so
    // its controls are looked up afterwards by type.
    m_field = accessory()->findChild<QLineEdit *>();
    m_clear = accessory()->findChild<AppButton *>();
    m_menu = new QMenu(this);
    connect(m_field, &QLineEdit::returnPressed, this, &WeatherManualPlaceRow::searchNow);
    connect(m_clear, &AppButton::clicked, this, &WeatherManualPlaceRow::clear);
    // Keeps the subtitle and the clear button right when the stored place is changed from
    // elsewhere too.
    connect(&m_defaults, &UserDefaults::valueChanged, this, [this](const QString &key) {
        if (key == QLatin1String(WeatherLocation::manualPlaceKey))
            refresh();
    });
    refresh();
}

WeatherManualPlaceRow::~WeatherManualPlaceRow()
{
    // The search object is held by reference and its callback captures this row, so the callback
    // has to be dropped before the row goes.
    m_search.cancel();
}

QString WeatherManualPlaceRow::subtitleFor(const std::optional<WeatherLocation::ManualPlace> &place)
{
    if (!place)
        return QStringLiteral("未设置：系统无法定位时，天气将使用这里设置的位置");
    return QStringLiteral("系统无法定位时使用：") + (place->name.isEmpty() ? QStringLiteral("当前位置") : place->name);
}

void WeatherManualPlaceRow::refresh()
{
    const auto place = WeatherLocation::manualPlace(m_defaults);
    // A search message takes the subtitle's place until m_status is emptied; the clear button
    // follows the stored place either way.
    setSubtitle(m_status.isEmpty() ? subtitleFor(place) : m_status);
    m_clear->setEnabled(place.has_value());
}

void WeatherManualPlaceRow::searchNow()
{
    const QString name = m_field->text().trimmed();
    if (name.isEmpty())
        return;
    m_status = QStringLiteral("正在搜索…");
    refresh();
    m_search.search(name, [this](std::optional<std::vector<WeatherPlaceCandidate>> places) {
        // A failed search counts as an empty list here, so the places of an earlier search cannot
        // stay on offer. Only the message tells failure from nothing found.
        m_results = places.value_or(std::vector<WeatherPlaceCandidate>{});
        if (!places)
            m_status = QStringLiteral("搜索失败，请检查网络连接");
        else if (places->empty())
            m_status = QStringLiteral("未找到该地点");
        else
            m_status.clear();
        refresh();
        showResults();
    });
}

void WeatherManualPlaceRow::showResults()
{
    m_menu->clear();
    for (int i = 0; i < int(m_results.size()); ++i) {
        const WeatherPlaceCandidate &place = m_results[size_t(i)];
        QString text = place.region.isEmpty() ? place.name : place.name + QStringLiteral("（") + place.region
                + QStringLiteral("）");
        // A menu entry treats "&" as a mnemonic marker: double it to show it.
        text.replace(QLatin1Char('&'), QStringLiteral("&&"));
        QAction *action = m_menu->addAction(text);
        // The entry holds an index, not the place. That works because the menu is rebuilt each
        // time the search callback replaces m_results, so the two stay in step.
        connect(action, &QAction::triggered, this, [this, i] { choose(i); });
    }
    // The answer may come after the settings page was left; a menu without a visible field to hang
    // from is not opened.
    if (!m_results.empty() && m_field->isVisible())
        m_menu->popup(m_field->mapToGlobal(QPoint(0, m_field->height())));
}

void WeatherManualPlaceRow::choose(int index)
{
    // This is a public method, so the index may come from a caller other than the menu.
    if (index < 0 || index >= int(m_results.size()))
        return;
    const WeatherPlaceCandidate &place = m_results[size_t(index)];
    // Emptied before storing, because the change of defaults can itself call refresh(), which
    // would otherwise still show the old message.
    m_status.clear();
    WeatherLocation::setManualPlace(m_defaults, WeatherLocation::ManualPlace{place.name, place.latitude, place.longitude});
    m_field->clear();
    refresh();
}

void WeatherManualPlaceRow::clear()
{
    m_status.clear();
    // Removes the key altogether, so manualPlace() finds nothing and refresh() disables the
    // button.
    WeatherLocation::setManualPlace(m_defaults, std::nullopt);
    refresh();
}
