/*
 * Turns the settings into a JSON object, prints it and publishes it through the given publisher.
 * With DHCP on, the message is just {"dhcp": "Y"}; otherwise "N" is sent with the four address
 * texts. Failing to build the object trips an assertion, while failing to serialise it prints an
 * error and sends nothing.
 */
#include "JpnIpSet.h"

#include <Contracts/Wire.h>
#include <jansson.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "Platform/UnitAssert.h"
#include "ZmqQtPublisher.h"

namespace {
void SetString(json_t* pObject, const char* pKey, const char (&Field)[16]) {
    char Text[16];
    // Copying 15 bytes and adding the terminator bounds the text even when the field has none.
    std::memcpy(Text, Field, 15);
    Text[15] = '\0';
    json_t* pValue = json_string(Text);
    UNIT_ASSERT(__null != pValue);
    // json_object_set_new takes over the value's reference, so it is not released here. The
    // insertion happens inside UNIT_ASSERT, which therefore has to evaluate its argument in every
    // build.
    UNIT_ASSERT(0 == json_object_set_new(pObject, pKey, pValue));
}
}  // namespace

cJpnIpSet::cJpnIpSet(cZmqQtPublisher* pPub, QObject* pParent) : QObject(pParent), m_pPub(pPub) {}

void cJpnIpSet::Publish(const IpSet_st& Settings) {
    cZmqQtPublisher* pPub = m_pPub;
    UNIT_ASSERT(__null != pPub);
    std::printf("MPubFromFp:  - Constructing management IP info to send.\n");
    json_t* pRoot = json_object();
    UNIT_ASSERT(__null != pRoot);
    json_t* pDhcp = json_string(Settings.IsDhcp ? "Y" : "N");
    UNIT_ASSERT(__null != pDhcp);
    UNIT_ASSERT(0 == json_object_set_new(pRoot, "dhcp", pDhcp));
    if (!Settings.IsDhcp) {
        SetString(pRoot, "ip_address", Settings.IpAddress);
        SetString(pRoot, "net_mask", Settings.Netmask);
        SetString(pRoot, "gateway", Settings.Gateway);
        SetString(pRoot, "Dns", Settings.Dns);
    }
    char* pText = json_dumps(pRoot, 0);
    // The dumped text is a separate allocation, so the tree can go before publishing; the text
    // itself is freed at the end.
    json_decref(pRoot);
    if (pText == nullptr) {
        std::printf("MPub ERROR:  - creating JSON string.\n");
        return;
    }
    pPub->sltZmqPublish(Wire::Panels::IpManagementTopic, pText);
    std::printf("MPubFromFp:  - Publish topic: %s\n", "IpMgmtFp");
    std::printf("MPubFromFp:  - JSON Contents: \n%s\n\n", pText);
    std::printf("MPubFromFp:  - Sent OK.\n");
    std::free(pText);
}
