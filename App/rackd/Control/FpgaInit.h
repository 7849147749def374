#pragma once
// FPGA start-up and the batch write of every routing table.

bool FpgaInit();
bool FpgaWriteMatrices();
