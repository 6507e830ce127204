#pragma once
// The pictures and icons of res/, embedded at build time.

#include "platform/CResourceModule.h"

void AddEmbeddedResources(CResourceModule& module);
