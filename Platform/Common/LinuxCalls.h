#pragma once

namespace Platform::detail {
// True when opendir succeeds on the path; false for a null path.
bool OpensAsDirectory(const char* pPath);
}  // namespace Platform::detail
