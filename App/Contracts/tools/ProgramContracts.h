#pragma once
// Prints the ports by their names, as the members of a JSON object.
void PrintPorts();
// Prints the programs' endpoint and topic texts as JSON.
void PrintProgramContracts();
