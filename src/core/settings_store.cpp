#include "core/settings_store.h"

#include "core/dialogs.h"
#include "core/state.h"

#include <QByteArray>
#include <QDir>
#include <QSettings>
#include <QtEndian>

#include <cmath>
#include <limits>
#include <optional>

namespace {

constexpr int32_t kDefaultColorScheme = 1;
constexpr float kDefaultSoundSpeedMetresPerSecond = 340.0f;
constexpr int kDoubleBytes = 8;

// The stored value of one name as each of the three types, or nothing when
// the value does not hold that type. An INI file keeps every value as text,
// while values written in this run may still be held with their own type.
std::optional<QString> AsText(const QVariant& value) {
    if (value.typeId() != QMetaType::QString) return std::nullopt;
    return value.toString();
}

std::optional<int32_t> AsInteger(const QVariant& value) {
    bool ok = false;
    qlonglong number = 0;
    switch (value.typeId()) {
        case QMetaType::Int:
        case QMetaType::UInt:
        case QMetaType::LongLong:
        case QMetaType::ULongLong:
            number = value.toLongLong(&ok);
            break;
        case QMetaType::QString:
            number = value.toString().trimmed().toLongLong(&ok, 10);
            break;
        default:
            return std::nullopt;
    }
    if (!ok || number < std::numeric_limits<int32_t>::min() ||
        number > std::numeric_limits<int32_t>::max())
        return std::nullopt;
    return static_cast<int32_t>(number);
}

std::optional<double> AsDouble(const QVariant& value) {
    if (value.typeId() != QMetaType::QByteArray) return std::nullopt;
    const QByteArray bytes = value.toByteArray();
    if (bytes.size() != kDoubleBytes) return std::nullopt;
    return qFromLittleEndian<double>(bytes.constData());
}

void ReportInvalidType(const char* name) {
    Dialogs().ShowMessage(QString("Invalid data type for '%1'").arg(QString::fromLatin1(name)));
}

}  // namespace

QSettings SettingsStore() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, "Quenwick", "Tonalyx");
}

bool RegistryRead() {
    ColorScheme = kDefaultColorScheme;
    SoundSpeed = kDefaultSoundSpeedMetresPerSecond;

    QSettings store = SettingsStore();
    if (store.contains(kSettingOutputFolder)) {
        const auto folder = AsText(store.value(kSettingOutputFolder));
        if (!folder) {
            ReportInvalidType(kSettingOutputFolder);
            return false;
        }
        OutputFolder = *folder;
    }
    if (store.contains(kSettingColor)) {
        const auto color = AsInteger(store.value(kSettingColor));
        if (!color) {
            ReportInvalidType(kSettingColor);
            return false;
        }
        ColorScheme = *color;
    }
    if (store.contains(kSettingSoundSpeed)) {
        const auto speed = AsDouble(store.value(kSettingSoundSpeed));
        // A speed that is no finite number above 0 once rounded and stored
        // as a float is taken as a value of the wrong type.
        const double whole = speed ? std::nearbyint(*speed) : 0.0;
        const bool fits = std::isfinite(whole) && whole <= std::numeric_limits<float>::max();
        const float rounded = fits ? static_cast<float>(whole) : 0.0f;
        if (!speed || !(rounded > 0.0f)) {
            ReportInvalidType(kSettingSoundSpeed);
            return false;
        }
        SoundSpeed = rounded;
    }
    return true;
}

bool RegistryWrite() {
    QSettings store = SettingsStore();
    if (!store.isWritable()) {
        Dialogs().ShowMessage(
            QString("Failed to set data for '%1'").arg(QString::fromLatin1(kSettingOutputFolder)));
        return false;
    }
    QByteArray speed(kDoubleBytes, '\0');
    qToLittleEndian<double>(static_cast<double>(SoundSpeed), speed.data());

    store.setValue(kSettingOutputFolder, OutputFolder);
    store.setValue(kSettingColor, ColorScheme);
    store.setValue(kSettingSoundSpeed, speed);
    store.sync();
    if (store.status() != QSettings::NoError) {
        Dialogs().ShowMessage(
            QString("Failed to set data for '%1'").arg(QString::fromLatin1(kSettingOutputFolder)));
        return false;
    }
    return true;
}

QString SpecialFolderPath(QStandardPaths::StandardLocation location) {
    const QString path = QStandardPaths::writableLocation(location);
    if (path.isEmpty()) return QString();
    if (!QDir().mkpath(path)) return QString();
    return QDir::toNativeSeparators(path);
}
