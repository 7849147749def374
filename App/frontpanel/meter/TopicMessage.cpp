#include "TopicMessage.h"

#include <czmq.h>

#include <cstdio>

#include "ZmqQtListenerBase.h"

void HandleTopicMessage(zmsg_t* pMessage, const std::function<void(const char*, const char*)>& Handle)
{
    if (pMessage == nullptr) return;
    char* pTopic = zmsg_popstr(pMessage);
    char* pText = zmsg_popstr(pMessage);
    if (pTopic != nullptr && pText != nullptr) {
        Handle(pTopic, pText);
    } else {
        printf(ZQT_ERROR "Metadata message returned null elements.\n");
    }
    zstr_free(&pText);
    zstr_free(&pTopic);
}
