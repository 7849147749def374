/*
 * Declares the input list page together with the row type of its two tables. The tree is owned by
 * the page, and the last choice is kept as text and number so that it can be published again.
 */
#pragma once
// "Source Select": one of the unit's inputs, and for MADI and AoIP one of
// their 16-channel groups, asked of the web server as "SourceSelect".

#include "ListSelectPage.h"
#include "MenuRecords.h"

class cZmqQtPublisher;
class cJsonPublishSourceSelect;

struct InputSourceRow_s {
    const char* pName;
    // Links the tables: a channel group belongs to the input with the same id.
    int GroupId;
    // A dotted identifier in InputSource, but a decimal number as text in InputSubSource.
    const char* pIdent;
};
extern const InputSourceRow_s InputSource[11];
extern const InputSourceRow_s InputSubSource[24];

class cSourceSelect : public cListSelectPage {
    Q_OBJECT
public:
    explicit cSourceSelect(QWidget* pParent = nullptr);
    void InitPublisher(cZmqQtPublisher* pPubWeb_in);
    const SourceList_t& Tree() const { return m_Root; }
    QString StoredSourceType() const { return QString::fromLatin1(m_SourceType.c_str()); }
    QString StoredMadiType() const { return QString::fromLatin1(m_MadiType.c_str()); }
    int StoredChannelGroup() const { return m_ChannelGroup; }
    // The base class's programme mode button, relabelled by the constructor.
    cButtonStyled* BackButton() const { return m_pModeButton[SM_PROGRAM]; }

signals:
    void sigSourceSelected(bool FromPanel);

public slots:
    void sltRecallSource();
    void sltSourceRecalled(const PresetRecall_s* pRecall);
    void sltNameSelected(int Button) override;

protected:
    int ListSize(int Mode) const override;
    QString EntryName(int Mode, int Index) const override;
    // The constructor builds the tree, so there is no state without a root.
    bool HasRoot() const override { return true; }
    void AfterSwitchMode() override;
    void showEvent(QShowEvent* pEvent) override;

private:
    void SetData();
    void Publish();

    SourceList_t m_Root;
    cJsonPublishSourceSelect* m_pPub = nullptr;
    std::string m_SourceType;
    std::string m_MadiType;
    // Counts from 1; 0 is stored when an input without channel groups is pressed.
    int m_ChannelGroup = 0;
};
