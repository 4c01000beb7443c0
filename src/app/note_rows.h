#pragma once

// The link from a note-list row to its note: the note's id kept as the row's pointer-sized item
// data, which holds 64 bits on every 64-bit platform (a `long` would not on Windows).

#include <wx/listctrl.h>

#include <cstdint>

namespace pagewell::app {

inline void set_row_note_id(wxListCtrl* list, long row, std::int64_t note_id) {
    static_assert(sizeof(wxUIntPtr) >= sizeof(std::int64_t), "note ids need 64-bit item data");
    list->SetItemPtrData(row, static_cast<wxUIntPtr>(note_id));
}

inline std::int64_t row_note_id(const wxListCtrl* list, long row) {
    return static_cast<std::int64_t>(list->GetItemData(row));
}

}  // namespace pagewell::app
