/*
 * Declares three listeners that share the cMenuListener machinery and differ in topics, default
 * port and signals. The signals for decoder status and loudness cluster carry the address of a
 * member, not a copy, so the next message changes what an earlier pointer shows.
 */
#pragma once
// Subscribers of the decoder manager (5600), the hardware manager's Dolby
// detection (5601) and the loudness calculation's choices (4454).

#include <Contracts/Wire.h>

#include "MenuListener.h"
#include "MenuRecords.h"

class cJsonParseDolby : public cMenuListener {
    Q_OBJECT
public:
    explicit cJsonParseDolby(QObject* pParent = nullptr);
    void SetupAndRun(const char* pMainBoardAddress, const char* pPort = Wire::Ports::Decoder.pText);

signals:
    void sigDolbyMetaInfo(const char* pTopic, const char* pText);
    void sigDolbyDecStatus(DecoderStatus_t* pStatus);

protected:
    void HandleTopic(const char* pTopic, const char* pText) override;

private:
    // Reused for each decoding status message; a slot that needs the values later must copy them.
    DecoderStatus_t m_Status{};
};

class cJsonParseHwStatus : public cMenuListener {
    Q_OBJECT
public:
    explicit cJsonParseHwStatus(QObject* pParent = nullptr);
    void SetupAndRun(const char* pMainBoardAddress, const char* pPort = Wire::Ports::HardwareStatus.pText);

signals:
    void sigDolbyDetectInfo(const char* pTopic, const char* pText);

protected:
    void HandleTopic(const char* pTopic, const char* pText) override;
};

class cJsonParseLoudnessBase : public cMenuListener {
    Q_OBJECT
public:
    explicit cJsonParseLoudnessBase(QObject* pParent = nullptr);
    void SetupAndRun(const char* pMainBoardAddress, const char* pPort = Wire::Ports::LoudnessReading.pText);

signals:
    void sigLoudnessCluster(LoudnessCluster_t* pCluster);
    void sigLoudnessCommand(int Command);

protected:
    void HandleTopic(const char* pTopic, const char* pText) override;

private:
    // HandleTopic writes only ClusterId, so any other member keeps its initial value.
    LoudnessCluster_t m_Cluster{};
};
