#include "core/settings_store.h"

#include "core/engine.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QLocale>
#include <QSettings>
#include <QtEndian>

#include <cmath>
#include <limits>
#include <optional>

namespace tonalyx {

namespace {

constexpr int32_t kDefaultColorScheme = 1;
constexpr float kDefaultSoundSpeedMetresPerSecond = 340.0f;
constexpr int kDoubleBytes = 8;

// The stored value of one name as each of the three types, or what is wrong
// with it. An INI file keeps every value as text, while values written in
// this run may still be held with their own type.
template <typename T>
struct Read {
    std::optional<T> value;
    QString problem;        // what is wrong, when there is no value
    bool wrongType = true;  // the value is of another type (else: out of range)
};

QString NumberText(double value) { return QLocale::c().toString(value, 'g', 10); }

Read<QString> AsText(const QVariant& value) {
    if (value.typeId() != QMetaType::QString)
        return {std::nullopt, QStringLiteral("it is not stored as text")};
    return {value.toString(), {}};
}

Read<int32_t> AsInteger(const QVariant& value) {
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
            if (!ok)
                return {std::nullopt,
                        QStringLiteral("'%1' is not a whole number").arg(value.toString())};
            break;
        default:
            return {std::nullopt, QStringLiteral("it is not stored as a whole number")};
    }
    if (!ok || number < std::numeric_limits<int32_t>::min() ||
        number > std::numeric_limits<int32_t>::max())
        return {std::nullopt,
                QStringLiteral("%1 does not fit in 32 bits").arg(value.toString().trimmed())};
    return {static_cast<int32_t>(number), {}};
}

// The speed of sound: 8 bytes holding a double, rounded to a whole number
// (halves to even) and kept as a float, which must be above 0.
Read<float> AsSoundSpeed(const QVariant& value) {
    if (value.typeId() != QMetaType::QByteArray)
        return {std::nullopt, QStringLiteral("it is not stored as an 8-byte number")};
    const QByteArray bytes = value.toByteArray();
    if (bytes.size() != kDoubleBytes)
        return {std::nullopt,
                QStringLiteral("it holds %1 bytes, not the 8 of a number").arg(bytes.size())};
    const double speed = qFromLittleEndian<double>(bytes.constData());
    const double whole = std::nearbyint(speed);
    QString problem;
    if (std::isnan(speed))
        problem = QStringLiteral("it is not a number (NaN)");
    else if (std::isinf(speed))
        problem = QStringLiteral("it is infinite");
    else if (whole > std::numeric_limits<float>::max())
        problem = QStringLiteral("%1 m/s is too large to be kept").arg(NumberText(speed));
    else if (!(whole > 0.0) && whole == speed)
        problem = QStringLiteral("%1 m/s is not a speed above 0 m/s").arg(NumberText(speed));
    else if (!(whole > 0.0))
        problem = QStringLiteral("%1 m/s, rounded to %2 m/s, is not a speed above 0 m/s")
                      .arg(NumberText(speed), NumberText(whole + 0.0));
    if (!problem.isEmpty()) return {std::nullopt, problem, false};
    return {static_cast<float>(whole), {}};
}

// Shows what is wrong with the value `name` and what the program uses
// instead; reading stops there.
template <typename T>
void ReportInvalid(Engine& engine, const char* name, const Read<T>& read) {
    const QString start = read.wrongType ? QStringLiteral("Invalid data type for '%1'")
                                         : QStringLiteral("Invalid value for '%1'");
    engine.Dialogs().ShowMessage(start.arg(QString::fromLatin1(name)) + QStringLiteral(": ") +
                                 read.problem + QStringLiteral(".\rIt keeps its default value."));
}

// Why the store cannot be written, in words.
QString UnwritableReason(const QSettings& store) {
    const QFileInfo file(store.fileName());
    if (file.isDir())
        return QStringLiteral("the settings file %1 is a folder").arg(store.fileName());
    return QStringLiteral("the settings file %1 cannot be written").arg(store.fileName());
}

void ReportUnwritable(Engine& engine, const QSettings& store) {
    engine.Dialogs().ShowMessage(
        QStringLiteral("Failed to set data for '%1': %2")
            .arg(QString::fromLatin1(kSettingOutputFolder), UnwritableReason(store)));
}

}  // namespace

QSettings SettingsStore() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, "Quenwick", "Tonalyx");
}

bool LoadSettings(Engine& engine) {
    engine.display.colorScheme = kDefaultColorScheme;
    engine.measurements.soundSpeed = kDefaultSoundSpeedMetresPerSecond;

    QSettings store = SettingsStore();
    if (store.contains(kSettingOutputFolder)) {
        const auto folder = AsText(store.value(kSettingOutputFolder));
        if (!folder.value) {
            ReportInvalid(engine, kSettingOutputFolder, folder);
            return false;
        }
        engine.folders.outputFolder = *folder.value;
    }
    if (store.contains(kSettingColor)) {
        const auto color = AsInteger(store.value(kSettingColor));
        if (!color.value) {
            ReportInvalid(engine, kSettingColor, color);
            return false;
        }
        engine.display.colorScheme = *color.value;
    }
    if (store.contains(kSettingSoundSpeed)) {
        const auto speed = AsSoundSpeed(store.value(kSettingSoundSpeed));
        if (!speed.value) {
            ReportInvalid(engine, kSettingSoundSpeed, speed);
            return false;
        }
        engine.measurements.soundSpeed = *speed.value;
    }
    return true;
}

bool SaveSettings(Engine& engine) {
    QSettings store = SettingsStore();
    if (!store.isWritable()) {
        ReportUnwritable(engine, store);
        return false;
    }
    QByteArray speed(kDoubleBytes, '\0');
    qToLittleEndian<double>(static_cast<double>(engine.measurements.soundSpeed), speed.data());

    store.setValue(kSettingOutputFolder, engine.folders.outputFolder);
    store.setValue(kSettingColor, engine.display.colorScheme);
    store.setValue(kSettingSoundSpeed, speed);
    store.sync();
    if (store.status() != QSettings::NoError) {
        ReportUnwritable(engine, store);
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

}  // namespace tonalyx
