#pragma once
// Prints the programs' ports and their endpoint and topic texts as JSON.
void PrintProgramContracts();
