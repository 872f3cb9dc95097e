// The settings store: first run, round trip through the INI file, rounding of
// the stored speed of sound, wrongly typed values and a store that cannot be
// written; the music folder lookup.
#include "core/settings_store.h"
#include "core/dialogs.h"
#include "support/test_dialogs.h"
#include "core/engine.h"
#include "temp_home.h"
#include "support/test_engine.h"

#include <QByteArray>
#include <QDir>
#include <QFileInfo>
#include <QSettings>
#include <QtEndian>

#include <gtest/gtest.h>

#include <cmath>

using namespace tonalyx;

namespace {

QSettings Store() {
    return QSettings(QSettings::IniFormat, QSettings::UserScope, "Quenwick", "Tonalyx");
}

QByteArray DoubleBytes(double value) {
    QByteArray bytes(8, '\0');
    qToLittleEndian<double>(value, bytes.data());
    return bytes;
}

class SettingsStoreTest : public ::testing::Test {
  protected:
    void SetUp() override {
        tonalyx::ClearEngine(TestEngine());
        ClearStoredSettings();
        TestEngine().SetDialogs(&dialogs_);
    }
    void TearDown() override {
        TestEngine().SetDialogs(nullptr);
        ClearStoredSettings();
    }
    TestDialogs dialogs_;
};

TEST_F(SettingsStoreTest, FirstRunGivesDefaultsAndKeepsFolderEmpty) {
    TestEngine().display.colorScheme = 7;
    TestEngine().measurements.soundSpeed = 1.0f;
    EXPECT_TRUE(LoadSettings(TestEngine()));
    EXPECT_EQ(TestEngine().display.colorScheme, 1);
    EXPECT_FLOAT_EQ(TestEngine().measurements.soundSpeed, 340.0f);
    EXPECT_TRUE(TestEngine().folders.outputFolder.isEmpty());
    EXPECT_TRUE(dialogs_.messages.isEmpty());
}

TEST_F(SettingsStoreTest, RoundTripThroughTheIniFile) {
    TestEngine().folders.outputFolder = "/srv/audio, takes/öffentlich";
    TestEngine().display.colorScheme = 2;
    TestEngine().measurements.soundSpeed = 331.0f;
    ASSERT_TRUE(SaveSettings(TestEngine()));

    const QString file = TempHome() + "/.config/Quenwick/Tonalyx.ini";
    EXPECT_TRUE(QFileInfo::exists(file)) << file.toStdString();
    // The speed of sound is kept as 8 raw bytes of a little-endian double.
    const QVariant raw = Store().value("Sound Speed");
    ASSERT_EQ(raw.typeId(), QMetaType::QByteArray);
    EXPECT_EQ(raw.toByteArray(), DoubleBytes(331.0));

    tonalyx::ClearEngine(TestEngine());
    ASSERT_TRUE(LoadSettings(TestEngine()));
    EXPECT_EQ(TestEngine().folders.outputFolder, QString("/srv/audio, takes/öffentlich"));
    EXPECT_EQ(TestEngine().display.colorScheme, 2);
    EXPECT_FLOAT_EQ(TestEngine().measurements.soundSpeed, 331.0f);
    EXPECT_TRUE(dialogs_.messages.isEmpty());
}

TEST_F(SettingsStoreTest, ColorIsStoredUncheckedAsAnyInteger) {
    Store().setValue("Color", "-3");
    ASSERT_TRUE(LoadSettings(TestEngine()));
    EXPECT_EQ(TestEngine().display.colorScheme, -3);
}

struct SpeedCase {
    double stored;
    float read;
};

class SoundSpeedRounding : public SettingsStoreTest,
                           public ::testing::WithParamInterface<SpeedCase> {};

TEST_P(SoundSpeedRounding, ReadsTheNearestWholeNumberHalvesToEven) {
    Store().setValue("Sound Speed", DoubleBytes(GetParam().stored));
    ASSERT_TRUE(LoadSettings(TestEngine()));
    EXPECT_EQ(TestEngine().measurements.soundSpeed, GetParam().read);
}

INSTANTIATE_TEST_SUITE_P(Cases, SoundSpeedRounding,
                         ::testing::Values(SpeedCase{343.6, 344.0f}, SpeedCase{343.5, 344.0f},
                                           SpeedCase{342.5, 342.0f}, SpeedCase{340.0, 340.0f},
                                           SpeedCase{1.5, 2.0f}, SpeedCase{2.5, 2.0f}));

struct WrongTypeCase {
    const char* name;
    QVariant value;
    const char* message;
    bool folderRead;  // "Output Folder" comes first and was read
    int32_t color;
};

class WrongType : public SettingsStoreTest, public ::testing::WithParamInterface<WrongTypeCase> {};

TEST_P(WrongType, StopsReadingWithTheMessageAndKeepsWhatWasRead) {
    auto store = Store();
    store.setValue("Output Folder", "/music");
    store.setValue("Color", 2);
    store.setValue("Sound Speed", DoubleBytes(350.0));
    store.setValue(GetParam().name, GetParam().value);
    store.sync();

    EXPECT_FALSE(LoadSettings(TestEngine()));
    ASSERT_EQ(dialogs_.messages.size(), 1);
    EXPECT_EQ(dialogs_.messages[0], QString(GetParam().message) + "\rIt keeps its default value.");
    EXPECT_EQ(TestEngine().folders.outputFolder,
              GetParam().folderRead ? QString("/music") : QString());
    EXPECT_EQ(TestEngine().display.colorScheme, GetParam().color);
    EXPECT_FLOAT_EQ(TestEngine().measurements.soundSpeed, 340.0f);
}

// Each message says what is wrong with the value; a value of the right type
// that is no speed of sound is an invalid value, not a wrong type.
INSTANTIATE_TEST_SUITE_P(
    Cases, WrongType,
    ::testing::Values(
        WrongTypeCase{"Color", QVariant(QString("dark")),
                      "Invalid data type for 'Color': 'dark' is not a whole number.", true, 1},
        WrongTypeCase{"Color", QVariant(QString("4294967296")),
                      "Invalid data type for 'Color': 4294967296 does not fit in 32 bits.", true,
                      1},
        WrongTypeCase{"Sound Speed", QVariant(QString("343")),
                      "Invalid data type for 'Sound Speed': it is not stored as an 8-byte number.",
                      true, 2},
        WrongTypeCase{"Sound Speed", QVariant(QByteArray("1234")),
                      "Invalid data type for 'Sound Speed': it holds 4 bytes, not the 8 of a "
                      "number.",
                      true, 2},
        WrongTypeCase{"Output Folder", QVariant(QByteArray("/music")),
                      "Invalid data type for 'Output Folder': it is not stored as text.", false, 1},
        WrongTypeCase{"Sound Speed", DoubleBytes(std::nan("")),
                      "Invalid value for 'Sound Speed': it is not a number (NaN).", true, 2},
        WrongTypeCase{"Sound Speed", DoubleBytes(HUGE_VAL),
                      "Invalid value for 'Sound Speed': it is infinite.", true, 2},
        WrongTypeCase{"Sound Speed", DoubleBytes(-HUGE_VAL),
                      "Invalid value for 'Sound Speed': it is infinite.", true, 2},
        WrongTypeCase{"Sound Speed", DoubleBytes(1e300),
                      "Invalid value for 'Sound Speed': 1e+300 m/s is too large to be kept.", true,
                      2},
        WrongTypeCase{"Sound Speed", DoubleBytes(-340.0),
                      "Invalid value for 'Sound Speed': -340 m/s is not a speed above 0 m/s.", true,
                      2},
        WrongTypeCase{"Sound Speed", DoubleBytes(0.0),
                      "Invalid value for 'Sound Speed': 0 m/s is not a speed above 0 m/s.", true,
                      2},
        WrongTypeCase{"Sound Speed", DoubleBytes(-0.4),
                      "Invalid value for 'Sound Speed': -0.4 m/s, rounded to 0 m/s, is not a "
                      "speed above 0 m/s.",
                      true, 2},
        WrongTypeCase{"Sound Speed", DoubleBytes(0.5),
                      "Invalid value for 'Sound Speed': 0.5 m/s, rounded to 0 m/s, is not a speed "
                      "above 0 m/s.",
                      true, 2}));

TEST_F(SettingsStoreTest, UnwritableStoreReportsTheFirstValue) {
    // A directory where the settings file should be cannot be written to,
    // whoever runs the test.
    const QString file = TempHome() + "/.config/Quenwick/Tonalyx.ini";
    QFile::remove(file);
    ASSERT_TRUE(QDir().mkpath(file));
    TestEngine().folders.outputFolder = "/music";
    const bool written = SaveSettings(TestEngine());
    QDir(file).removeRecursively();

    EXPECT_FALSE(written);
    ASSERT_EQ(dialogs_.messages.size(), 1);
    EXPECT_EQ(dialogs_.messages[0],
              "Failed to set data for 'Output Folder': the settings file " + file + " is a folder");
}

TEST_F(SettingsStoreTest, MusicFolderIsCreatedWhenMissing) {
    const QString music = TempHome() + "/Music";
    QDir(music).removeRecursively();
    const QString path = SpecialFolderPath(QStandardPaths::MusicLocation);
    EXPECT_EQ(QDir(path).absolutePath(), QDir(music).absolutePath());
    EXPECT_TRUE(QFileInfo(path).isDir());
}

}  // namespace
