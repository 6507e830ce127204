#pragma once

#include "platform/base/CResourceModule.h"

// Adds the dialog templates 100 (About) and 148 (Option) with their initialisation data.
void AddDialogs(CResourceModule& module);
