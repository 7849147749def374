#pragma once
// "Audio Preset": the presets the web server announced, as group /
// programme / preset; a press recalls the preset at once.

#include "ListSelectPage.h"
#include "MenuRecords.h"

class QLabel;
class cZmqQtPublisher;
class cJpwPresetRecall;

class cPresetSelect : public cListSelectPage {
    Q_OBJECT
public:
    explicit cPresetSelect(QWidget* pParent = nullptr);
    void InitPublisher(cZmqQtPublisher* pPubWeb_in);
    QLabel* Notice() const { return m_pNotice; }
    QString PathText() const;

signals:
    void sigPresetRecalled(bool FromPanel);

public slots:
    void sltCollectionArrived(const NamedList_s* pRoot);
    void sltRecallPreset();
    void sltPresetRecalled(const PresetRecall_s* pRecall);
    void sltNameSelected(int Button) override;

protected:
    int ListSize(int Mode) const override;
    QString EntryName(int Mode, int Index) const override;
    bool HasRoot() const override { return m_pRoot != nullptr; }
    void AfterSwitchMode() override;

private:
    // The current group, programme and preset; null where missing.
    const NamedList_t* Node(int Level) const;
    void PublishCurrent();

    const NamedList_t* m_pRoot = nullptr;
    cJpwPresetRecall* m_pRecall = nullptr;
    QLabel* m_pNotice;
    QLabel* m_pPath;
    class cButtonStyled* m_pRecallButton;
};
