#include "chart_scale.h"

#include <cmath>
#include <initializer_list>

namespace nv::dashboard {

double gridLineStep(double axisMax, int maxLines) {
    constexpr double kBase = 1000;
    if (!std::isfinite(axisMax) || axisMax <= 0 || maxLines < 1) return kBase;
    if (axisMax / kBase <= maxLines) return kBase;
    // The smallest 1-2-5 step at or above axisMax / maxLines.
    const double wanted = axisMax / maxLines;
    double magnitude = std::pow(10.0, std::floor(std::log10(wanted)));
    for (int guard = 0; guard < 4; ++guard, magnitude *= 10) {
        for (const double m : {1.0, 2.0, 5.0}) {
            const double step = m * magnitude;
            if (step >= kBase && axisMax / step <= maxLines + 1e-9) return step;
        }
    }
    return 10 * magnitude;
}

} // namespace nv::dashboard
