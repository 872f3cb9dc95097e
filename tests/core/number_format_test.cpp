#include "core/number_format.h"
#include "core/engine.h"
#include "support/test_engine.h"

#include <QRegularExpression>

#include <gtest/gtest.h>

#include <clocale>

using namespace tonalyx;

namespace {

struct FixedCase {
    double value;
    int decimals;
    const char* text;
};

class FixedTextTest : public testing::TestWithParam<FixedCase> {
  protected:
    void SetUp() override { SetDecimalSeparator(TestEngine(), QLatin1Char('.')); }
};

TEST_P(FixedTextTest, WritesExactDecimals) {
    const FixedCase& c = GetParam();
    EXPECT_EQ(FixedText(c.value, c.decimals, TestEngine().folders.decimalSeparator).toStdString(),
              c.text);
}

INSTANTIATE_TEST_SUITE_P(
    Readouts, FixedTextTest,
    testing::Values(FixedCase{-120.0, 1, "-120.0"}, FixedCase{10.0, 0, "10"},
                    FixedCase{50.0, 2, "50.00"},
                    FixedCase{1 * 0.0226757, 3, "0.023"},     // one-sample pulse width
                    FixedCase{20 * 0.0226757, 3, "0.454"},    // twenty samples
                    FixedCase{2205 * 0.0226757, 2, "50.00"},  // the longest shift
                    FixedCase{-0.04, 1, "0.0"},               // no sign on a zero
                    FixedCase{19993.6, 1, "19993.6"}, FixedCase{32767.0, 0, "32767"},
                    FixedCase{0.5, 0, "1"},  // halves away from zero
                    FixedCase{2.5, 0, "3"}, FixedCase{-2.5, 0, "-3"},
                    FixedCase{0.125, 2, "0.13"},  // an exact binary half
                    FixedCase{9.96, 1, "10.0"},   // carry into a new digit
                    FixedCase{-0.96, 0, "-1"},
                    FixedCase{123456.7, 1, "123457.0"},  // six significant digits
                    FixedCase{0.0001234567, 8, "0.00012346"}));

// Qt sets the C library's locale from the environment at start; the text
// must not change with it.
class FixedTextUnderLocaleTest : public testing::TestWithParam<const char*> {
  protected:
    void SetUp() override {
        SetDecimalSeparator(TestEngine(), QLatin1Char('.'));
        ASSERT_NE(std::setlocale(LC_ALL, GetParam()), nullptr)
            << GetParam() << " is not installed (scripts/setup-packages generates it)";
    }
    void TearDown() override { std::setlocale(LC_ALL, "C"); }
};

TEST_P(FixedTextUnderLocaleTest, WritesTheSameTextAsUnderC) {
    for (const FixedCase& c :
         {FixedCase{-120.0, 1, "-120.0"}, FixedCase{19993.6, 1, "19993.6"}, FixedCase{0.5, 0, "1"},
          FixedCase{-2.5, 0, "-3"}, FixedCase{9.96, 1, "10.0"}, FixedCase{123456.7, 1, "123457.0"},
          FixedCase{0.0001234567, 8, "0.00012346"}, FixedCase{-0.04, 1, "0.0"},
          FixedCase{12345678.0, 1, "1.23457E+07"}})
        EXPECT_EQ(
            FixedText(c.value, c.decimals, TestEngine().folders.decimalSeparator).toStdString(),
            c.text)
            << c.value;
    SetDecimalSeparator(TestEngine(), QLatin1Char(','));
    EXPECT_EQ(FixedText(-35.25, 2, TestEngine().folders.decimalSeparator),
              QStringLiteral("-35,25"));
    EXPECT_EQ(FixedText(1234.5, 0, TestEngine().folders.decimalSeparator), QStringLiteral("1235"));
    SetDecimalSeparator(TestEngine(), QLatin1Char('.'));
}

INSTANTIATE_TEST_SUITE_P(Locales, FixedTextUnderLocaleTest,
                         testing::Values("en_US.UTF-8", "de_DE.UTF-8", "fr_FR.UTF-8"));

TEST(FixedText, LargeValuesUseExponentForm) {
    SetDecimalSeparator(TestEngine(), QLatin1Char('.'));
    const QString text = FixedText(12345678.0, 1, TestEngine().folders.decimalSeparator);
    EXPECT_TRUE(text.contains(QLatin1Char('E'))) << text.toStdString();
}

TEST(FixedText, UsesTheLocaleSeparatorAndSetsTheListSeparator) {
    SetDecimalSeparator(TestEngine(), QLatin1Char(','));
    EXPECT_EQ(FixedText(-6.02, 2, TestEngine().folders.decimalSeparator), QStringLiteral("-6,02"));
    EXPECT_EQ(TestEngine().folders.listSeparator, QLatin1Char(';'));
    SetDecimalSeparator(TestEngine(), QLatin1Char('.'));
    EXPECT_EQ(FixedText(-6.02, 2, TestEngine().folders.decimalSeparator), QStringLiteral("-6.02"));
    EXPECT_EQ(TestEngine().folders.listSeparator, QLatin1Char(','));
}

TEST(TimeStampText, HasTheDashedLayout) {
    const QString text = TimeStampText();
    const QRegularExpression layout(
        QStringLiteral("^\\d{4}-\\d{2}-\\d{2}-T-\\d{2}-\\d{2}-\\d{2}$"));
    EXPECT_TRUE(layout.match(text).hasMatch()) << text.toStdString();
}

}  // namespace
