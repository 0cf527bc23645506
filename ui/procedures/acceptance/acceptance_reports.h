#pragma once

// Filling the printed report of the tube test from its window.

namespace tals {

class TRepTestTube;
struct TTubeReport;

// Title, axis ranges and error points of the tube test.
void FillTubeReport(TRepTestTube &report, const TTubeReport &data);

} // namespace tals
