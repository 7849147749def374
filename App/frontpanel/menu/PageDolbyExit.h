#pragma once
// The Dolby page: the programmes of a Dolby E stream or the mix modes of a
// Dolby Digital Plus stream with associated audio, offered while the meter
// boards show the decoder's output, and the way out of that view.

#include <QLabel>

#include "ListSelectPage.h"
#include "MenuRecords.h"

class cZmqQtPublisher;
class cJsonPublishMeters;
class cJsonPublishDolbyControl;

class cDolbyExit : public cListSelectPage {
    Q_OBJECT
public:
    explicit cDolbyExit(QWidget* pParent = nullptr);
    void InitPubMeters(cZmqQtPublisher* pPubMeters_in);
    void InitPubDolbyDec(cZmqQtPublisher* pPubDolby_in);
    QLabel* Notice() const { return m_pNotice; }
    QString Title() const;

signals:
    void sigSetLastSource();

public slots:
    void sltSetDecoderData(DecoderStatus_t* pStatus);
    void sltSwitchMeters();
    void sltNameSelected(int Button) override;

protected:
    int ListSize(int Mode) const override;
    QString EntryName(int Mode, int Index) const override;
    bool HasRoot() const override { return m_bHasTree; }
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;

private:
    void ClearFinishedList();
    void clearScreen();
    void CollectionArrived();
    void setTitleLabel();

    SourceList_t m_Root{};
    bool m_bHasTree = false;
    bool m_bHidden = true;
    // What the shown list offers: a status offering the same keeps the
    // operator's choice.
    bool m_OfferMix = false;
    int m_OfferPrograms = 0;
    QLabel* m_pNotice;
    cJsonPublishMeters* m_pMeters = nullptr;
    cJsonPublishDolbyControl* m_pDolby = nullptr;
};
