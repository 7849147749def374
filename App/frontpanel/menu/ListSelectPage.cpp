/*
 * Drives a paged grid of buttons that picks one entry at each level of a tree the derived page
 * owns. Selection, page and page count are kept per mode, and the pure virtual ListSize, EntryName
 * and HasRoot supply the data. sltSwitchMode is the full refresh: it clamps the selections,
 * recounts the pages, restyles and redraws. A press goes through the derived sltNameSelected,
 * which can use SelectCommon to store the index and reset the levels below. Selections must be
 * clamped from the top level down, since each list depends on the choice above it.
 */
#include "ListSelectPage.h"

#include <QButtonGroup>
#include <QPalette>
#include <QStyle>
#include <QStyleOptionButton>
#include <cstring>

#include "ButtonStyle.h"
#include "ButtonStyled.h"
#include "FpVariant.h"
#include "LabelMenu.h"
#include "Platform/UnitAssert.h"
#include "SysColor.h"

namespace {
struct ModeLook_s {
    const char* pBackground;
    const char* pPageStyle;
    const char* pSelectStyle;
};
// SM_MODE0 and SM_GROUP both fall through to violet. The background name goes to cSysColor, the
// other two to cButtonStyle, so each must exist in its own table.
ModeLook_s LookOf(int Mode) {
    if (Mode == SM_PROGRAM) return {"AquaDark", "AquaLight", "AquaWhite"};
    if (Mode == SM_PRESET) return {"SandDark", "SandLight", "SandWhite"};
    return {"VioletDark", "VioletLight", "VioletWhite"};
}
// Pages moved by each button of the page row, from left to right; the middle button with the page
// count also works, as five forward.
const int PageSteps[5] = {-1, -10, 5, 10, 1};

// Indexed by the negated result of ListSize, so the order must match the link numbers of
// ListOfMode: -3 prints the pnlGroup line.
const char* const MissingLine[7] = {
    "",
    "The pCollection data has not been set.",
    "The pCollection->pSubList data has not been set.",
    "The pnlGroup data has not been set.",
    "The pnlGroup->pSubList data has not been set.",
    "The pnlProgram data has not been set.",
    "The pnlProgram->pSubList data has not been set.",
};
}  // namespace

// Only builds the widgets. The list is not filled here because ListSize and EntryName are pure
// virtual until the derived page is constructed; a later sltSwitchMode does that. The tag pointer
// is stored as it is, so the text must outlive the page.
cListSelectPage::cListSelectPage(const char* pTag, int NumButtons, int SelectFontPx, QWidget* pParent)
    : cPageBase(pParent), m_pTag(pTag), m_NumButtons(NumButtons) {
    const bool Large = FpVariant::IsLarge();
    const int W = FpVariant::Get().iScreenWidth;
    const int H = FpVariant::Get().iScreenHeight;
    setGeometry(0, 0, W, H);
    ChangeBgColor(*this, Qt::black);

    m_pModeArea = new QWidget(this);
    m_pModeArea->setGeometry(0, 0, W, 52);
    ChangeBgColor(*m_pModeArea, Qt::black);
    m_pListArea = new QWidget(this);
    // The list takes what the two 52-pixel rows leave: a height of 480 gives 376.
    m_pListArea->setGeometry(0, 52, W, H - 104);
    m_pPageArea = new QWidget(this);
    m_pPageArea->setGeometry(0, H - 52, W, 52);

    m_pTitle = new cLabelMenu(m_pModeArea);
    m_pTitle->setGeometry(5, 5, 150, 42);
    m_pCommand = new cButtonStyled(m_pModeArea);
    m_pCommand->setGeometry(W - 155, 5, 150, 42);
    m_pCommand->setStyleSheet(cButtonStyle::Get("GreenWhiteGreen"));
    m_pCommand->AdjustFontSize(20);

    m_pModeGroup = new QButtonGroup(this);
    m_pModeGroup->setExclusive(true);
    const char* const ModeText[SM_NUM_MODES] = {nullptr, "Group Select", "Subgroup Select", "Preset Select"};
    const char* const ModeStyle[SM_NUM_MODES] = {nullptr, "VioletWhite", "AquaWhite", "SandWhite"};
    const int ModeX[SM_NUM_MODES] = {0, 5, 160, 315};
    // Mode 0 has no button, hence the null entries at index 0. The group ids equal the mode
    // values, so idClicked can feed sltSwitchMode directly.
    for (int m = SM_GROUP; m < SM_NUM_MODES; ++m) {
        m_pModeButton[m] = new cButtonStyled(m_pModeArea);
        m_pModeButton[m]->setText(ModeText[m]);
        m_pModeButton[m]->setStyleSheet(cButtonStyle::Get(ModeStyle[m]));
        m_pModeButton[m]->setCheckable(true);
        m_pModeButton[m]->setGeometry(ModeX[m], 52, 150, 42);
        m_pModeGroup->addButton(m_pModeButton[m], m);
    }
    if (!connect(m_pModeGroup, &QButtonGroup::idClicked, this, &cListSelectPage::sltSwitchMode))
        printf("BRX_ERROR : Sig/Slot connect failure in %s.\n", pTag);

    const int ButtonW = Large && NumButtons > 6 ? 230 : 150;
    const int ColumnX[2] = {5, Large && NumButtons > 6 ? 240 : 160};
    for (int i = 0; i < NumButtons; ++i) {
        cButtonStyled* pButton = new cButtonStyled(m_pListArea);
        // Fills row by row in two columns: i = 3 goes to the right column at y = 5 + 43 * 1 = 48.
        pButton->setGeometry(ColumnX[i % 2], 5 + 43 * (i / 2), ButtonW, 38);
        pButton->setCheckable(true);
        pButton->setAutoExclusive(false);
        pButton->AdjustFontSize(SelectFontPx);
        pButton->hide();
        // Qt toggles a checkable button before it emits clicked. The first statement undoes that,
        // so a press that selects nothing leaves the check as it was.
        connect(pButton, &QPushButton::clicked, this, [this, i]() {
            // The page sets the checks itself.
            m_pSelect[size_t(i)]->setChecked(!m_pSelect[size_t(i)]->isChecked());
            sltNameSelected(i);
        });
        m_pSelect.push_back(pButton);
        // Keeps the buttons' own sheet as the base for AlignSelectText until a mode sets its
        // style.
        m_SelectSheet = pButton->styleSheet();
    }

    const char* const PageText[5] = {"<-", "<<-", "1 of 1", "->>", "->"};
    const int PageX[5] = {5, 60, 115, Large ? 370 : 210, Large ? 425 : 265};
    const int PageW[5] = {50, 50, Large ? 250 : 90, 50, 50};
    for (int i = 0; i < 5; ++i) {
        m_pPageRow[i] = new cButtonStyled(m_pPageArea);
        m_pPageRow[i]->setText(PageText[i]);
        m_pPageRow[i]->setGeometry(PageX[i], 3, PageW[i], 47);
        m_pPageRow[i]->AdjustFontSize(20);
        const int Step = PageSteps[i];
        connect(m_pPageRow[i], &QPushButton::clicked, this, [this, Step]() { sltChangePage(Step); });
    }
    ResetSelection();
}

void cListSelectPage::ChangeBgColor(QWidget& Widget, const QColor& Color) {
    QPalette Pal = Widget.palette();
    Pal.setColor(QPalette::Window, Color);
    Widget.setPalette(Pal);
    Widget.setAutoFillBackground(true);
}

void cListSelectPage::ChangeSelectButtonStyles(const QString& Style) {
    // The sheet is stored as well as applied, because AlignSelectText starts from it again
    // whenever a button gets a new name.
    m_SelectSheet = cButtonStyle::Get(Style);
    for (cButtonStyled* pButton : m_pSelect) AlignSelectText(pButton);
}

void cListSelectPage::AlignSelectText(cButtonStyled* pButton) const {
    // The plain sheet goes on first: it drops the left alignment a longer name may have left
    // behind, and the room is then measured with the current style.
    pButton->setStyleSheet(m_SelectSheet);
    QStyleOptionButton Option;
    Option.initFrom(pButton);
    const int Room =
        pButton->style()->subElementRect(QStyle::SE_PushButtonContents, &Option, pButton).width();
    if (pButton->fontMetrics().horizontalAdvance(pButton->text()) > Room)
        pButton->setStyleSheet(m_SelectSheet + "QPushButton { text-align: left; }");
}

void cListSelectPage::ChangePageButtonStyles(const QString& Style) {
    const QString Sheet = cButtonStyle::Get(Style);
    for (cButtonStyled* pButton : m_pPageRow) pButton->setStyleSheet(Sheet);
}

// Leaves m_Mode alone. The page count starts at 1, not 0, so that the last page index is never
// negative and the row reads "1 of 1".
void cListSelectPage::ResetSelection() {
    for (int m = 0; m < SM_NUM_MODES; ++m) {
        m_Selected[m] = 0;
        m_Page[m] = 0;
        m_NumPages[m] = 1;
    }
}

bool cListSelectPage::UpdateListPointers() {
    // A list may have shrunk since the selection was made: keep the indices
    // and pages inside the lists that are there now.
    for (int m = SM_GROUP; m <= m_Mode && m < SM_NUM_MODES; ++m) {
        const int Size = ListSize(m);
        // A missing link ends the walk, so the levels below it keep their old indices. An empty
        // list is no error and gives index 0.
        if (Size < 0) {
            const int Missing = -Size;
            printf("BRX_ERROR :  %s - UpdateListPointers() - %s\n", m_pTag,
                   MissingLine[Missing >= 1 && Missing <= 6 ? Missing : 1]);
            fflush(stdout);
            return false;
        }
        // With index 7 and a list shrunk to 4 entries, the selection becomes 3.
        if (m_Selected[m] >= Size) m_Selected[m] = Size > 0 ? Size - 1 : 0;
        if (m_Selected[m] < 0) m_Selected[m] = 0;
    }
    return true;
}

void cListSelectPage::SetNumberOfPages() {
    for (int m = SM_GROUP; m < SM_NUM_MODES; ++m) {
        const int Size = ListSize(m);
        // Rounds up: 23 entries on 6 buttons give (23 + 5) / 6 = 4 pages. An empty or missing list
        // still counts as one page.
        const int Pages = Size > 0 ? (Size + m_NumButtons - 1) / m_NumButtons : 1;
        m_NumPages[m] = Pages;
        if (m_Page[m] >= Pages) m_Page[m] = Pages - 1;
        if (m_Page[m] < 0) m_Page[m] = 0;
    }
}

void cListSelectPage::UpdateButtonText() {
    const int Size = ListSize(m_Mode);
    for (int i = 0; i < m_NumButtons; ++i) {
        // Position in the whole list: button 2 on page 1 with 6 buttons shows entry 8. A negative
        // Size from a missing link hides all buttons.
        const int k = m_Page[m_Mode] * m_NumButtons + i;
        cButtonStyled* pButton = m_pSelect[size_t(i)];
        if (k < Size) {
            pButton->setText(EntryName(m_Mode, k));
            // Must follow setText, since the alignment depends on the width of the new name.
            AlignSelectText(pButton);
            pButton->setChecked(k == m_Selected[m_Mode]);
            pButton->show();
        } else {
            pButton->hide();
        }
    }
}

// No button is checked when the selected entry lies on another page.
void cListSelectPage::UpdateButtonCheckedStatus() {
    for (int i = 0; i < m_NumButtons; ++i)
        m_pSelect[size_t(i)]->setChecked(m_Selected[m_Mode] == m_Page[m_Mode] * m_NumButtons + i);
}

void cListSelectPage::UpdatePageAreaGraphics() {
    char Text[64];
    snprintf(Text, sizeof Text, "%d of %d", m_Page[m_Mode] + 1, m_NumPages[m_Mode]);
    m_pPageRow[2]->setText(QString::fromLatin1(Text));
    // Pages count from 0 here and from 1 in the text. The middle button follows NotLast because it
    // too moves forward.
    const bool NotFirst = m_Page[m_Mode] != 0;
    const bool NotLast = m_Page[m_Mode] + 1 != m_NumPages[m_Mode];
    m_pPageRow[0]->setEnabled(NotFirst);
    m_pPageRow[1]->setEnabled(NotFirst);
    m_pPageRow[2]->setEnabled(NotLast);
    m_pPageRow[3]->setEnabled(NotLast);
    m_pPageRow[4]->setEnabled(NotLast);
    if (m_HidePageRowWithoutRoot) {
        for (cButtonStyled* pButton : m_pPageRow) pButton->setVisible(HasRoot());
    }
}

void cListSelectPage::sltChangePage(int Step) {
    if (!HasRoot()) return;
    // Large steps stop at the ends: from page 0 of 4, +10 lands on index 3, and from page 2, -10
    // lands on 0. If nothing changes, the redraw is skipped.
    int New = m_Page[m_Mode] + Step;
    if (New < 0) New = 0;
    if (New > m_NumPages[m_Mode] - 1) New = m_NumPages[m_Mode] - 1;
    if (New == m_Page[m_Mode]) return;
    m_Page[m_Mode] = New;
    UpdatePageAreaGraphics();
    UpdateButtonText();
    UpdateButtonCheckedStatus();
}

void cListSelectPage::sltSwitchMode(int Mode) {
    if (!HasRoot()) {
        printf("BRX_ERROR : %s - sltSwitchMode() -  The pCollection data has not been set.\n", m_pTag);
        fflush(stdout);
        return;
    }
    if (Mode < 0 || Mode >= SM_NUM_MODES) return;
    m_Mode = Mode;
    // Clamping comes before the page count, which reads list sizes through the selected indices. A
    // failure is only logged: the redraw goes on and a missing list shows as empty with one page.
    if (!UpdateListPointers()) {
        printf("BRX_ERROR :  %s - CollectionArrived() - UpdateListPointers returned false.\n", m_pTag);
        fflush(stdout);
    }
    SetNumberOfPages();
    const ModeLook_s Look = LookOf(Mode);
    ChangeBgColor(*m_pListArea, cSysColor::GetColor(Look.pBackground));
    ChangeBgColor(*m_pPageArea, cSysColor::GetColor(Look.pBackground));
    ChangePageButtonStyles(Look.pPageStyle);
    ChangeSelectButtonStyles(Look.pSelectStyle);
    // Mode 0 borrows the group button. setChecked does not raise idClicked, so this does not call
    // the slot again.
    m_pModeButton[Mode == SM_MODE0 ? SM_GROUP : Mode]->setChecked(true);
    UpdateButtonText();
    UpdateButtonCheckedStatus();
    AfterSwitchMode();
    UpdatePageAreaGraphics();
}

// Stores the pressed entry and returns true if there was one. It neither recounts pages nor
// redraws, so the caller has to refresh, for instance through sltSwitchMode.
bool cListSelectPage::SelectCommon(int Button, const char* pNoRootLine) {
    if (!HasRoot()) {
        printf("BRX_ERROR : %s\n", pNoRootLine);
        fflush(stdout);
        return false;
    }
    UNIT_ASSERT(Button >= 0 && Button < m_NumButtons);
    UNIT_ASSERT(m_Mode < SM_NUM_MODES);
    // Page 2 with 6 buttons and button 1 gives entry 13.
    const int Index = m_Page[m_Mode] * m_NumButtons + Button;
    // A press on a button that shows nothing selects nothing.
    if (Index >= ListSize(m_Mode)) return false;
    m_Selected[m_Mode] = Index;
    // A new choice makes the lower levels point into a different list, so they go back to the
    // first entry and page. A preset press has nothing below it to reset.
    if (m_Mode == SM_PROGRAM) {
        m_Selected[SM_PRESET] = 0;
        m_Page[SM_PRESET] = 0;
    } else if (m_Mode <= SM_GROUP) {
        m_Selected[SM_PROGRAM] = m_Selected[SM_PRESET] = 0;
        m_Page[SM_PROGRAM] = m_Page[SM_PRESET] = 0;
    }
    if (!UpdateListPointers()) {
        printf("BRX_ERROR :  %s - CollectionArrived() - UpdateListPointers returned false.\n", m_pTag);
        fflush(stdout);
    }
    return true;
}

void cListSelectPage::ShowListWidgets(bool Show) {
    m_pListArea->setVisible(Show);
    m_pPageArea->setVisible(Show);
    // The buttons are hidden one by one but not shown again here; UpdateButtonText shows those
    // that have an entry.
    if (!Show) {
        for (cButtonStyled* pButton : m_pSelect) pButton->hide();
    }
    for (cButtonStyled* pButton : m_pPageRow) pButton->setVisible(Show);
}
