#pragma once
// The serial link to the decoder module: one command frame out, one reply
// frame back, each read waiting at most 800 ms.

#include <cstdint>

#include "C1100Frame.h"
#include "SerdesBuffer.h"
#include "Tokens/Token.h"
#include "Uart.h"

class cProt : public cUart {
public:
    static constexpr uint8_t kTtyNumber = 1;

    static cProt* GetInstance();
    static void DeleteInstance();
    // Whether the module's serial port can be opened now (it may be unplugged).
    static bool PortIsAvailable();

    bool GetParameterInt(uint8_t Group, uint8_t Index, uint32_t* pValue);
    bool GetParameterString(uint8_t Group, uint8_t Index, char* pText, uint32_t MaxLength);
    bool SetParameter(uint8_t Group, uint8_t Index, uint32_t Value);
    bool GetMetadataSubset(uint8_t* pBuffer512);
    bool ReadToken(cToken* pToken);
    bool WriteToken(cToken* pToken, bool Verify);
    bool CloseUARTPort();
    bool ReopenUARTPort();
    bool PortIsOpen() const { return Fd >= 0; }

    uint8_t GetNextSequence() const { return NextSequence; }
    const tsC1100ResponseHeader& GetLastCommandHeader() const { return LastCommand; }

private:
    cProt();
    ~cProt();

    static bool ReadFromPort(void* pContext, uint8_t* pDest, uint16_t NumBytes);
    bool Send(const uint8_t* pFrame, uint32_t NumBytes);
    bool Exchange(uint8_t Command, tsC1100Reply* pReply);
    bool CheckReply(const tsC1100Reply& Reply);
    bool GetParameter(uint8_t Group, uint8_t Index, uint8_t Type, uint32_t* pValue, char* pText,
                      uint32_t MaxLength);

    cSerdesBuffer ReplyBuffer;
    cSerdesBuffer CommandBuffer;
    tsC1100ResponseHeader LastCommand;
    uint8_t NextSequence;
    // Recovery retries every few seconds while the module is out: said once.
    bool ReopenFailing = false;

    static cProt* pInstance;
};
