/*
 * Turns decoder status records into a selectable list and sends the operator's choice to the
 * decoder. A status that qualifies is built into a tree of root, group, programme node and
 * entries, which the list page base reads through ListSize() and EntryName(). CollectionArrived()
 * then shows the list and selects its first entry, and sltNameSelected() publishes the selection.
 * Statuses build a list only while the page is shown, and hiding it drops the tree, so each
 * showing starts from the waiting notice.
 */
#include "PageDolbyExit.h"

#include <cstring>

#include "ButtonStyle.h"
#include "ButtonStyled.h"
#include "LabelMenu.h"
#include "LabelStyle.h"
#include "MenuPublish.h"
#include "Platform/UnitAssert.h"

namespace {
// Value-initialising the node leaves it without children, and snprintf cuts a name that is too
// long for the field.
SourceList_t Node(const char* pName, int GroupId, int Index) {
    SourceList_t N{};
    snprintf(N.Name, sizeof N.Name, "%s", pName);
    N.GroupId = GroupId;
    N.Index = Index;
    return N;
}
// Compares the whole text, so "E" does not match a longer word starting with E; the size limit
// stops the read at the field's end if it holds no terminator.
bool FieldIs(const char (&Field)[16], const char* pText) { return strncmp(Field, pText, sizeof Field) == 0; }
}  // namespace

cDolbyExit::cDolbyExit(QWidget* pParent) : cListSelectPage("Dolby Exit", 6, 13, pParent) {
    m_pTitle->setGeometry(5, 8, 150, 42);
    m_pCommand->setText("Exit Dolby");
    connect(m_pCommand, &QPushButton::clicked, this, &cDolbyExit::sltSwitchMeters);
    m_pModeButton[SM_PROGRAM]->setText("Back");
    m_pModeButton[SM_PROGRAM]->setGeometry(5, 5, 150, 42);
    m_pModeButton[SM_PROGRAM]->hide();
    m_pModeButton[SM_PRESET]->setChecked(true);
    m_pNotice = new QLabel(this);
    m_pNotice->setGeometry(10, 50, 300, 216);
    m_pNotice->setAlignment(Qt::AlignCenter);
    m_pNotice->setStyleSheet(cButtonStyle::Get("PinkRedSm"));
    QFont Font = m_pNotice->font();
    Font.setPointSize(21);
    m_pNotice->setFont(Font);
    m_pNotice->setText("Please wait...");
    clearScreen();
}

void cDolbyExit::InitPubMeters(cZmqQtPublisher* pPubMeters_in) {
    UNIT_ASSERT(nullptr != pPubMeters_in);
    m_pMeters = new cJsonPublishMeters(pPubMeters_in, this);
}

void cDolbyExit::InitPubDolbyDec(cZmqQtPublisher* pPubDolby_in) {
    UNIT_ASSERT(nullptr != pPubDolby_in);
    m_pDolby = new cJsonPublishDolbyControl(pPubDolby_in, this);
}

QString cDolbyExit::Title() const { return m_pTitle->text(); }

// With no list, the result is the negated Missing value, which stays 0 unless ListOfMode sets it.
int cDolbyExit::ListSize(int Mode) const {
    int Missing = 0;
    const std::vector<SourceList_t>* pList =
        ListOfMode(m_bHasTree ? &m_Root : nullptr, m_Selected, Mode, &Missing);
    return pList != nullptr ? int(pList->size()) : -Missing;
}

QString cDolbyExit::EntryName(int Mode, int Index) const {
    int Missing = 0;
    const std::vector<SourceList_t>* pList =
        ListOfMode(m_bHasTree ? &m_Root : nullptr, m_Selected, Mode, &Missing);
    if (pList == nullptr || Index < 0 || size_t(Index) >= pList->size()) return QString();
    return NodeName((*pList)[size_t(Index)]);
}

void cDolbyExit::showEvent(QShowEvent* pEvent) {
    cListSelectPage::showEvent(pEvent);
    m_pNotice->setText("Please wait...");
    m_pNotice->show();
    // From here on sltSetDecoderData() may build a list; the notice stays up until a status with
    // an offer arrives.
    m_bHidden = false;
}

void cDolbyExit::hideEvent(QHideEvent* pEvent) {
    // Forgetting the offer here means that the same status after the next showing builds the list
    // again instead of being taken as a repeat.
    ClearFinishedList();
    m_bHidden = true;
    cListSelectPage::hideEvent(pEvent);
}

void cDolbyExit::clearScreen() {
    for (int i = 0; i < m_NumButtons; ++i) m_pSelect[size_t(i)]->hide();
    for (cButtonStyled* pButton : m_pPageRow) pButton->hide();
    m_pTitle->setText("Dolby Program");
    m_pTitle->setStyleSheet(cLabelStyle::Get("AnakiwaBlack"));
}

void cDolbyExit::ClearFinishedList() {
    m_Root = SourceList_t{};
    m_bHasTree = false;
    m_OfferMix = false;
    m_OfferPrograms = 0;
    clearScreen();
}

void cDolbyExit::sltSetDecoderData(DecoderStatus_t* pStatus) {
    if (pStatus == nullptr) return;
    if (m_bHidden) {
        // While hidden, only the notice text changes, and showEvent() overwrites it with "Please
        // wait...".
        m_pNotice->setText("There are no programs.");
        return;
    }
    const bool Decoding = FieldIs(pStatus->DecoderState, "Decoding");
    const int Programs = pStatus->NumEPrograms;
    // The programme count keeps the two offers apart: two or more without associated audio can be
    // Dolby E, fewer than two with it can be DPlus. Any other combination offers nothing.
    const bool DolbyE = Programs >= 2 && !pStatus->AssocAudioPresent && FieldIs(pStatus->BitstreamType, "E");
    const bool DPlus = Programs < 2 && pStatus->AssocAudioPresent && FieldIs(pStatus->BitstreamType, "DPlus");
    // The offer is the same when its kind and programme count match. Going from 2 to 3 Dolby E
    // programmes therefore rebuilds the list and returns to the first entry.
    if (Decoding && (DolbyE || DPlus) && m_bHasTree && m_OfferMix == DPlus &&
        m_OfferPrograms == (DolbyE ? Programs : 0)) {
        // The same offer again: the operator's choice stands.
        return;
    }
    m_pNotice->setText("There are no programs.");
    m_pNotice->show();
    // Done before the check below, so a status without an offer also withdraws the list shown so
    // far.
    ClearFinishedList();
    if (!Decoding || !(DolbyE || DPlus)) return;
    m_Root = Node("Root", 0, 0);
    SourceList_t Group = Node("Group Name", 0, 0);
    if (DPlus) {
        SourceList_t Mix = Node("Dd+MixMode", 0, 0);
        // These names are also what sltNameSelected() sends for a mix mode, so changing one
        // changes the message and not just the button text.
        const char* const Modes[3] = {"Mixed", "MainContent", "AudioDescription"};
        for (int i = 0; i < 3; ++i) Mix.Children.push_back(Node(Modes[i], i, i));
        Group.Children.push_back(std::move(Mix));
    } else {
        // GroupId 1 marks the Dolby E node, against 0 for the mix node; sltNameSelected() chooses
        // the kind of command by it. Entries are numbered from 1, so a count of 2 gives "Program -
        // 1" and "Program - 2" with GroupIds 1 and 2.
        SourceList_t E = Node("Dolby E", 1, 1);
        for (int p = 1; p <= Programs; ++p) {
            char Name[24];
            snprintf(Name, sizeof Name, "Program - %d", p);
            E.Children.push_back(Node(Name, p, p));
        }
        Group.Children.push_back(std::move(E));
    }
    m_Root.Children.push_back(std::move(Group));
    // Must be set before CollectionArrived(), since HasRoot(), ListSize() and EntryName() treat
    // the tree as absent until then.
    m_bHasTree = true;
    m_OfferMix = DPlus;
    m_OfferPrograms = DolbyE ? Programs : 0;
    m_pNotice->hide();
    CollectionArrived();
}

// Starts the new list from a reset selection, so that no index from an earlier tree is kept. A
// failure of UpdateListPointers() is only printed and the remaining steps still run.
void cDolbyExit::CollectionArrived() {
    m_Mode = SM_PRESET;
    ResetSelection();
    if (!UpdateListPointers()) {
        printf("BRX_ERROR :  Dolby Exit - CollectionArrived() - UpdateListPointers returned false.\n");
        fflush(stdout);
    }
    SetNumberOfPages();
    sltSwitchMode(SM_PRESET);
    setTitleLabel();
    // Acts as a press of the first button, so the decoder is sent a choice for a new offer without
    // waiting for the operator.
    sltNameSelected(0);
}

void cDolbyExit::setTitleLabel() {
    if (!m_bHasTree || m_Root.Children.empty() || m_Root.Children[0].Children.empty()) return;
    const SourceList_t& Program = m_Root.Children[0].Children[0];
    m_pTitle->setText(NodeName(Program));
    m_pTitle->setStyleSheet(cLabelStyle::Get(
        strncmp(Program.Name, "Dd+MixMode", sizeof Program.Name) == 0 ? "OrangePeel" : "BlueWhite"));
}

void cDolbyExit::sltNameSelected(int Button) {
    if (!SelectCommon(Button, " Dolby Exit - sltNameSelected() -   The pCollection data has not been set."))
        return;
    UpdateButtonCheckedStatus();
    if (m_Mode != SM_PRESET || m_Root.Children.empty() || m_Root.Children[0].Children.empty()) return;
    const SourceList_t& Program = m_Root.Children[0].Children[0];
    // A negative selection turns into a very large size_t here, so the range check below rejects
    // it too.
    const size_t Index = size_t(m_Selected[SM_PRESET]);
    if (Index >= Program.Children.size() || m_pDolby == nullptr) return;
    const SourceList_t& Chosen = Program.Children[Index];
    // Dolby E is selected by number and the mix by name: the second Dolby E entry, index 1, sends
    // 2, while the second mix entry sends "MainContent".
    if (Program.GroupId == 1)
        m_pDolby->SetDolbyEPrgSel(Chosen.GroupId);
    else
        m_pDolby->SetDolbyDPlusSel(Chosen.Name);
}

// The last-source signal is emitted before the meter page is published, and leaving for the main
// menu comes last. Without InitPubMeters() only the two signals go out.
void cDolbyExit::sltSwitchMeters() {
    emit sigSetLastSource();
    if (m_pMeters != nullptr) m_pMeters->PublishSetPage(1);
    emit sigExitToMainMenu();
}
