/*
 * Joins three inputs of the decoder page, namely levels and layout, CRC count and metadata, with
 * the touch and encoder handling that acts on the meters. Slots take their data by pointer and
 * update the child objects. InitClusterChannelPublisher is needed before mutes or a CRC reset can
 * be sent.
 */
#pragma once
// The "Dolby Meter" page: the decoder's output meters, its CRC error count
// with a reset button and, on the 480x272 panel, the metadata beside them.

#include <QHash>
#include <QPoint>
#include <QString>
#include <QTimer>
#include <cstdint>

#include "MeterTypes.h"
#include "PageBase.h"

class QLabel;
class QListView;
class QPushButton;
class QScrollBar;
class cDolbyMeter;
class cDolbyMessageDataModel;
class cJsonPublishPeerInfo;
class cZmqQtPublisher;

class cPageDolbyMeter : public cPageBase {
    Q_OBJECT
public:
    explicit cPageDolbyMeter(QWidget* pParent = nullptr);

    void InitClusterChannelPublisher(cZmqQtPublisher* pPublisher);

    cDolbyMeter* Meters() const { return pMeterWidget; }
    QLabel* CrcLabel() const { return pCrcLabel; }
    QLabel* CrcCount() const { return pCrcCount; }
    QPushButton* CrcReset() const { return pCrcReset; }
    // Null in PANELMETER_B builds, as is Model(), because the metadata list is not created there.
    QScrollBar* ListScrollBar() const { return pScrollBar; }
    cDolbyMessageDataModel* Model() const { return pModel; }
    int CrcErrors() const { return CrcErrorCount; }

public slots:
    void sltSetChanConfig(uint8_t NumChans, DisplaySlotConfig_t* pChanConfigs);
    void sltPullMeterData(MeterData_s* pData);
    void sltRotaryEncoderEvent(RotaryEncEvent_t* pEvent);
    void sltSetCrcError(int Count);
    void sltReSetCrcError();
    void sltSetCrcErrorChange();
    void sltSetDolbyMetaData(QHash<QString, QString>* pMetaData);
    void sltEventHeldMouse();
    void sltPublishMute(uint8_t* pMutes);
    void scrollList(int Value);
#ifdef PANELMETER_B
    void sltSoloAudio(bool On);
#endif

protected:
    bool event(QEvent* pEvent) override;
    void paintEvent(QPaintEvent* pEvent) override;
    void showEvent(QShowEvent* pEvent) override;
    void hideEvent(QHideEvent* pEvent) override;

private:
    void Repaint();
    void ShowCrc(bool Shown);
    void LayOutSimpleConfiguration();

    cDolbyMeter* pMeterWidget;
    int CrcErrorCount = 0;
    bool RepaintPending = false;
    // Set when a hold has been handled and cleared by the release that follows, which is then not
    // taken as a tap.
    bool HoldActed = false;
    // Starts true, so encoder turns and mute messages are ignored until the page is first shown.
    bool PageHidden = true;
    int NumSlots = 0;
    int NumMetersShown = 0;
    int BoardPosition;
    bool IsDisplay43;
    QTimer HoldTimer;
    QTimer CrcTimer;
    // Where the current press began, in page coordinates; a hold acts on this point.
    QPoint PressPoint;
    // Null until InitClusterChannelPublisher is called, so it is checked before each use.
    cJsonPublishPeerInfo* pPeerPub = nullptr;

    QLabel* pCrcLabel;
    QLabel* pCrcCount;
    QPushButton* pCrcReset;
    cDolbyMessageDataModel* pModel = nullptr;
    QListView* pList = nullptr;
    QScrollBar* pScrollBar = nullptr;
};
