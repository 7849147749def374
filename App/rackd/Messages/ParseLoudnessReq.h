#pragma once
// Readers of the web/API server's loudness requests on port 9987.

void ParseLoudnessReqInit();
void ParseClusterSetReq(const char* pText);
void ParseLoudnessCommand(const char* pText);
void ParseLoudnessConf(const char* pText);
