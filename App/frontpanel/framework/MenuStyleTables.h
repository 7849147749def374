#pragma once
// The menu program's colours and styles (both screen sizes; the 480x272 build
// differs in a few entries). panelmenu's cSysColor::AddColors,
// cButtonStyle::AddStyles and cLabelStyle::AddStyles call these.

namespace FpMenuTables {
void AddColors();
void AddButtonStyles();
void AddLabelStyles();
}  // namespace FpMenuTables
