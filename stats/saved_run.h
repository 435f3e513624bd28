// A saved run as a comparison across time reads it: built from a run's record, so that
// whatever read the record back (a result file, a redraw) feeds the comparison alike.
#pragma once

#include <string>

#include "baseline.h"
#include "run_record.h"

// The cells of Record with each start's precise seconds and samples (starts without
// a time left out), its references when it measured them, and the processor shares
// of its starts. File is the name the user gave the saved run by.
TSavedRun SavedRunOf(const TRunRecord& Record, const std::string& File);
