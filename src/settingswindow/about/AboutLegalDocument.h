#pragma once

#include "settingswindow/about/LicenseNotices.h"

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUrl>

// One card of a legal document.
struct AboutLegalSection {
    QString title; // distinct within a document
    QString icon;
    QColor iconColor;
    QString body;
    QStringList items;
};

// One link at the end of a legal document.
struct AboutLegalReference {
    QString title;
    QUrl url;
    QString id() const { return url.toString(QUrl::FullyEncoded); }
};

// One outside service this build contacts, with the hosts read from its
// endpoint table.
struct AboutNetworkService {
    QString name;    // "歌词"
    QStringList hosts;
    QString purpose; // what is sent and why
};

// What the documents state about this build.
struct AboutLegalFacts {
    QString supportEmail;
    QString updateFeedURL; // empty: no feed
    QString licensesDirectory;
    LicenseTextsPlace licensesPlace = LicenseTextsPlace::installed;
    QList<AboutNetworkService> services;

    // This build's facts: the support address and feed of the build, the
    // endpoint tables' hosts.
    static AboutLegalFacts current();
};

// The privacy and licence statements of the about page.
struct AboutLegalDocument {
    QString title;
    QString subtitle;
    QString icon;
    QString introduction;
    QList<AboutLegalSection> sections;
    QList<AboutLegalReference> references;
    QString footer;

    // Built once from AboutLegalFacts::current() on first use.
    static const AboutLegalDocument &privacy();
    static const AboutLegalDocument &license();

    static AboutLegalDocument makePrivacy(const AboutLegalFacts &facts);
    static AboutLegalDocument makeLicense(const AboutLegalFacts &facts);

    // Everything the document says, one text after another (for searching).
    QString plainText() const;
};
