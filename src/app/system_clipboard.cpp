/*
 * Forwards each clipboard step to the toolkit's one global clipboard and holds no state itself.
 */
#include "app/system_clipboard.h"

#include <wx/clipbrd.h>

namespace pagewell::app {

bool SystemClipboard::open() { return wxTheClipboard->Open(); }

void SystemClipboard::close() { wxTheClipboard->Close(); }

// The toolkit's clipboard owns the raw pointer from here, so release() prevents a second delete.
bool SystemClipboard::set_data(std::unique_ptr<wxDataObject> data) { return wxTheClipboard->SetData(data.release()); }

bool SystemClipboard::flush() { return wxTheClipboard->Flush(); }

bool SystemClipboard::is_supported(const wxDataFormat& format) { return wxTheClipboard->IsSupported(format); }

bool SystemClipboard::get_data(wxDataObject& data) { return wxTheClipboard->GetData(data); }

SystemClipboard& toolkit_clipboard() {
    static SystemClipboard clipboard;
    return clipboard;
}

}  // namespace pagewell::app
