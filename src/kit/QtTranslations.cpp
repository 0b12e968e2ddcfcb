/*
 * Keeps at most one Qt translator installed on the application, chosen at construction and again
 * whenever the language setting changes.
 */
#include "kit/QtTranslations.h"

#include "core/settings/IslandSettings.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

QtTranslations::QtTranslations(IslandSettings &settings, QObject *parent) : QObject(parent)
{
    apply(settings.general().language());
    connect(&settings.general(), &GeneralSettings::languageChanged, this, &QtTranslations::apply);
}

QtTranslations::~QtTranslations()
{
    if (m_translator)
        QCoreApplication::removeTranslator(m_translator);
}

QString QtTranslations::localeName(IslandLanguage language)
{
    switch (language) {
    case IslandLanguage::chinese: return QStringLiteral("zh_CN");
    case IslandLanguage::english: return {};
    }
    return {};
}

bool QtTranslations::apply(IslandLanguage language)
{
    // The old catalogue goes first, whatever follows: deleting it nulls the QPointer, so when
    // English needs none or loading fails, isInstalled() reports false and Qt's built-in texts
    // show.
    if (m_translator) {
        QCoreApplication::removeTranslator(m_translator);
        delete m_translator;
    }
    const QString locale = localeName(language);
    if (locale.isEmpty())
        return false;
    auto *translator = new QTranslator(this);
    // "qt" is the meta catalogue of the Qt modules' own ones (qtbase first).
    if (!translator->load(QLocale(locale), QStringLiteral("qt"), QStringLiteral("_"),
                          QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        delete translator;
        return false;
    }
    // Reached only after a successful load, so m_translator never points at a translator that
    // failed to load.
    QCoreApplication::installTranslator(translator);
    m_translator = translator;
    return true;
}
