// A run's record as one self-contained HTML page: the machine, charts of the fill
// rates with their range, the allocator and baseline ratios with their verdicts, and
// the plain table. Nothing in it refers outside the page; it prints on A4.
#pragma once

#include <string>

#include "run_record.h"
#include "run_summary.h"

// The page with the plain table as the console runner prints it.
std::string RenderHtmlReport(const TRunRecord& Record, const TRunSummary& Summary);
// The page around a given TableText.
std::string RenderHtmlPage(const TRunRecord& Record, const TRunSummary& Summary, const std::string& TableText);

// The page's chart of ratios and intervals for the run's main comparison (against
// another build or a baseline's programs where there is one, else FastMM against
// Default), as SVG; empty when no cell was compared. What the window draws.
std::string MainRatioChartSvg(const TRunRecord& Record, const TRunSummary& Summary);
