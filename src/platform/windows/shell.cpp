// Desktop services of the Windows shell: the process's application id, the beep, the clipboard.

#include "platform/platform.h"
#include "platform/system.h"
#include "platform/windows/win32.h"

#include <ole2.h>

namespace pagewell::platform {

void set_app_user_model_id(const std::string& id) {
    // Looked up at run time: systems without the call simply keep the default grouping.
    using SetAppId = HRESULT(WINAPI*)(PCWSTR);
    HMODULE shell32 = ::GetModuleHandleW(L"shell32.dll");
    if (!shell32)
        shell32 = ::LoadLibraryExW(L"shell32.dll", nullptr, LOAD_LIBRARY_SEARCH_SYSTEM32);
    if (!shell32)
        return;
    const FARPROC proc = ::GetProcAddress(shell32, "SetCurrentProcessExplicitAppUserModelID");
    if (!proc)
        return;
    const auto set_app_id = reinterpret_cast<SetAppId>(reinterpret_cast<void (*)()>(proc));
    const std::wstring wide_id = win32::widen(id);
    set_app_id(wide_id.c_str());
}

void keep_clipboard_contents() {
    // Renders every format of the object this thread placed and lets go of it; leaves another
    // program's data alone.
    ::OleFlushClipboard();
}

namespace detail {

void system_beep(int frequency_hz, int duration_ms) {
    // Returns when the tone has ended; a frequency the speaker cannot sound is silently skipped.
    if (frequency_hz > 0 && duration_ms > 0)
        ::Beep(static_cast<DWORD>(frequency_hz), static_cast<DWORD>(duration_ms));
}

bool system_empty_clipboard() {
    if (!::OpenClipboard(nullptr))
        return false;
    const bool emptied = ::EmptyClipboard() != 0;
    ::CloseClipboard();
    return emptied;
}

}  // namespace detail

}  // namespace pagewell::platform
