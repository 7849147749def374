// The menu program's colours and styles are the framework's menu tables.
#include "ButtonStyle.h"
#include "LabelStyle.h"
#include "MenuStyleTables.h"
#include "SysColor.h"

void cSysColor::AddColors() { FpMenuTables::AddColors(); }
void cButtonStyle::AddStyles() { FpMenuTables::AddButtonStyles(); }
void cLabelStyle::AddStyles() { FpMenuTables::AddLabelStyles(); }
