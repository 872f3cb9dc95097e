// How each group of the report's figures is measured, and to which standard:
// the notes the JSON's "methods" and the page's last section hold. A pure
// function of the sequence and the analysis settings; any thread.
#pragma once

#include "report/report_analysis.h"

namespace tonalyx::report {

std::vector<AnalysisNote> AnalysisNotes(const SequenceLayout& layout,
                                        const AnalysisSettings& settings);

}  // namespace tonalyx::report
