/*
 * Holds the hosts of the lyrics services and joins scheme, host and port into the text that URLs
 * start with.
 */
#include "lyrics/LyricsEndpoints.h"

QString LyricsEndpoint::authority() const
{
    return port < 0 ? host : host + QLatin1Char(':') + QString::number(port);
}

QString LyricsEndpoint::origin() const
{
    return scheme + QStringLiteral("://") + authority();
}

LyricsEndpoints LyricsEndpoints::standard()
{
    LyricsEndpoints endpoints;
    endpoints.qqMusic.host = QStringLiteral("c.y.qq.com");
    endpoints.netEase.host = QStringLiteral("neteasecloudmusicapi.vercel.app");
    endpoints.kugouSearch.host = QStringLiteral("mobilecdn.kugou.com");
    endpoints.kugouLyricSearch.host = QStringLiteral("krcs.kugou.com");
    endpoints.kugouLyricDownload.host = QStringLiteral("lyrics.kugou.com");
    endpoints.lrclib.host = QStringLiteral("lrclib.net");
    return endpoints;
}

LyricsEndpoints LyricsEndpoints::allAt(const QUrl &base)
{
    // QUrl gives port -1 when the base names none, which authority() leaves out.
    const LyricsEndpoint endpoint{base.scheme(), base.host(), base.port()};
    return {endpoint, endpoint, endpoint, endpoint, endpoint, endpoint};
}
