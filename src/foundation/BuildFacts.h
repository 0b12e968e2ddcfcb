#pragma once

#include <QString>

// What this build is: its version, build number, support address and update
// feed, fixed when the build was configured.
namespace BuildFacts {
// The marketing version ("1.0" when the build has none).
QString version();
// The build number ("1" when the build has none).
QString buildNumber();
// The address the feedback mail is written to.
QString supportEmail();
// The Atom releases feed the update check reads; empty when the build has
// none.
QString updateFeedURL();

// The shown forms of raw build values: a blank version is "1.0", a blank
// build "1".
QString versionOrDefault(const QString &raw);
QString buildNumberOrDefault(const QString &raw);
} // namespace BuildFacts
