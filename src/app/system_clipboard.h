#pragma once

// The system clipboard as the clipboard commands reach it. The program uses the toolkit's; a test
// puts in one that fails a chosen step and passes the others on.

#include <wx/dataobj.h>

#include <memory>

namespace pagewell::app {

class SystemClipboard {
public:
    virtual ~SystemClipboard() = default;

    virtual bool open();
    virtual void close();
    // Takes the data whether or not it is placed.
    virtual bool set_data(std::unique_ptr<wxDataObject> data);
    // Keeps the data available after the program exits.
    virtual bool flush();
    // Asks without opening the clipboard.
    virtual bool is_supported(const wxDataFormat& format);
    virtual bool get_data(wxDataObject& data);
};

// The toolkit's clipboard (wxTheClipboard), shared by every window.
SystemClipboard& toolkit_clipboard();

}  // namespace pagewell::app
