#pragma once
// The program's names and the texts of its command line, as the platform shows them.

#include "platform/base/ProgramInfo.h"

const ProgramInfo& SkelvorProgram();
