#pragma once

#include "platform/DesktopBackgroundLocator.h"

#include <QString>

#include <optional>

// The desktop picture as GNOME, Cinnamon, MATE, Plasma and Xfce keep it:
// - GNOME family: GSettings "org.gnome.desktop.background" "picture-uri", or
//   "picture-uri-dark" while "org.gnome.desktop.interface" "color-scheme" is
//   "prefer-dark"; Cinnamon and MATE read their own schemas. A background
//   XML slideshow gives its first static picture.
// - Plasma: the "org.kde.image" wallpaper of the screen's desktop containment
//   in plasma-org.kde.plasma.desktop-appletsrc (a wallpaper package gives
//   its largest picture).
// - Xfce: xfconf's "last-image" of the monitor and workspace, read with
//   xfconf-query (at most 2 s).
// Anything else has no picture.
class XdgDesktopBackgroundLocator final : public DesktopBackgroundLocator {
public:
    enum class Desktop { gnome, cinnamon, mate, plasma, xfce, other };

    explicit XdgDesktopBackgroundLocator(Desktop desktop) : m_desktop(desktop) {}

    std::optional<QString> locate(const DesktopPictureScreen &screen) const override;

    // XDG_CURRENT_DESKTOP's colon-separated names, first known one wins.
    static Desktop desktopFromEnvironment(const QString &xdgCurrentDesktop);

    // ---- the pieces, for each desktop ----------------------------------------
    static std::optional<QString> gnomePicture();
    static std::optional<QString> cinnamonPicture();
    static std::optional<QString> matePicture();
    // A "file://" URI or an absolute path as a local path; an XML
    // background description gives its first static picture.
    static std::optional<QString> pictureFromUriOrPath(const QString &value);
    // The first static picture of a GNOME background XML (DTDs refused).
    static std::optional<QString> firstStaticPictureInBackgroundXml(const QString &xmlPath);
    // The picture of screen `screenIndex` in a Plasma desktop config file.
    static std::optional<QString> plasmaPicture(const QString &appletsrcPath, int screenIndex);
    // The largest picture of a wallpaper package folder (contents/images).
    static std::optional<QString> largestPackagePicture(const QString &packagePath);
    // xfconf-query's answer for the monitor and workspace (2 s limit).
    static std::optional<QString> xfcePicture(const DesktopPictureScreen &screen,
                                              const QString &program = QStringLiteral("xfconf-query"));

private:
    Desktop m_desktop;
};
