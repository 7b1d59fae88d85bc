// JUCE includes <Dbghelp.h>; MinGW-w64 ships the header in lower case, which matters on Linux.
#pragma once
#include <dbghelp.h>
