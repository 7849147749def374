#pragma once
// Screen geometry and drawing constants of the two builds: the 480x272 panel
// (one board showing all 16 meters) and the 320x240 panel (PANELMETER_B).

namespace MeterGeom {
#ifdef PANELMETER_B
constexpr int ScreenWidth = 320;
constexpr int ScreenHeight = 240;
constexpr double BarShare = 0.75;  // bar height / slot height
constexpr int BarInset = 5;        // bar, marker, frame and strip inset
constexpr int PhaseStripDy = 9;    // strip below the bar bottom
constexpr int GlyphLift = 10;      // route glyphs sit this much higher
constexpr int ClusterNameStepTrim = 0;
constexpr int SlotExtraColumns = 12;  // N = clusters + this (+1 if odd)
constexpr double ClusterTopShare = 0.25;
constexpr double ClusterLabelShare = 0.75;
constexpr int ClusterLabelDy = 0;
#else
constexpr int ScreenWidth = 480;
constexpr int ScreenHeight = 272;
constexpr double BarShare = 0.7;
constexpr int BarInset = 2;
constexpr int PhaseStripDy = 10;
constexpr int GlyphLift = 0;
constexpr int ClusterNameStepTrim = 2;
constexpr int SlotExtraColumns = 20;
constexpr double ClusterTopShare = 0.3;
constexpr double ClusterLabelShare = 0.7;
constexpr int ClusterLabelDy = 10;
#endif
constexpr double PhaseShare = 0.75;
constexpr int MaxSlots = 36;
constexpr int NumMeters = 64;
constexpr int NumChannels = 16;
// Bottom of the bars: H - int(H/10) - int(H*0.03125).
constexpr int BarBottom = ScreenHeight - ScreenHeight / 10 - int(ScreenHeight * 0.03125);
}  // namespace MeterGeom
