#pragma once
// Chip models of the board description, state files and frame-buffer pictures.
// Only the host build links it.

#include <jansson.h>

#include <functional>
#include <memory>
#include <string>

#include "Sim/SimBoard.h"

namespace Sim {

// ---- chip model registry ------------------------------------------------------
// A board description names the model of each chip ("model": "sx1509"). The
// factory receives that chip's JSON object (borrowed) and returns the chip, or
// null when the description is unusable (the loader reports it). Models
// register themselves once, before the board is loaded; a later registration
// of the same name replaces the earlier one.
using I2cChipFactory = std::function<std::shared_ptr<I2cChip>(const json_t* pDescription)>;
using SpiChipFactory = std::function<std::shared_ptr<SpiChip>(const json_t* pDescription)>;
void RegisterChipModel(const std::string& Name, I2cChipFactory Factory);
void RegisterSpiChipModel(const std::string& Name, SpiChipFactory Factory);

// Parts of the board description that belong to no single chip (the audio on
// every input, for example) reach the models that need them through a
// listener: it is called with the whole description (borrowed) after every
// load and every applied change. Returns an id for RemoveDescriptionListener.
using DescriptionListener = std::function<void(const json_t* pDescription)>;
int AddDescriptionListener(DescriptionListener Fn);
void RemoveDescriptionListener(int Id);

// Helpers for factories: a number given as JSON integer or as text ("0x3e",
// "62"); Default when missing; -1 when present but not a number.
long JsonNumber(const json_t* pValue, long Default);
long JsonMember(const json_t* pObject, const char* pKey, long Default);

// ---- state files --------------------------------------------------------------
// <sim root>/state/<program>.json holds what this process's simulated devices
// show, so tests outside the process can check the outcome. Set stores a copy
// of Value under Key and rewrites the file atomically (temporary file and
// rename) when the value changed. Value is borrowed; null removes the key.
namespace State {
void Set(const std::string& Key, const json_t* pValue);
// The same with a JSON text; false on success, true when the text is not JSON.
bool SetJsonText(const std::string& Key, const std::string& JsonText);
// The state file of this process (program name from the process).
std::string Path();
// Forgets every key (the file is rewritten empty on the next Set).
void Clear();
// Off: Set keeps the values in memory only (for in-process runs that nothing
// outside reads, such as fuzz targets); the next Set after turning it back
// on writes the file. On by default.
void WriteFiles(bool On);
}  // namespace State

// ---- frame-buffer pictures ------------------------------------------------------
// Writes frame buffer N of the simulation root as a PNG (24-bit RGB). False on
// success, true on error (with a line on standard error).
bool WriteFrameBufferPng(const std::string& SimRoot, unsigned Number, const std::string& PngPath);
// Encodes RGB rows (3 bytes a pixel, Width * 3 bytes a row) as PNG.
bool EncodePng(const uint8_t* pRgb, unsigned Width, unsigned Height, std::string* pPng);

}  // namespace Sim
