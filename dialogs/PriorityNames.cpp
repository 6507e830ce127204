#include "dialogs/PriorityNames.h"

#include <array>

namespace {

struct PriorityEntry {
    const char* name;
    int value;
};

constexpr std::array<PriorityEntry, 7> kPriorities = {{
    {"THREAD_PRIORITY_TIME_CRITICAL", 15},
    {"THREAD_PRIORITY_HIGHEST", 2},
    {"THREAD_PRIORITY_ABOVE_NORMAL", 1},
    {"THREAD_PRIORITY_NORMAL", 0},
    {"THREAD_PRIORITY_BELOW_NORMAL", -1},
    {"THREAD_PRIORITY_LOWEST", -2},
    {"THREAD_PRIORITY_IDLE", -15},
}};

constexpr const char* kUnknownName = "THREAD_PRIORITY_NORMAL";

} // namespace

CString PriorityName(int value) {
    for (const PriorityEntry& entry : kPriorities)
        if (entry.value == value)
            return entry.name;
    return kUnknownName;
}

int PriorityValue(const CString& name, int current) {
    for (const PriorityEntry& entry : kPriorities)
        if (name == entry.name)
            return entry.value;
    return current;
}
