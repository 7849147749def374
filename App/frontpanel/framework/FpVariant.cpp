/*
 * Holds one row of constants per build and hands out the row chosen by Select.
 */
#include "FpVariant.h"

namespace {
// Get indexes this table by the enum value, so the rows must stay in the order of FpBuild_e.
const FpVariant_s Variants[] = {
    {eFpBuildMenu, 320, 240, QRect(210, 10, 100, 40), 16, 10, "grey", false, true},
    {eFpBuildMenuB, 480, 272, QRect(330, 10, 140, 45), 18, 10, "#5C5757", false, true},
    {eFpBuildMeter, 480, 272, QRect(370, 10, 100, 30), 16, 12, "grey", true, false},
    {eFpBuildMeterB, 320, 240, QRect(210, 10, 100, 30), 16, 12, "grey", false, false},
};
FpBuild_e Current = eFpBuildMenu;
}  // namespace

namespace FpVariant {
void Select(FpBuild_e Build) {
    // A value outside the enum keeps the current build, so the index stays in range.
    if (Build >= eFpBuildMenu && Build <= eFpBuildMeterB) Current = Build;
}
const FpVariant_s& Get() { return Variants[Current]; }
bool IsLarge() { return Get().iScreenWidth == 480; }
}  // namespace FpVariant
