/*
 * Maps speaker-mute ids to texts and back through one table, and dresses the two option rows.
 */
#include "ToneChoices.h"

#include "OptionButton.h"

namespace ToneChoices {
namespace {
// Position gives the id: entry 0 is id 1, entry 2 is id 3. Reordering changes both directions at
// once.
const char* const Texts[] = {"Never Mute", "Mute with Headphone Insertion", "Always Mute"};
}

QString SpeakerText(int Id) { return (Id >= 1 && Id <= 3) ? QString::fromLatin1(Texts[Id - 1]) : QString(); }

// The match is exact and case-sensitive: "Always Mute" gives 3, the button's "Always\nMute" gives
// 0.
int SpeakerId(const QString& Text) {
    for (int i = 0; i < 3; ++i) {
        if (Text == QLatin1String(Texts[i])) return i + 1;
    }
    return 0;
}

void SetUpSpeakers(cOptionButton* pButton, int FontSize) {
    // The options stand in the same order as Texts, with shorter wording and line breaks.
    pButton->setText(QStringLiteral("Speakers"), QStringLiteral("Never\nMute"), QStringLiteral("Mute w/\nHP"),
                     QStringLiteral("Always\nMute"));
    pButton->setWidgetStyleSheets(QStringLiteral("GreenLabelSquare"), QStringLiteral("BrownRounded"),
                                  QStringLiteral("SandYellowRounded"), QStringLiteral("PinkRedRounded"));
    pButton->AdjustFontSize(FontSize);
}

void SetUpLowCut(cOptionButton* pButton, int FontSize) {
    pButton->setText(QStringLiteral("Low Cut"), QStringLiteral("On"), QStringLiteral("Off"));
    pButton->setWidgetStyleSheets(QStringLiteral("BlueHazeSquare"), QStringLiteral("MulledWineRounded"),
                                  QStringLiteral("BlueHazeRounded"));
    pButton->AdjustFontSize(FontSize);
}
}  // namespace ToneChoices
