// The editor's name as a screen reader reads it on Windows: through MSAA, from the window handle
// of the editor that the main window makes, as an assistive program asks for it.

#include "app/window_fixture.h"

#include <wx/textctrl.h>

#include <windows.h>
#include <oleacc.h>

#include <string>

namespace pw_app_test {
namespace {

TEST_F(WindowTest, TheEditorsAccessibleNameIsNoteContent) {
    open();
    const auto editor = static_cast<HWND>(window->notefield->GetHWND());
    IAccessible* accessible = nullptr;
    ASSERT_EQ(AccessibleObjectFromWindow(editor, static_cast<DWORD>(OBJID_CLIENT), __uuidof(IAccessible),
                                         reinterpret_cast<void**>(&accessible)),
              S_OK);
    ASSERT_NE(accessible, nullptr);

    VARIANT self;
    VariantInit(&self);
    self.vt = VT_I4;
    self.lVal = CHILDID_SELF;
    BSTR name = nullptr;
    EXPECT_EQ(accessible->get_accName(self, &name), S_OK);
    const std::wstring read = name ? std::wstring(name, SysStringLen(name)) : std::wstring();
    EXPECT_EQ(read, L"Note Content");
    SysFreeString(name);
    accessible->Release();
}

}  // namespace
}  // namespace pw_app_test
