#pragma once

#include "core/settings/IslandSettings.h"
#include "foundation/Scheduler.h"
#include "foundation/UserDefaults.h"
#include "island/model/IslandViewModel.h"
#include "platform/testing/FakeAccessibilityPreferences.h"
#include "platform/testing/FakeLoginItemService.h"
#include "platform/testing/RecordingHapticFeedbackPerformer.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

// One announced change of the view model: when, which member, how it was
// animated and the member's value at that moment as text.
struct ViewModelEvent {
    double time = 0;
    IslandViewModel::Property property{};
    Animation animation;
    QString value;
};

// Records every announcement of a view model on the virtual clock.
class ViewModelRecorder {
public:
    explicit ViewModelRecorder(IslandViewModel &viewModel);

    const std::vector<ViewModelEvent> &events() const { return m_events; }
    void clear() { m_events.clear(); }

    // The first announcement of `property` with `value` (as text), if any.
    std::optional<ViewModelEvent> first(IslandViewModel::Property property, const QString &value) const;
    // Every announcement of `property`.
    std::vector<ViewModelEvent> all(IslandViewModel::Property property) const;
    // Announcements after `time` (strictly later, with a little slack).
    std::vector<ViewModelEvent> after(double time) const;

private:
    std::vector<ViewModelEvent> m_events;
};

// The value of a published member as text: phases by name, numbers as
// numbers, optionals as "none" when absent.
QString describe(const IslandViewModel &viewModel, IslandViewModel::Property property);

// A view model on the virtual clock with its own settings file, the
// accessibility preferences double and a haptics recorder.
class ViewModelFixture : public ::testing::Test {
public:
    ViewModelFixture();
    ~ViewModelFixture() override;

    // Creates the view model (tests change settings first).
    IslandViewModel &make(bool enablesLiveServices = true);
    IslandViewModel &vm() { return *m_viewModel; }
    ViewModelRecorder &recorder() { return *m_recorder; }

    // Three modules on the home tab (so the home page reveals four items).
    void showThreeModules();
    void showModules(int count);

    // Opens the island with a click and lets everything settle.
    void openAndSettle();
    // Time now on the virtual clock.
    double now() const { return clock.now(); }
    void advance(double seconds) { clock.advance(seconds); }
    void advanceTo(double t) { clock.advanceTo(t); }

    VirtualScheduler clock;
    FakeAccessibilityPreferences accessibility;
    RecordingHapticFeedbackPerformer haptics;
    QTemporaryDir folder;
    FakeLoginItemService loginItems;
    std::unique_ptr<UserDefaults> defaults;
    std::unique_ptr<IslandSettings> settings;

private:
    // A live view model's media players and adapter bridge, as the
    // application has them.
    std::unique_ptr<MediaPlayerBus> m_mediaPlayers;
    std::unique_ptr<MediaRemoteStreamBridge> m_mediaBridge;
    std::unique_ptr<IslandViewModel> m_viewModel;
    std::unique_ptr<ViewModelRecorder> m_recorder;
};

// Tolerance for times built from sums of fractions.
inline constexpr double timeTolerance = 1e-6;

#define EXPECT_EVENT_AT(recorder, property, value, expectedTime)                                                  \
    do {                                                                                                        \
        const auto event_ = (recorder).first(IslandViewModel::Property::property, QStringLiteral(value));        \
        ASSERT_TRUE(event_.has_value()) << #property " never became " value;                                    \
        EXPECT_NEAR(event_->time, (expectedTime), timeTolerance) << #property " = " value;                      \
    } while (false)
