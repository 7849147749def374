#pragma once
// The look both Dolby metadata lists share, and the list set-up.

class QListView;
class QScrollBar;
class QString;

namespace DolbyList {
const QString& StyleSheet();
// Word wrap, adjusting size, no editing and no built-in scroll bars.
void SetUp(QListView* pList);
// Scroll bar value v (0..100) to the list's own scroll position.
void Scroll(QListView* pList, int Value);
}  // namespace DolbyList
