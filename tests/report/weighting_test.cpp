// The noise weightings against their standards' tabulated points: A per IEC
// 61672-1 (at the exact base-ten frequencies, rounded to 0.1 dB in the
// table) and ITU-R BS.468-4, here referred to 2 kHz (CCIR-2k), against the
// standard's table referred to 1 kHz less the curve's value there.
#include "report/weighting.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace tonalyx::report;

TEST(Weighting, AFollowsTheTableOfIec61672) {
    const double table[] = {-70.4, -63.4, -56.7, -50.5, -44.7, -39.4, -34.6, -30.2, -26.2,
                            -22.5, -19.1, -16.1, -13.4, -10.9, -8.6,  -6.6,  -4.8,  -3.2,
                            -1.9,  -0.8,  0.0,   0.6,   1.0,   1.2,   1.3,   1.2,   1.0,
                            0.5,   -0.1,  -1.1,  -2.5,  -4.3,  -6.6,  -9.3};
    for (int n = -20; n <= 13; ++n) {
        const double hz = 1000.0 * std::pow(10.0, n / 10.0);
        EXPECT_NEAR(WeightingDb(Weighting::A, hz), table[n + 20], 0.06) << hz;
    }
    EXPECT_NEAR(WeightingDb(Weighting::A, 1000.0), 0.0, 1e-12);
}

TEST(Weighting, CcirFollowsTheTableOfBs468ReferredToTwoKilohertz) {
    struct Point {
        double hz, db;
    };
    const Point table[] = {
        {31.5, -29.9},  {63, -23.9},    {100, -19.8},  {200, -13.8}, {400, -7.8},  {800, -1.9},
        {1000, 0.0},    {2000, 5.6},    {3150, 9.0},   {4000, 10.5}, {5000, 11.7}, {6300, 12.2},
        {7100, 12.0},   {8000, 11.4},   {9000, 10.1},  {10000, 8.1}, {12500, 0.0}, {14000, -5.3},
        {16000, -11.7}, {20000, -22.2}, {31500, -42.7}};
    // Referred to 2 kHz the whole curve moves down by its 1 kHz value.
    const double at1k = WeightingDb(Weighting::Ccir2k, 1000.0);
    EXPECT_NEAR(at1k, -5.6, 0.05);
    EXPECT_NEAR(WeightingDb(Weighting::Ccir2k, 2000.0), 0.0, 1e-12);
    for (const Point& p : table)
        EXPECT_NEAR(WeightingDb(Weighting::Ccir2k, p.hz) - at1k, p.db, 0.06) << p.hz;
}

TEST(Weighting, NamesReadBackAndNoneIsFlat) {
    for (Weighting w : {Weighting::A, Weighting::Ccir2k, Weighting::None}) {
        Weighting read = Weighting::None;
        ASSERT_TRUE(ParseWeighting(WeightingOptionName(w), &read));
        EXPECT_EQ(read, w);
    }
    Weighting read;
    EXPECT_FALSE(ParseWeighting(QStringLiteral("b"), &read));
    for (double hz : {20.0, 1000.0, 19000.0}) EXPECT_EQ(WeightingPower(Weighting::None, hz), 1.0);
}
