#include "platform/kernel/Kernel.h"

#include "platform/kernel/KernelObject.h"

#include <chrono>
#include <thread>

HANDLE CreateEvent(void*, BOOL manualReset, BOOL initialState, const char*) {
    return new KernelObject(manualReset != FALSE, initialState != FALSE);
}

BOOL SetEvent(HANDLE event) {
    if (!event)
        return FALSE;
    event->Signal();
    return TRUE;
}

BOOL ResetEvent(HANDLE event) {
    if (!event)
        return FALSE;
    event->Reset();
    return TRUE;
}

DWORD WaitForSingleObject(HANDLE object, DWORD timeoutMs) {
    if (!object)
        return WAIT_FAILED;
    return object->Wait(timeoutMs) ? WAIT_OBJECT_0 : WAIT_TIMEOUT;
}

BOOL CloseHandle(HANDLE object) {
    if (!object)
        return FALSE;
    object->Release();
    return TRUE;
}

void InitializeCriticalSection(CRITICAL_SECTION*) {}

void EnterCriticalSection(CRITICAL_SECTION* section) NO_THREAD_SAFETY_ANALYSIS {
    section->mutex.lock();
}

void LeaveCriticalSection(CRITICAL_SECTION* section) NO_THREAD_SAFETY_ANALYSIS {
    section->mutex.unlock();
}

void Sleep(DWORD milliseconds) {
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

DWORD GetTickCount() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch();
    return DWORD(std::chrono::duration_cast<std::chrono::milliseconds>(now).count());
}
