#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// One component this build links, compiles in or loads, with the licence
// text installed for it.
struct ComponentNotice {
    QString name;
    QString version;  // from pkg-config or CMake at configure time; may be empty
    QString license;  // SPDX-style name
    QString usage;    // what Tarrowin uses it for
    // Shared-object name prefixes ("libQt6") that belong to this component.
    QStringList libraryPrefixes;
    // File names under the licences folder (share/doc/tarrowin/licenses).
    QStringList licenseFiles;
};

// Where the licence texts of this copy of Tarrowin are.
enum class LicenseTextsPlace {
    installed,   // installed with the application (share/doc/tarrowin/licenses)
    buildFolder, // a program run from its build folder: the build's copies
    systemDocs,  // neither: each Debian package's copyright file
};
struct LicenseTexts {
    QString directory;
    LicenseTextsPlace place = LicenseTextsPlace::systemDocs;
};

namespace LicenseNotices {
// Every component, in the order the licence document lists them.
const QList<ComponentNotice> &all();
// The notice whose library prefixes match a shared-object name
// ("libQt6Core.so.6"); null when none does.
const ComponentNotice *noticeForLibrary(const QString &soname);
// For the program running: the build's copies when it runs from its build
// folder, else the installed folder, else /usr/share/doc.
LicenseTexts licenseTexts();
// `licenseTexts()` for a program in `applicationDirectory`.
LicenseTexts licenseTextsFor(const QString &applicationDirectory);
QString licensesDirectory();
} // namespace LicenseNotices
