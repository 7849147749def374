/*
 * Offers the unit's inputs as a list and, for inputs that have them, a second list of channel
 * groups. Two constant tables are turned into a tree once, in the constructor, with the inputs at
 * the SM_PROGRAM level and the channel groups at SM_PRESET. A press either opens the second list
 * or stores the choice in m_SourceType, m_MadiType and m_ChannelGroup and publishes it.
 * sltSourceRecalled goes the other way: it finds the reported input by its identifier and moves
 * the selection without publishing.
 */
#include "PageSourceSelect.h"

#include <cstdlib>
#include <cstring>

#include "ButtonStyle.h"
#include "ButtonStyled.h"
#include "FpVariant.h"
#include "LabelMenu.h"
#include "MenuPublish.h"
#include "Platform/UnitAssert.h"

// Row and group id are tied together: the id is the row number plus one, and InputIdent relies on
// it. Id 7, for instance, reads row 6, "Madi.Optical". A row inserted in the middle needs all
// later ids moved, here and in InputSubSource.
const InputSourceRow_s InputSource[11] = {
    {"SDI SFP-1", 1, "Sfp-1.Sdi.Sdi-1"},
    {"SDI SFP-2", 2, "Sfp-2.Sdi.Sdi-1"},
    {"SMPTE-2022-6 SFP-1", 3, "Sfp-1.Smpte2022"},
    {"SMPTE-2022-6 SFP-2", 4, "Sfp-2.Smpte2022"},
    {"SMPTE-2110 SFP-1", 5, "Sfp-1.Smpte2110"},
    {"SMPTE-2110 SFP-2", 6, "Sfp-2.Smpte2110"},
    {"MADI Optical", 7, "Madi.Optical"},
    {"MADI Coax", 8, "Madi.Coax"},
    {"AES", 9, "Aes"},
    {"Analog", 10, "Analog"},
    {"AoIP", 11, "Aoip"},
};

// The group id names the owning input and the identifier is the channel group's number as text.
// Numbers start again at 1 for each input, so "2" occurs in row 1 for id 7, row 5 for id 8 and row
// 9 for id 11.
const InputSourceRow_s InputSubSource[24] = {
    {"MADI CH 1-16", 7, "1"},      {"MADI CH 17-32", 7, "2"},     {"MADI CH 33-48", 7, "3"},
    {"MADI CH 49-64", 7, "4"},     {"MADI CH 1-16", 8, "1"},      {"MADI CH 17-32", 8, "2"},
    {"MADI CH 33-48", 8, "3"},     {"MADI CH 49-64", 8, "4"},     {"AoIP CH 1-16", 11, "1"},
    {"AoIP CH 17-32", 11, "2"},    {"AoIP CH 33-48", 11, "3"},    {"AoIP CH 49-64", 11, "4"},
    {"AoIP CH 65-80", 11, "5"},    {"AoIP CH 81-96", 11, "6"},    {"AoIP CH 97-112", 11, "7"},
    {"AoIP CH 113-128", 11, "8"},  {"AoIP CH 129-144", 11, "9"},  {"AoIP CH 145-160", 11, "10"},
    {"AoIP CH 161-176", 11, "11"}, {"AoIP CH 177-192", 11, "12"}, {"AoIP CH 193-208", 11, "13"},
    {"AoIP CH 209-224", 11, "14"}, {"AoIP CH 225-240", 11, "15"}, {"AoIP CH 241-256", 11, "16"},
};

namespace {
// snprintf cuts text that is too long for the field and still terminates it.
SourceList_t MakeNode(const char* pName, const char* pIdent, int GroupId, int Index) {
    SourceList_t N{};
    snprintf(N.Name, sizeof N.Name, "%s", pName);
    snprintf(N.Ident, sizeof N.Ident, "%s", pIdent);
    N.GroupId = GroupId;
    N.Index = Index;
    return N;
}
// The identifier of the input a node belongs to; empty for a group id
// outside the table.
const char* InputIdent(int GroupId) {
    return GroupId >= 1 && GroupId <= 11 ? InputSource[GroupId - 1].pIdent : "";
}
}  // namespace

cSourceSelect::cSourceSelect(QWidget* pParent)
    : cListSelectPage("PageSourceSelect", FpVariant::IsLarge() ? 8 : 6, 13, pParent) {
    m_HidePageRowWithoutRoot = false;
    m_pTitle->setText("Source Select");
    m_pCommand->setText("Menu");
    connect(m_pCommand, &QPushButton::clicked, this, &cPageBase::sigExitToMainMenu);
    // The programme mode button serves as the way back from the channel groups to the inputs;
    // AfterSwitchMode shows it only while the channel groups are listed.
    cButtonStyled* pBack = m_pModeButton[SM_PROGRAM];
    pBack->setText("Back");
    pBack->setGeometry(5, 5, 150, 42);
    for (int m = SM_GROUP; m < SM_NUM_MODES; ++m) {
        QFont Font = m_pModeButton[m]->font();
        Font.setPointSize(16);
        m_pModeButton[m]->setFont(Font);
    }
    // The tree must exist before the first switch, because the lists are read from m_Root.
    SetData();
    m_Mode = SM_PROGRAM;
    sltSwitchMode(SM_PROGRAM);
}

// Builds root, one group, the inputs and their channel groups; the single group is there to fit
// the three levels of the list page. "MADI Coax" with id 8 receives rows 4 to 7 of InputSubSource,
// while "AES" receives no children. A child's Index is its row in the whole table, not its place
// among its siblings.
void cSourceSelect::SetData() {
    m_Root = MakeNode("Root", "", 0, 0);
    SourceList_t Group = MakeNode("Group Name", "", 0, 0);
    for (int r = 0; r < 11; ++r) {
        SourceList_t Input = MakeNode(InputSource[r].pName, InputSource[r].pIdent, InputSource[r].GroupId, r);
        for (int s = 0; s < 24; ++s) {
            if (InputSubSource[s].GroupId == InputSource[r].GroupId)
                Input.Children.push_back(MakeNode(InputSubSource[s].pName, InputSubSource[s].pIdent,
                                                  InputSubSource[s].GroupId, s));
        }
        Group.Children.push_back(std::move(Input));
    }
    m_Root.Children.push_back(std::move(Group));
}

void cSourceSelect::InitPublisher(cZmqQtPublisher* pPubWeb_in) {
    UNIT_ASSERT(nullptr != pPubWeb_in);
    m_pPub = new cJsonPublishSourceSelect(pPubWeb_in, this);
}

int cSourceSelect::ListSize(int Mode) const {
    int Missing = 0;
    const std::vector<SourceList_t>* pList = ListOfMode(&m_Root, m_Selected, Mode, &Missing);
    return pList != nullptr ? int(pList->size()) : -Missing;
}

QString cSourceSelect::EntryName(int Mode, int Index) const {
    int Missing = 0;
    const std::vector<SourceList_t>* pList = ListOfMode(&m_Root, m_Selected, Mode, &Missing);
    if (pList == nullptr || Index < 0 || size_t(Index) >= pList->size()) return QString();
    return NodeName((*pList)[size_t(Index)]);
}

void cSourceSelect::AfterSwitchMode() { m_pModeButton[SM_PROGRAM]->setVisible(m_Mode == SM_PRESET); }

// Each time the page is shown it starts at the list of inputs, whatever was listed when it was
// left.
void cSourceSelect::showEvent(QShowEvent* pEvent) {
    cListSelectPage::showEvent(pEvent);
    sltSwitchMode(SM_PROGRAM);
}

// Pressing "MADI Coax" publishes nothing yet and opens its channel groups. Pressing "MADI CH
// 17-32" there finds row 5, whose identifier "2" becomes the channel group, so "Madi", "Coax" and
// 2 are published. An input without children, such as "AES", is published at once as "Aes", an
// empty MADI type and 0.
void cSourceSelect::sltNameSelected(int Button) {
    if (!SelectCommon(Button, " The Source Select pCollection data has not been set.")) return;
    UpdateButtonCheckedStatus();
    int Missing = 0;
    const std::vector<SourceList_t>* pList = ListOfMode(&m_Root, m_Selected, m_Mode, &Missing);
    const std::vector<SourceList_t>* pInputs = ListOfMode(&m_Root, m_Selected, SM_PROGRAM, &Missing);
    if (pList == nullptr || pInputs == nullptr) return;
    const size_t Selected = size_t(m_Selected[m_Mode]);
    const size_t InputIndex = size_t(m_Selected[SM_PROGRAM]);
    // Both indices are checked before the references below are taken; a negative one has become a
    // huge size_t and fails too.
    if (Selected >= pList->size() || InputIndex >= pInputs->size()) return;
    const SourceList_t& Pressed = (*pList)[Selected];
    const SourceList_t& Input = (*pInputs)[InputIndex];
    const std::string Ident = InputIdent(Pressed.GroupId);
    if (!Input.Children.empty()) {
        if (m_Mode == SM_PRESET) {
            m_SourceType = Ident;
            m_MadiType.clear();
            const int Row = Pressed.Index;
            m_ChannelGroup = Row >= 0 && Row < 24 ? atoi(InputSubSource[Row].pIdent) : 0;
            // Both MADI inputs are published under the one type "Madi", with the connector given
            // separately.
            if (Ident.find("Madi") != std::string::npos) {
                m_SourceType = "Madi";
                m_MadiType = Ident.find("Coax") != std::string::npos ? "Coax" : "Optical";
            }
            Publish();
            emit sigSourceSelected(true);
        } else if (m_Mode == SM_PROGRAM) {
            sltSwitchMode(SM_PRESET);
        }
        return;
    }
    if (m_Mode == SM_PROGRAM) {
        m_SourceType = Ident;
        m_MadiType.clear();
        m_ChannelGroup = 0;
        Publish();
        emit sigSourceSelected(true);
    }
}

void cSourceSelect::Publish() {
    if (m_pPub != nullptr)
        m_pPub->PublishSourceSelect(m_SourceType.c_str(), m_MadiType.c_str(), m_ChannelGroup);
}

// Sends the stored choice again without changing the selection or emitting sigSourceSelected.
void cSourceSelect::sltRecallSource() { Publish(); }

void cSourceSelect::sltSourceRecalled(const PresetRecall_s* pRecall) {
    if (pRecall == nullptr) return;
    // Emitted before the search, so listeners hear of the recall even when the input is unknown
    // here.
    emit sigSourceSelected(false);
    // The record's fields are 22 bytes and need not be terminated.
    const std::string Program(pRecall->Program, strnlen(pRecall->Program, sizeof pRecall->Program));
    const std::string Preset(pRecall->Preset, strnlen(pRecall->Preset, sizeof pRecall->Preset));
    // front() needs no test, because SetData has put exactly one group under the root.
    const std::vector<SourceList_t>& Inputs = m_Root.Children.front().Children;
    size_t Found = Inputs.size();
    for (size_t i = 0; i < Inputs.size(); ++i) {
        // The record carries the identifier, such as "Sfp-1.Smpte2022", and not the name shown in
        // the list.
        if (strncmp(Inputs[i].Ident, Program.c_str(), sizeof Inputs[i].Ident) == 0) {
            Found = i;
            break;
        }
    }
    // The list size stands for not found; selection and stored source are then left as they were.
    if (Found == Inputs.size()) {
        printf("%s could not be found in the list of presets.\n", Program.c_str());
        fflush(stdout);
        return;
    }
    m_Selected[SM_GROUP] = 0;
    m_Selected[SM_PROGRAM] = int(Found);
    m_SourceType = Program;
    if (Preset == "NoPreset") {
        sltSwitchMode(SM_PROGRAM);
        return;
    }
    const size_t Dot = m_SourceType.find('.');
    // Only a MADI identifier yields a type: "Madi.Coax" gives "Coax", while "Sfp-1.Sdi.Sdi-1"
    // gives an empty string despite its dots.
    m_MadiType = m_SourceType.find("Madi") != std::string::npos && Dot != std::string::npos
                     ? m_SourceType.substr(Dot + 1)
                     : std::string();
    m_ChannelGroup = atoi(Preset.c_str());
    // An input without channel groups has no list to show them in; the
    // channel-group index is kept inside the new list by the switch.
    sltSwitchMode(Inputs[Found].Children.empty() ? SM_PROGRAM : SM_PRESET);
}
