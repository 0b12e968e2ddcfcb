#pragma once

#include <QString>
#include <QUrl>

// Where one lyrics service lives.
struct LyricsEndpoint {
    QString scheme = QStringLiteral("https");
    QString host;
    int port = -1; // the scheme's default

    // "host" or "host:port".
    QString authority() const;
    // scheme://authority (no path).
    QString origin() const;
};

// The one table of the lyrics services' hosts. The live application uses
// `standard()`; tests point every entry at a local server.
struct LyricsEndpoints {
    LyricsEndpoint qqMusic;            // search, lyrics and the Referer's host
    LyricsEndpoint netEase;            // public mirror of NetEase Cloud Music's web API
    LyricsEndpoint kugouSearch;        // Kugou's mobile service
    LyricsEndpoint kugouLyricSearch;
    LyricsEndpoint kugouLyricDownload;
    LyricsEndpoint lrclib;

    static LyricsEndpoints standard();
    // Every service at `base` (scheme, host and port).
    static LyricsEndpoints allAt(const QUrl &base);
};
