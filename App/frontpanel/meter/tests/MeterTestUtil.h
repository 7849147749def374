#pragma once
// Layouts, readings and pixel probes shared by the meter tests.

#include <QByteArray>
#include <QColor>
#include <QImage>
#include <QList>
#include <vector>

#include "MeterGeometry.h"
#include "MeterTypes.h"

class QWidget;
class cSingletonGlobal;

namespace MeterTest {

struct ClusterDef {
    const char* pName;
    int FirstMeter;
    int Count;
    bool Muted;
};

// A 16-entry layout table as the preset parser makes it (slot m-1 = meter m).
std::vector<DisplaySlotConfig_t> Layout(const std::vector<ClusterDef>& Clusters, unsigned PhasePairs = 0);
// The same layout as a "WebHwConfigFromMenu" text.
QByteArray PresetText(const std::vector<ClusterDef>& Clusters, unsigned PhasePairs = 0);

std::vector<ClusterDef> Stereo();
std::vector<ClusterDef> FivePointOnePlusStereo();
std::vector<ClusterDef> SixteenMono();

// "MeterData" frames: topic, peak, average, phase word (little-endian).
QList<QByteArray> MeterFrames(const int16_t Peak[16], const int16_t Average[16], uint32_t PhaseWord);

// What the panel shows (colours as the display shows them).
QImage Panel(QWidget* pPage);
bool Near(QColor A, QColor B, int Tolerance = 24);
// Writes the picture of a page as <name>-<width>x<height>.png among the test pictures.
void Shot(QWidget* pPage, const char* pName);
// The panel colour of a named colour (the table as registered, before any
// exchange the display needs).
QColor PanelColor(const char* pName);

// The board position decided afresh for this display setting and address;
// the tests' single 4.3-inch board comes back afterwards.
struct Placed {
    Placed(const char* pDisplay, const char* pAddress);
    ~Placed();
    cSingletonGlobal* pGlobal;
};

constexpr int Bottom = MeterGeom::BarBottom;
constexpr int BarHeight = int(MeterGeom::BarBottom * MeterGeom::BarShare);

}  // namespace MeterTest
