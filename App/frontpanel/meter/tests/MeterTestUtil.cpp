/*
 * Makes the input the meter tests feed in and reads back what was drawn. One cluster list goes
 * through Layout as a finished table or through PresetText as JSON for the parser, and both give
 * meter m the channel m and the same speaker names. MeterFrames packs the readings, Panel grabs
 * the drawn page, and Near compares its pixels with PanelColor. Placed changes process-wide state,
 * an environment variable and the singleton, so its effect reaches other code run while it exists.
 */
#include "MeterTestUtil.h"

#include <QWidget>
#include <cstdlib>
#include <cstring>

#include "FpTestBench.h"
#include "FpVariant.h"
#include "ScreenCapture.h"
#include "SingletonGlobal.h"
#include "SysColor.h"

namespace MeterTest {

std::vector<DisplaySlotConfig_t> Layout(const std::vector<ClusterDef>& Clusters, unsigned PhasePairs) {
    std::vector<DisplaySlotConfig_t> Table(16);
    for (auto& Slot : Table) {
        memset(&Slot, 0, sizeof Slot);
        Slot.MuteFlag = 1;
    }
    int Index = 1;
    for (const ClusterDef& C : Clusters) {
        // Meter numbers must lie in 1 to 16, as meter m fills entry m - 1.
        for (int m = C.FirstMeter; m < C.FirstMeter + C.Count; ++m) {
            DisplaySlotConfig_t& Slot = Table[m - 1];
            Slot.MuteFlag = C.Muted ? 1 : 0;
            Slot.MeterNumber = uint8_t(m);
            CopyBounded(Slot.ClusterName, C.pName, 15);
            Slot.ClusterIndex = uint8_t(Index);
            CopyBounded(Slot.SpeakerName, (m - C.FirstMeter) % 2 == 0 ? "Left" : "Right", 23);
            Slot.SourceChannel = uint8_t(m);
            // A phase pair is an odd meter and the next one. A cluster that starts on an even
            // meter or has an odd count would split a pair, so it gets no phase flags. Otherwise
            // meters 7 and 8 both read bit 3, as (7 - 1) >> 1 and (8 - 1) >> 1 are 3.
            const bool Paired = (C.FirstMeter % 2 == 1) && (C.Count % 2 == 0);
            Slot.PhaseFlag = (Paired && ((PhasePairs >> ((m - 1) >> 1)) & 1u)) ? 1 : 0;
        }
        ++Index;
    }
    return Table;
}

// Names go in unescaped, so they must hold no quotes or backslashes.
QByteArray PresetText(const std::vector<ClusterDef>& Clusters, unsigned PhasePairs) {
    QByteArray Text =
        "{\"SourceSelect\": false, \"Name\": {\"Group\": \"G\", \"Program\": \"P\", \"Preset\": \"Test "
        "Preset\"}, \"PhasePairs\": " +
        QByteArray::number(PhasePairs) + ", \"Clusters\": [";
    QByteArray Meters;
    bool FirstCluster = true;
    for (const ClusterDef& C : Clusters) {
        if (!FirstCluster) Text += ", ";
        FirstCluster = false;
        Text += "{\"Name\": \"" + QByteArray(C.pName) +
                "\", \"FirstMeter\": " + QByteArray::number(C.FirstMeter) +
                ", \"NumberOfMeters\": " + QByteArray::number(C.Count) +
                ", \"MuteOnPresetRecall\": " + (C.Muted ? "true" : "false") + "}";
        for (int m = C.FirstMeter; m < C.FirstMeter + C.Count; ++m) {
            // The meter set is one object across all clusters, so its separator depends on Meters
            // and not on the cluster.
            if (!Meters.isEmpty()) Meters += ", ";
            Meters += "\"" + QByteArray::number(m) +
                      "\": {\"Source\": {\"Channel\": " + QByteArray::number(m) + "}, \"Speaker\": \"" +
                      ((m - C.FirstMeter) % 2 == 0 ? "Left" : "Right") + "\"}";
        }
    }
    return Text + "], \"MeterSet\": {" + Meters + "}}";
}

std::vector<ClusterDef> Stereo() { return {{"Stereo", 1, 2, false}}; }

std::vector<ClusterDef> FivePointOnePlusStereo() { return {{"5.1", 1, 6, false}, {"Stereo", 7, 2, false}}; }

std::vector<ClusterDef> SixteenMono() {
    static const char* const Names[16] = {"M1", "M2",  "M3",  "M4",  "M5",  "M6",  "M7",  "M8",
                                          "M9", "M10", "M11", "M12", "M13", "M14", "M15", "M16"};
    std::vector<ClusterDef> Clusters;
    for (int m = 1; m <= 16; ++m) Clusters.push_back({Names[m - 1], m, 1, false});
    return Clusters;
}

QList<QByteArray> MeterFrames(const int16_t Peak[16], const int16_t Average[16], uint32_t PhaseWord) {
    auto Levels = [](const int16_t* p) {
        QByteArray Frame;
        for (int i = 0; i < 16; ++i) {
            // Low byte first. The uint16_t cast keeps the sign out of the shift: -9900 is 0xD954
            // and goes out as 54 D9.
            Frame.append(char(uint16_t(p[i]) & 0xFF));
            Frame.append(char(uint16_t(p[i]) >> 8));
        }
        return Frame;
    };
    QByteArray Phase;
    for (int i = 0; i < 4; ++i) Phase.append(char((PhaseWord >> (8 * i)) & 0xFF));
    return {QByteArray("MeterData"), Levels(Peak), Levels(Average), Phase};
}

Placed::Placed(const char* pDisplay, const char* pAddress) {
    if (pDisplay == nullptr) {
        unsetenv("DENSITRON_4_PT_3");
    } else {
        setenv("DENSITRON_4_PT_3", pDisplay, 1);
    }
    // The variable is set first because the instance is made anew here, under the setting it is to
    // see.
    cSingletonGlobal::Reset();
    pGlobal = cSingletonGlobal::GetInstance(pAddress);
}

Placed::~Placed() {
    // Sets fixed values, not those found on construction, so one Placed inside another does not
    // bring the outer one back.
    setenv("DENSITRON_4_PT_3", "1", 1);
    cSingletonGlobal::Reset();
    cSingletonGlobal::GetInstance("169.254.2.3");
}

QImage Panel(QWidget* pPage) {
    pPage->update();
    return FpCapture::PanelImage(pPage);
}

void Shot(QWidget* pPage, const char* pName) {
    FpTest::Screenshot(pPage, QStringLiteral("%1-%2x%3")
                                  .arg(QLatin1String(pName))
                                  .arg(MeterGeom::ScreenWidth)
                                  .arg(MeterGeom::ScreenHeight));
}

bool Near(QColor A, QColor B, int Tolerance) {
    return qAbs(A.red() - B.red()) <= Tolerance && qAbs(A.green() - B.green()) <= Tolerance &&
           qAbs(A.blue() - B.blue()) <= Tolerance;
}

QColor PanelColor(const char* pName) {
    const QColor Stored = cSysColor::GetColor(pName);
    return FpVariant::Get().bExchangeRedBlue ? cSysColor::SwapRedAndBlue(Stored) : Stored;
}

}  // namespace MeterTest
