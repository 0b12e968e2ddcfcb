/*
 * Reads string settings through GIO functions looked up at run time. The constructor opens the
 * library and fills a table of function pointers, which is kept only when complete; without it
 * each read answers none. Both public reads go through one function that finds the schema, checks
 * the key, fetches the value and releases what it took.
 */
#include "platform/linux/GSettingsReader.h"

#include <dlfcn.h>

// The headers give the functions' types only: nothing of GIO is linked.
#pragma push_macro("signals")
#undef signals
#include <gio/gio.h>
#pragma pop_macro("signals")

// Each pointer takes its type from the GIO header, so a call through the table is checked by the
// compiler like a direct one. The type is completed only here, which keeps GIO out of the class's
// header.
struct GSettingsReader::Functions {
    decltype(&g_settings_schema_source_get_default) sourceGetDefault = nullptr;
    decltype(&g_settings_schema_source_lookup) sourceLookup = nullptr;
    decltype(&g_settings_schema_has_key) schemaHasKey = nullptr;
    decltype(&g_settings_schema_unref) schemaUnref = nullptr;
    decltype(&g_settings_new_full) settingsNewFull = nullptr;
    decltype(&g_settings_get_value) getValue = nullptr;
    decltype(&g_settings_get_user_value) getUserValue = nullptr;
    decltype(&g_variant_is_of_type) variantIsOfType = nullptr;
    decltype(&g_variant_get_string) variantGetString = nullptr;
    decltype(&g_variant_unref) variantUnref = nullptr;
    decltype(&g_object_unref) objectUnref = nullptr;
};

namespace {

// Sets `function` to the symbol `name` of `library` (GIO's own or one of
// the libraries it needs, GLib and GObject); false when it is missing.
template<typename Function>
bool resolveGioFunction(void *library, const char *name, Function &function)
{
    // dlsym on a library's handle also searches the libraries it depends on, which is how the
    // g_variant and g_object symbols are found.
    function = reinterpret_cast<Function>(dlsym(library, name));
    return function != nullptr;
}

} // namespace

const GSettingsReader &GSettingsReader::shared()
{
    // A function's static is initialised once even when several threads arrive together; the
    // others wait until the library is loaded.
    static const GSettingsReader reader("libgio-2.0.so.0");
    return reader;
}

GSettingsReader::GSettingsReader(const char *library)
{
    // Never closed: GIO keeps types, threads and modules of its own.
    void *handle = dlopen(library, RTLD_NOW | RTLD_LOCAL);
    if (!handle)
        return;
    auto gio = std::make_unique<Functions>();
    // The chain stops at the first missing symbol, and the partly filled table is then dropped, so
    // a reader never holds a null pointer in it.
    const bool complete = resolveGioFunction(handle, "g_settings_schema_source_get_default", gio->sourceGetDefault)
                          && resolveGioFunction(handle, "g_settings_schema_source_lookup", gio->sourceLookup)
                          && resolveGioFunction(handle, "g_settings_schema_has_key", gio->schemaHasKey)
                          && resolveGioFunction(handle, "g_settings_schema_unref", gio->schemaUnref)
                          && resolveGioFunction(handle, "g_settings_new_full", gio->settingsNewFull)
                          && resolveGioFunction(handle, "g_settings_get_value", gio->getValue)
                          && resolveGioFunction(handle, "g_settings_get_user_value", gio->getUserValue)
                          && resolveGioFunction(handle, "g_variant_is_of_type", gio->variantIsOfType)
                          && resolveGioFunction(handle, "g_variant_get_string", gio->variantGetString)
                          && resolveGioFunction(handle, "g_variant_unref", gio->variantUnref)
                          && resolveGioFunction(handle, "g_object_unref", gio->objectUnref);
    if (complete)
        m_gio = std::move(gio);
}

// Defined here because unique_ptr needs the complete Functions type to delete it.
GSettingsReader::~GSettingsReader() = default;

std::optional<QString> GSettingsReader::string(const char *schema, const char *key) const
{
    return read(schema, key, false);
}

std::optional<QString> GSettingsReader::userString(const char *schema, const char *key) const
{
    return read(schema, key, true);
}

std::optional<QString> GSettingsReader::read(const char *schemaId, const char *key, bool userOnly) const
{
    if (!m_gio)
        return std::nullopt;
    const Functions &gio = *m_gio;
    GSettingsSchemaSource *source = gio.sourceGetDefault();
    if (!source)
        return std::nullopt;
    // TRUE also searches the parent sources, so schemas in the system's folders are found behind a
    // user's own. The result is a reference that has to be released.
    GSettingsSchema *schema = gio.sourceLookup(source, schemaId, TRUE);
    if (!schema)
        return std::nullopt;
    std::optional<QString> result;
    if (gio.schemaHasKey(schema, key)) {
        GSettings *settings = gio.settingsNewFull(schema, nullptr, nullptr);
        // The user's value is null when the key was never set, and the result then stays empty;
        // the other call falls back to the default.
        if (GVariant *value = userOnly ? gio.getUserValue(settings, key) : gio.getValue(settings, key)) {
            // g_variant_get_string may be used only on string types, so a number or boolean key
            // ends as no value. The text is copied before the variant that owns it is released.
            if (gio.variantIsOfType(value, G_VARIANT_TYPE_STRING))
                result = QString::fromUtf8(gio.variantGetString(value, nullptr));
            gio.variantUnref(value);
        }
        gio.objectUnref(settings);
    }
    gio.schemaUnref(schema);
    return result;
}
