/*
 * Lets the operator pick a preset from a tree of groups, programmes and presets, and keeps the
 * page in step with recalls reported from elsewhere. sltCollectionArrived stores the tree and
 * chooses between the lists and a notice that there are no presets. The base class then reads the
 * tree through ListSize and EntryName, using the indices in m_Selected. A press ends in
 * PublishCurrent, which sends the three names and the preset's id, while sltPresetRecalled only
 * moves the selection. sigPresetRecalled carries true for the first path and false for the second.
 */
#include "PagePresetSelect.h"

#include <QLabel>
#include <cstring>

#include "ButtonStyle.h"
#include "ButtonStyled.h"
#include "FpVariant.h"
#include "LabelMenu.h"
#include "LabelStyle.h"
#include "MenuPublish.h"
#include "Platform/UnitAssert.h"

cPresetSelect::cPresetSelect(QWidget* pParent)
    : cListSelectPage("PagePresetSelect", FpVariant::IsLarge() ? 8 : 6, 18, pParent) {
    m_pTitle->setText("Audio Preset");
    m_pCommand->setText("Menu");
    connect(m_pCommand, &QPushButton::clicked, this, &cPageBase::sigExitToMainMenu);
    // Never placed on a widget, so never seen; kept for the recall wiring.
    m_pRecallButton = new cButtonStyled(nullptr);
    m_pRecallButton->setParent(this);
    m_pRecallButton->hide();
    m_pRecallButton->setText("Recall");
    connect(m_pRecallButton, &QPushButton::clicked, this, &cPresetSelect::sltRecallPreset);

    m_pPath = new QLabel(m_pModeArea);
    m_pPath->setWordWrap(true);
    m_pPath->setAlignment(Qt::AlignCenter);
    m_pPath->setTextFormat(Qt::PlainText);
    m_pPath->setStyleSheet(
        "QLabel { color: black; background-color: rgb(255, 222, 147); font: 10px Arial; "
        "border: 1px solid black; padding: 3px 5px; }");
    m_pPath->setText("AWWWWWWWWWWWWWZ AWWWWWWWWWWWWWZ AWWWWWWWWWWWWWZ");
    if (FpVariant::IsLarge())
        m_pPath->setGeometry(160, 5, 160, 42);
    else
        m_pPath->setGeometry(160, 5, 0, 42);

    m_pNotice = new QLabel(this);
    m_pNotice->setGeometry(10, 60, 300, 130);
    m_pNotice->setAlignment(Qt::AlignCenter);
    m_pNotice->setStyleSheet(cButtonStyle::Get("PinkRedSm"));
    QFont Font = m_pNotice->font();
    Font.setPointSize(18);
    m_pNotice->setFont(Font);
    m_pNotice->setText(
        "No presets have been created.  \n You can use source select \n OR \n Create presets using the "
        "\nqOR-MIRNO web interface.");
    // The notice goes to the bottom of the stacking order, below the other widgets of the page.
    // Until a usable collection arrives the lists are hidden and the notice is what the page has
    // to say.
    m_pNotice->lower();
    m_pModeButton[SM_PRESET]->setChecked(true);
    ShowListWidgets(false);
}

void cPresetSelect::InitPublisher(cZmqQtPublisher* pPubWeb_in) {
    UNIT_ASSERT(nullptr != pPubWeb_in);
    m_pRecall = new cJpwPresetRecall(pPubWeb_in, this);
}

// Resolves the selected entry of one level by way of ListOfMode. A negative index turns into a
// huge size_t in the cast, so the single comparison with the size rejects it as well as an index
// past the end.
const NamedList_t* cPresetSelect::Node(int Level) const {
    if (m_pRoot == nullptr) return nullptr;
    int Missing = 0;
    const std::vector<NamedList_t>* pList = ListOfMode(m_pRoot, m_Selected, Level, &Missing);
    if (pList == nullptr) return nullptr;
    const size_t Index = size_t(m_Selected[Level]);
    return Index < pList->size() ? &(*pList)[Index] : nullptr;
}

// Where there is no list, the result is the Missing value of ListOfMode with its sign turned, so a
// caller must not take the result for a plain element count.
int cPresetSelect::ListSize(int Mode) const {
    int Missing = 0;
    const std::vector<NamedList_t>* pList = ListOfMode(m_pRoot, m_Selected, Mode, &Missing);
    return pList != nullptr ? int(pList->size()) : -Missing;
}

QString cPresetSelect::EntryName(int Mode, int Index) const {
    int Missing = 0;
    const std::vector<NamedList_t>* pList = ListOfMode(m_pRoot, m_Selected, Mode, &Missing);
    if (pList == nullptr || Index < 0 || size_t(Index) >= pList->size()) return QString();
    return NodeName((*pList)[size_t(Index)]);
}

QString cPresetSelect::PathText() const { return m_pPath->text(); }

// Rebuilds the path from the levels that resolve; a missing level is left out and adds no blank.
// An "<empty>" placeholder anywhere in the path disables the recall button.
void cPresetSelect::AfterSwitchMode() {
    QStringList Parts;
    for (int Level = SM_GROUP; Level <= SM_PRESET; ++Level) {
        const NamedList_t* pNode = Node(Level);
        if (pNode != nullptr) Parts << NodeName(*pNode);
    }
    m_pPath->setText(Parts.join(' '));
    m_pRecallButton->setEnabled(!m_pPath->text().contains("<empty>"));
}

// The tree is kept by pointer, not copied, so the sender must leave it in place until another one,
// or null, is handed over. A first group named "<empty>" counts as no presets at all.
void cPresetSelect::sltCollectionArrived(const NamedList_s* pRoot) {
    m_pRoot = pRoot;
    // The list is tested before its first element is looked at.
    const bool Usable =
        pRoot != nullptr && !pRoot->Children.empty() &&
        strncmp(pRoot->Children.front().Name, "<empty>", sizeof pRoot->Children.front().Name) != 0;
    // The old indices belong to the previous tree and are dropped before anything reads the new
    // one.
    ResetSelection();
    if (Usable) {
        ShowListWidgets(true);
        m_pNotice->hide();
        m_Mode = SM_PRESET;
        if (!UpdateListPointers()) {
            printf(
                "BRX_ERROR :  PagePresetSelect - CollectionArrived() - UpdateListPointers returned false.\n");
            fflush(stdout);
        }
        SetNumberOfPages();
        sltSwitchMode(SM_PRESET);
    } else {
        ShowListWidgets(false);
        m_pNotice->show();
    }
}

// There is no test of the mode: each press that SelectCommon accepts publishes the preset the
// three indices now point to.
void cPresetSelect::sltNameSelected(int Button) {
    if (!SelectCommon(Button, " cPresetSelect::sltNameSelected - The pCollection data has not been set."))
        return;
    AfterSwitchMode();
    UpdateButtonCheckedStatus();
    PublishCurrent();
}

void cPresetSelect::sltRecallPreset() { PublishCurrent(); }

void cPresetSelect::PublishCurrent() {
    const NamedList_t* pGroup = Node(SM_GROUP);
    const NamedList_t* pProgram = Node(SM_PROGRAM);
    const NamedList_t* pPreset = Node(SM_PRESET);
    if (pGroup == nullptr || pProgram == nullptr || pPreset == nullptr) {
        printf("BRX_ERROR : sltRecallPreset() :  The Preset Data has not been set. Presets are Empty");
        fflush(stdout);
        return;
    }
    PresetRecall_s Recall;
    // Copy writes no terminator, so the zero after each name comes from this memset. A name of 23
    // characters is sent as its first 21, followed by that zero.
    memset(&Recall, 0, sizeof Recall);
    // At most 21 characters of each name, the field stays terminated.
    auto Copy = [](char(&To)[22], const char(&From)[24]) { memcpy(To, From, strnlen(From, sizeof To - 1)); };
    Copy(Recall.Group, pGroup->Name);
    Copy(Recall.Program, pProgram->Name);
    Copy(Recall.Preset, pPreset->Name);
    Recall.Id = pPreset->Id;
    if (m_pRecall != nullptr) m_pRecall->Publish(Recall);
    // True marks a recall made on the panel; it is emitted even when no publisher has been set.
    emit sigPresetRecalled(true);
}

// Follows a recall reported from outside. It publishes nothing itself, since that would turn the
// report into a new request. With duplicate names the first match wins, and without a match the
// selection stays as it was.
void cPresetSelect::sltPresetRecalled(const PresetRecall_s* pRecall) {
    if (m_pRoot == nullptr) {
        printf("BRX_ERROR :  cPresetSelect::sltPresetRecalled - The pCollection data has not been set.\n");
        fflush(stdout);
        return;
    }
    if (pRecall == nullptr) return;
    const QString Name =
        QString::fromUtf8(pRecall->Preset, int(strnlen(pRecall->Preset, sizeof pRecall->Preset)));
    // The first programme of the first group, when there is one.
    const std::vector<NamedList_t>* pPresets = nullptr;
    if (!m_pRoot->Children.empty() && !m_pRoot->Children.front().Children.empty())
        pPresets = &m_pRoot->Children.front().Children.front().Children;
    if (pPresets != nullptr) {
        for (size_t i = 0; i < pPresets->size(); ++i) {
            if (NodeName((*pPresets)[i]) == Name) {
                // All three indices are set before the switch, because AfterSwitchMode builds the
                // path from them.
                m_Selected[SM_GROUP] = 0;
                m_Selected[SM_PROGRAM] = 0;
                m_Selected[SM_PRESET] = int(i);
                emit sigPresetRecalled(false);
                sltSwitchMode(SM_PRESET);
                return;
            }
        }
    }
    printf("%s could not be found in the list of presets.\n", Name.toUtf8().constData());
    fflush(stdout);
}
