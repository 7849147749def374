#pragma once
// The pick-one-of-a-tree pattern shared by the preset, source and Dolby
// pages: a mode row (title, command button, three mode buttons), a list area
// of selection buttons and a page row. The tree itself belongs to the page;
// the base walks it through ListSize and EntryName.

#include <QString>
#include <cstdio>
#include <vector>

#include "PageBase.h"

class QButtonGroup;
class QWidget;
class cButtonStyled;
class cLabelMenu;

// One node of the source and Dolby trees.
struct SourceList_t {
    char Name[24];
    char Ident[24];
    int GroupId;
    int Index;
    std::vector<SourceList_t> Children;
};

enum SelectMod_e : int { SM_MODE0 = 0, SM_GROUP = 1, SM_PROGRAM = 2, SM_PRESET = 3, SM_NUM_MODES = 4 };

// The list a mode shows: the root's sub-list (modes 0, 1), the selected
// group's (2) or the selected programme's (3). *pMissing gets the link that
// is not there (1 root, 2 root's list, 3 group, 4 group's list, 5 programme,
// 6 programme's list), 0 when the list is there.
template <class Node>
const std::vector<Node>* ListOfMode(const Node* pRoot, const int Selected[SM_NUM_MODES], int Mode,
                                    int* pMissing) {
    *pMissing = 0;
    if (pRoot == nullptr) return *pMissing = 1, nullptr;
    if (pRoot->Children.empty()) return *pMissing = 2, nullptr;
    if (Mode <= SM_GROUP) return &pRoot->Children;
    const size_t G = size_t(Selected[SM_GROUP]);
    if (G >= pRoot->Children.size()) return *pMissing = 3, nullptr;
    const Node& Group = pRoot->Children[G];
    if (Group.Children.empty()) return *pMissing = 4, nullptr;
    if (Mode == SM_PROGRAM) return &Group.Children;
    const size_t P = size_t(Selected[SM_PROGRAM]);
    if (P >= Group.Children.size()) return *pMissing = 5, nullptr;
    return &Group.Children[P].Children;
}

// The name of a tree node, never read past its field.
template <class Node>
QString NodeName(const Node& N) {
    return QString::fromUtf8(N.Name, int(strnlen(N.Name, sizeof N.Name)));
}

class cListSelectPage : public cPageBase {
    Q_OBJECT
public:
    // Tag: how the page names itself in its error lines.
    cListSelectPage(const char* pTag, int NumButtons, int SelectFontPx, QWidget* pParent = nullptr);

    int Mode() const { return m_Mode; }
    int SelectedIndex(int Mode) const { return m_Selected[Mode]; }
    int CurrentPage(int Mode) const { return m_Page[Mode]; }
    int PageCount(int Mode) const { return m_NumPages[Mode]; }
    int NumButtons() const { return m_NumButtons; }
    cButtonStyled* SelectButton(int i) const { return m_pSelect[i]; }
    cButtonStyled* PageButton(int i) const { return m_pPageRow[i]; }
    QWidget* ListArea() const { return m_pListArea; }
    QWidget* PageRow() const { return m_pPageArea; }

public slots:
    void sltChangePage(int Step);
    void sltSwitchMode(int Mode);
    virtual void sltNameSelected(int Button) = 0;

protected:
    // Entries of the list shown in a mode, -1 when a link to it is missing.
    virtual int ListSize(int Mode) const = 0;
    virtual QString EntryName(int Mode, int Index) const = 0;
    virtual bool HasRoot() const = 0;
    // The mode's selection changed; the page shows more (path label, title).
    virtual void AfterSwitchMode() {}

    bool UpdateListPointers();
    void ResetSelection();
    void SetNumberOfPages();
    void UpdateButtonText();
    void UpdateButtonCheckedStatus();
    void UpdatePageAreaGraphics();
    // Steps shared by every selection press: the index of the mode, lower
    // levels reset. False without a root.
    bool SelectCommon(int Button, const char* pNoRootLine);
    void ShowListWidgets(bool Show);
    static void ChangeBgColor(QWidget& Widget, const QColor& Color);
    void ChangeSelectButtonStyles(const QString& Style);
    void ChangePageButtonStyles(const QString& Style);
    // A name wider than its button shows its beginning, not its middle.
    void AlignSelectText(cButtonStyled* pButton) const;

    const char* m_pTag;
    int m_NumButtons;
    int m_Mode = SM_PRESET;
    int m_Selected[SM_NUM_MODES] = {};
    int m_Page[SM_NUM_MODES] = {};
    int m_NumPages[SM_NUM_MODES] = {1, 1, 1, 1};
    bool m_HidePageRowWithoutRoot = true;

    QWidget* m_pModeArea;
    QWidget* m_pListArea;
    QWidget* m_pPageArea;
    cLabelMenu* m_pTitle;
    cButtonStyled* m_pCommand;
    cButtonStyled* m_pModeButton[SM_NUM_MODES] = {};
    QButtonGroup* m_pModeGroup;
    std::vector<cButtonStyled*> m_pSelect;
    QString m_SelectSheet;
    cButtonStyled* m_pPageRow[5];
};
