/*
 * Gives each icon preset its stored name, symbol, tint and title, and reads and writes the user's
 * choice per shortcut in the user defaults. One constant table answers the lookups: a preset's
 * enum value is its index, while stored text is searched for row by row. A shortcut without a
 * choice gets a preset computed from its identifier. Saving first looks at what is stored: a value
 * that loading would refuse as a whole is copied aside before it is overwritten, and without that
 * copy nothing is written or announced.
 */
#include "shortcuts/ShortcutIconPreset.h"

#include "core/diagnostics/AppDiagnosticStore.h"
#include "foundation/SafeDataFile.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include "foundation/AppIdentity.h"
#include "foundation/UserDefaults.h"
#include "shortcuts/ShortcutItem.h"

namespace ShortcutIconPresets {
namespace {
struct Row {
    ShortcutIconPreset preset;
    const char *raw;
    const char *symbol;
    double r, g, b;
    const char *title;
};
// The rows follow the enum's declaration order, because `row()` indexes by the enum's value. `raw`
// is what the defaults hold: renaming one makes saved choices of that preset read as unknown.
const Row rows[] = {
    {ShortcutIconPreset::bolt, "bolt", "bolt.fill", 0.10, 0.72, 0.82, "闪电"},
    {ShortcutIconPreset::sparkle, "sparkle", "sparkles", 0.35, 0.34, 0.84, "星辉"},
    {ShortcutIconPreset::command, "command", "command", 0.04, 0.52, 1.00, "指令"},
    {ShortcutIconPreset::wand, "wand", "wand.and.stars", 0.64, 0.32, 0.88, "魔棒"},
    {ShortcutIconPreset::layers, "layers", "square.stack.3d.up.fill", 0.96, 0.50, 0.16, "流程"},
    {ShortcutIconPreset::sliders, "sliders", "slider.horizontal.3", 0.18, 0.68, 0.44, "调节"},
    {ShortcutIconPreset::send, "send", "paperplane.fill", 0.16, 0.62, 0.96, "触发"},
    {ShortcutIconPreset::play, "play", "play.fill", 0.95, 0.24, 0.42, "执行"},
};
const Row &row(ShortcutIconPreset preset) { return rows[static_cast<int>(preset)]; }
} // namespace

QList<ShortcutIconPreset> allCases()
{
    QList<ShortcutIconPreset> all;
    for (const Row &r : rows)
        all.append(r.preset);
    return all;
}

QString rawValue(ShortcutIconPreset preset) { return QString::fromLatin1(row(preset).raw); }

std::optional<ShortcutIconPreset> fromRawValue(const QString &raw)
{
    for (const Row &r : rows)
        if (raw == QLatin1String(r.raw))
            return r.preset;
    return std::nullopt;
}

QString symbolName(ShortcutIconPreset preset) { return QString::fromLatin1(row(preset).symbol); }

QColor color(ShortcutIconPreset preset)
{
    const Row &r = row(preset);
    return QColor::fromRgbF(float(r.r), float(r.g), float(r.b));
}

QString title(ShortcutIconPreset preset) { return QString::fromUtf8(row(preset).title); }

ShortcutIconPreset defaultPreset(const QUuid &id)
{
    const QByteArray bytes = id.toRfc4122();
    // Unsigned, so overflow wraps and the result is defined. The cast to `quint8` below keeps
    // bytes from 0x80 up from counting as negative. If the last two bytes are 1 and 2 and the
    // others 0, h = 1 * 31 + 2 = 33 and 33 % 8 = 1: sparkle.
    quint64 h = 0;
    for (char c : bytes)
        h = h * 31 + static_cast<quint8>(c);
    return rows[h % 8].preset;
}

QHash<QUuid, ShortcutIconPreset> loadSavedPresets(UserDefaults &defaults)
{
    QHash<QUuid, ShortcutIconPreset> presets;
    const auto dictionary = defaults.dictionaryValue(QString::fromLatin1(storageKey));
    if (!dictionary)
        return presets;
    // A pass of its own before anything is inserted: one value that is not text voids the whole
    // load, whereas text naming no preset costs just its own entry below.
    for (auto it = dictionary->cbegin(); it != dictionary->cend(); ++it)
        if (it.value().typeId() != QMetaType::QString)
            return {};
    for (auto it = dictionary->cbegin(); it != dictionary->cend(); ++it) {
        const auto id = ShortcutText::parseCanonicalUuid(it.key());
        const auto preset = fromRawValue(it.value().toString());
        // Keys are read in either case, so two that differ in case alone meet in one identifier
        // and the one visited later wins.
        if (id && preset)
            presets.insert(*id, *preset);
    }
    return presets;
}

void save(UserDefaults &defaults, const QHash<QUuid, ShortcutIconPreset> &presets, ShortcutIconPresetCenter &changes)
{
    const QString key = QString::fromLatin1(storageKey);
    const QVariant previous = defaults.object(key);
    if (previous.isValid()) {
        bool unreadable = previous.typeId() != QMetaType::QVariantMap;
        if (!unreadable) {
            const QVariantMap map = previous.toMap();
            for (auto it = map.cbegin(); it != map.cend(); ++it)
                if (it.value().typeId() != QMetaType::QString)
                    unreadable = true;
        }
        if (unreadable) {
            // A JSON document holds an object or an array at its top, so a bare value such as a
            // number is wrapped under its key to be written at all.
            QVariantMap wrapper{{key, previous}};
            if (ShortcutsDamagedCopy::keepAside(QStringLiteral("shortcut-icon-presets"),
                                                QJsonDocument::fromVariant(wrapper).toJson())
                    .isEmpty()) {
                // Without a copy the unreadable value stays as it is.
                AppDiagnosticStore::shared().record(QStringLiteral("快捷指令"), ShortcutsDamagedCopy::notSavedSummary(),
                                                    ShortcutsDamagedCopy::notSavedDetail(),
                                                    Scheduler::instance().wallClock());
                return;
            }
        }
    }
    // Built from `presets` alone: a stored entry that is not in it is gone after this, including
    // one that loading skipped.
    QVariantMap map;
    for (auto it = presets.cbegin(); it != presets.cend(); ++it)
        map.insert(ShortcutText::canonical(it.key()), rawValue(it.value()));
    defaults.setDictionary(key, map);
    // Posted after the write, so a listener that reloads at once finds the new choices.
    changes.post();
}
} // namespace ShortcutIconPresets

namespace ShortcutsDamagedCopy {
QString keepAside(const QString &name, const QByteArray &bytes)
{
    return SafeDataFile::keepCopyAside(AppIdentity::dataDirectory(), name, bytes);
}

QString notSavedSummary()
{
    return QStringLiteral("快捷指令设置未保存");
}

QString notSavedDetail()
{
    return QStringLiteral("已存的设置无法读取，也未能另存一份副本；为免丢失，原设置保持不变。");
}
} // namespace ShortcutsDamagedCopy
