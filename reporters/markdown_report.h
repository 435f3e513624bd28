// The run as GitHub-flavoured Markdown, to paste into a bug report: the answer, a table
// per picture size, the allocator comparison, the build and the baseline comparisons
// and the error lines.
#pragma once

#include <string>

#include "run_record.h"
#include "run_summary.h"

std::string RunMarkdown(const TRunRecord& Record, const TRunSummary& Summary);
