#pragma once

#include <QString>

namespace nv::dashboard {

// The distance between the horizontal grid lines of a chart whose axis runs from 0 to
// `axisMax`: every 1000 units while that draws at most `maxLines` lines, otherwise the
// smallest round step (1, 2 or 5 × 10^n, at least 1000) that does. A studio counting in
// TRY or JPY would otherwise get thousands of lines. A non-positive or non-finite axis
// gets the base step.
double gridLineStep(double axisMax, int maxLines = 10);

// A value on a chart's money axis, short and in Turkish conventions: "0", "750",
// "25 bin", "1,5 mn", "2 mr", negative values with a minus sign. Grid values are round,
// so at most three significant digits are kept.
QString compactAxisLabel(double value);

} // namespace nv::dashboard
