// Dropping the program's own clipboard entry once the ids in it no longer mean what they did.

#include "app/application.h"

#include "app/settings.h"
#include "app/wx_text.h"
#include "platform/platform.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>

namespace pagewell::app {

void Application::forget_clipboard() {
    // Another program's data is left alone; only an entry of ours (from any database) is dropped,
    // and with it everything else on the clipboard.
    if (!wxTheClipboard->IsSupported(wxDataFormat(wxs(CLIP_FORMAT))))
        return;
    platform::empty_clipboard();
}

}  // namespace pagewell::app
