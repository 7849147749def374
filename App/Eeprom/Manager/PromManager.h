/*
 * Declares the daemon's three stages, to be called in the order init, run, clean-up, together with
 * the publish helpers and loop callbacks they rely on.
 */
#pragma once
// promd's start-up, event loop and clean-up.

#include <czmq.h>

void InitCzmqLoop();
void RunCzmqLoop();
void CleanupCzmqLoop();

void JsonPromPublishCreateObject();
void JsonPromPublishCreateSocket(const char* pLlip);
void JsonPromPublish();
void JsonParseCommandCreateSocket(zloop_t* pLoop);
int JsonParseCommandMessage(zloop_t* loop, zsock_t* socket, void* arg);
void JsonParseSystemMessageCreate(const char* pLlip, zloop_t* pLoop);
int JsonParseSystemMessage(zloop_t* loop, zsock_t* socket, void* arg);
int DoEverySecond(zloop_t* loop, int timer_id, void* arg);
