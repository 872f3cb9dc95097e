// Checks a report on chosen channels against a path of known leakage:
// `leakDb(from, to)` (the report's channel indices, from 0) is what the path
// lets through from one channel into another. Every channel plays the same
// tone in the shared segments, so its level is the tone's `levelDbfs` plus
// what leaks in from all the others; every crosstalk cell off the diagonal
// reads its pair's leakage at each frequency within `toleranceDb`, and the
// diagonal holds no number.
#pragma once

#include "report/report_results.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

inline void ExpectChannelMatrix(const tonalyx::report::ReportResults& r, double levelDbfs,
                                const std::function<double(int from, int to)>& leakDb,
                                double toleranceDb) {
    const int count = r.ChannelCount();
    ASSERT_EQ(r.crosstalk.channels, count);
    for (int to = 0; to < count; ++to) {
        double sum = 1.0;
        for (int from = 0; from < count; ++from)
            if (from != to) sum += std::pow(10.0, leakDb(from, to) / 20.0);
        EXPECT_NEAR(r.channel[to].levelDbfs, levelDbfs + 20.0 * std::log10(sum), 0.02)
            << r.ChannelName(to).toStdString();
    }
    for (int from = 0; from < count; ++from)
        for (int to = 0; to < count; ++to)
            for (int k = 0; k < 3; ++k) {
                const auto& cell = r.crosstalk.At(k, from, to);
                if (from == to) {
                    EXPECT_FALSE(cell.has_value());
                    continue;
                }
                const std::string pair =
                    r.ChannelName(from).toStdString() + " to " + r.ChannelName(to).toStdString() +
                    " at " + std::to_string(tonalyx::report::CrosstalkFrequenciesHz[k]) + " Hz";
                ASSERT_TRUE(cell.has_value()) << pair;
                EXPECT_EQ(cell->bound, tonalyx::report::FigureBound::None) << pair;
                EXPECT_NEAR(cell->db, leakDb(from, to), toleranceDb) << pair;
            }
}
