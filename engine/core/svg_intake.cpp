// Placeholder until the SVG reader lands.
#include "svg_intake.h"

namespace vexplot {

Result<SvgIntake> read_svg(std::string_view, const CutConfig& config) {
    SvgIntake intake;
    intake.mm_per_unit = 25.4 / config.svg_dpi;
    return Result<SvgIntake>::success(intake);
}

}  // namespace vexplot
