#pragma once

#include "platform/CResourceModule.h"

// Adds the dialog templates 100 (About) and 148 (Option) with their initialisation data.
void AddDialogs(CResourceModule& module);
