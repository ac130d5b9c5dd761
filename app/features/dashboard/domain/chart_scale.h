#pragma once

namespace nv::dashboard {

// The distance between the horizontal grid lines of a chart whose axis runs from 0 to
// `axisMax`: every 1000 units while that draws at most `maxLines` lines, otherwise the
// smallest round step (1, 2 or 5 × 10^n, at least 1000) that does. A studio counting in
// TRY or JPY would otherwise get thousands of lines. A non-positive or non-finite axis
// gets the base step.
double gridLineStep(double axisMax, int maxLines = 10);

} // namespace nv::dashboard
