#pragma once
// The speaker-mute and low-cut choices of the tone pages.

#include <QString>

class cOptionButton;

namespace ToneChoices {
// Speaker option id (1..3) to its text; an empty text for other ids.
QString SpeakerText(int Id);
// The option id of a speaker-mute text; 0 when the text is none of them.
int SpeakerId(const QString& Text);
// Builds the two option rows as both pages show them.
void SetUpSpeakers(cOptionButton* pButton, int FontSize);
void SetUpLowCut(cOptionButton* pButton, int FontSize);
}  // namespace ToneChoices
