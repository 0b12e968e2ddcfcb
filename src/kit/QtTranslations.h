#pragma once

#include "core/settings/SettingsEnums.h"

#include <QObject>
#include <QPointer>
#include <QTranslator>

class IslandSettings;


// Qt's own texts (the file dialog, the standard buttons, the text fields'
// menus) in the interface language: while it is Chinese, Qt's catalogue for
// zh_CN from the installed translations (Debian's qt6-translations-l10n) is
// installed on the application; in English none is. Follows the language
// setting. Main thread only.
class QtTranslations final : public QObject {
    Q_OBJECT
public:
    explicit QtTranslations(IslandSettings &settings, QObject *parent = nullptr);
    ~QtTranslations() override;

    // The catalogue's locale for a language ("zh_CN"; empty: Qt's own English).
    static QString localeName(IslandLanguage language);
    // Installs the catalogue for `language` in place of the last one; false
    // when none is needed or none could be loaded.
    bool apply(IslandLanguage language);
    bool isInstalled() const { return m_translator != nullptr; }

private:
    QPointer<QTranslator> m_translator;
};
