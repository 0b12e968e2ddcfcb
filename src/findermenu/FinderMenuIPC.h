#pragma once

#include <QUrl>

#include <optional>

#include "findermenu/FinderMenuActionRequest.h"

// The messages between the application and the file-manager menu.
namespace FinderMenuIPC {

// Payload texts longer than this are refused before they are decoded.
inline constexpr qsizetype maximumPayloadLength = 64 * 1024;

// The request carried by a "tarrowin" URL (scheme and host in any case):
// host "finder-action" with a base64 JSON "payload" item, or the older host
// "finder-new-file" with "dir" and "template" items (a new-file request with
// a fresh identifier). Nothing for any other URL.
std::optional<FinderMenuActionRequest> parseActionURL(const QUrl &url);

// Strict standard base64 of a request's JSON; nothing when either fails or
// the text is longer than `maximumPayloadLength`.
std::optional<FinderMenuActionRequest> decodePayload(const QString &payload);

} // namespace FinderMenuIPC
