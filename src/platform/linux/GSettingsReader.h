#pragma once

#include <QString>

#include <memory>
#include <optional>

// Reads GSettings string keys through GIO, loaded (dlopen) on the first
// read rather than linked: most starts read no setting before their first
// frame, and GIO brings six more libraries with it (GObject, GModule, ffi,
// mount, blkid, SELinux). The library stays loaded once opened.
//
// A read answers none when GIO or one of its functions is missing, the
// schema is not installed or has no such key (looked up first: GIO aborts
// the process on an unknown schema or key), or the key is not a string.
//
// Thread-safe: the shared reader is made once, on whichever thread reads
// first; reads may run on any thread.
class GSettingsReader {
public:
    // The process-wide reader of libgio-2.0.so.0.
    static const GSettingsReader &shared();

    // Loads `library` now (a file name as dlopen takes it).
    explicit GSettingsReader(const char *library);
    ~GSettingsReader();
    GSettingsReader(const GSettingsReader &) = delete;
    GSettingsReader &operator=(const GSettingsReader &) = delete;

    // Whether the library and every function needed were found.
    bool isAvailable() const { return m_gio != nullptr; }

    // The key's value: the user's, else the schema's default.
    std::optional<QString> string(const char *schema, const char *key) const;
    // The key's value only when the user set it (not the default).
    std::optional<QString> userString(const char *schema, const char *key) const;

private:
    struct Functions;
    std::optional<QString> read(const char *schema, const char *key, bool userOnly) const;

    std::unique_ptr<const Functions> m_gio;
};
