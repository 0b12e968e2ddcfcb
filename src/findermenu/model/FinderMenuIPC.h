#pragma once

#include <QUrl>

#include <optional>
#include <utility>

#include "findermenu/model/FinderMenuActionRequest.h"

// The messages between the application and the file manager's menu module:
// broadcast signals on the session bus, each carrying one string (the
// standard base64 of a JSON document, or empty), and the "tarrowin" URLs.
namespace FinderMenuIPC {

inline constexpr const char *interfaceName = "com.personal.Tarrowin";
inline constexpr const char *objectPath = "/com/personal/Tarrowin/FinderMenu";
// Application → menu: the preferences (with the folder paths filled in).
inline constexpr const char *configDidChange = "finderMenuConfigDidChange";
// Menu → application: please send the preferences.
inline constexpr const char *configSyncRequest = "finderMenuConfigSyncRequest";
// Menu → application: a request.
inline constexpr const char *actionRequest = "finderMenuActionRequest";
// Application → menu: answer with the alive message.
inline constexpr const char *extensionPing = "finderMenuExtensionPing";
// Menu → application: a sign of life.
inline constexpr const char *extensionAlive = "finderMenuExtensionAlive";

// Payload texts longer than this are refused before they are decoded.
inline constexpr qsizetype maximumPayloadLength = 64 * 1024;

// Standard base64 (with padding, no line breaks) of the bytes.
QString encodePayload(const QByteArray &json);
// The bytes of a strict standard base64 text: only the alphabet, padded to
// a multiple of four, "=" only at the end; nothing otherwise or when longer
// than `maximumPayloadLength`.
std::optional<QByteArray> decodePayloadBytes(const QString &payload);
// The request in a payload; nothing when the base64 or the JSON fails.
std::optional<FinderMenuActionRequest> decodePayload(const QString &payload);

// The request carried by a "tarrowin" URL (scheme and host in any case):
// host "finder-action" with a base64 JSON "payload" item, or the older host
// "finder-new-file" with "dir" and "template" items (a new-file request with
// a fresh identifier). Nothing for any other URL. A "payload" item that does
// not decode gives nothing, whatever else the URL holds.
std::optional<FinderMenuActionRequest> parseActionURL(const QUrl &url);

// The action URL of a request: "tarrowin://finder-action?payload=<base64>",
// the payload percent-encoded as a query component ("+" stays a plus).
QUrl actionURL(const FinderMenuActionRequest &request);

// The older form: the clean folder path and the descriptor.
std::optional<std::pair<QString, FinderFileTypeDescriptor>> parseNewFileActionURL(const QUrl &url);

} // namespace FinderMenuIPC
