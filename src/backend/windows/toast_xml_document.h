#pragma once
// The toast document made through the system's XML document class: each element created, its
// attributes set and its text added as a text node, so that nothing of the page is parsed.

#include <windows.h>

#include "backend/windows/runtime_com_ref.h"
#include "backend/windows/toast_document.h"
#include "backend/windows/toast_interfaces.h"

namespace cvn::backend::windows {

// A string of the runtime's own, deleted with its holder.
class HString {
public:
    explicit HString(std::wstring_view text);
    ~HString();
    HString(const HString&) = delete;
    HString& operator=(const HString&) = delete;
    HSTRING get() const { return handle_; }

private:
    HSTRING handle_ = nullptr;
};

// The text of a string the runtime handed over; deletes it.
std::wstring take_hstring(HSTRING handle);

// The document with `root` as its element, or the failing call's result. The thread must have
// entered an apartment.
HRESULT make_toast_xml(const ToastElement& root, ComRef<toast_abi::IXmlDocument>& document);

}  // namespace cvn::backend::windows
