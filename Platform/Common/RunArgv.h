#pragma once
#include <string>
#include <vector>

namespace Platform::detail {
// fork/exec of an argument list with no shell; shared by both backends.
int SpawnAndWait(const std::vector<std::string>& Argv, std::string* pOutput, size_t MaxOutput);
}  // namespace Platform::detail
