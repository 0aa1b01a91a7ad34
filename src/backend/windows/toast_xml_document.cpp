/*
 * Turns a ToastElement tree into live nodes of the runtime's XML document class. make_toast_xml
 * activates the document and hands its root node to add_element, which recurses through the tree
 * and attaches nodes with append. Every step returns an HRESULT, and the first failure ends the
 * walk. HString owns the strings passed into these calls, while take_hstring takes over one
 * received from the runtime.
 */
#include "backend/windows/toast_xml_document.h"

#include <roapi.h>

#include "backend/windows/wide_text.h"

namespace cvn::backend::windows {
namespace {

using toast_abi::IXmlDocument;
using toast_abi::IXmlElement;
using toast_abi::IXmlNode;
using toast_abi::IXmlText;

// AppendChild wants an IXmlNode, so the child is asked for that interface first. The node it hands
// back is not needed and is released on return.
HRESULT append(IXmlNode* parent, IUnknown* child) {
    ComRef<IXmlNode> node;
    HRESULT hr = child->QueryInterface(toast_abi::kIidXmlNode, reinterpret_cast<void**>(node.out()));
    if (FAILED(hr)) return hr;
    ComRef<IXmlNode> appended;
    return parent->AppendChild(node.get(), appended.out());
}

HRESULT add_element(IXmlDocument* document, IXmlNode* parent, const ToastElement& element) {
    ComRef<IXmlElement> created;
    HRESULT hr = document->CreateElement(HString(to_wide(element.name)).get(), created.out());
    if (FAILED(hr)) return hr;
    if (!created) return E_POINTER;
    for (const auto& [name, value] : element.attributes) {
        hr = created->SetAttribute(HString(to_wide(name)).get(), HString(to_wide(value)).get());
        if (FAILED(hr)) return hr;
    }
    ComRef<IXmlNode> node = created.query<IXmlNode>(toast_abi::kIidXmlNode);
    if (!node) return E_NOINTERFACE;
    // An empty text needs no node: the element is written the same either way.
    if (element.text && !element.text->empty()) {
        ComRef<IXmlText> text;
        hr = document->CreateTextNode(HString(to_wide(*element.text)).get(), text.out());
        if (FAILED(hr)) return hr;
        if (!text) return E_POINTER;
        hr = append(node.get(), text.get());
        if (FAILED(hr)) return hr;
    }
    // Children go in before the element itself is attached to its parent, so a failure further
    // down leaves the parent without a half-filled element.
    for (const ToastElement& child : element.children) {
        hr = add_element(document, node.get(), child);
        if (FAILED(hr)) return hr;
    }
    return append(parent, created.get());
}

}  // namespace

// A failed creation leaves the null handle, which the runtime reads as the empty string.
HString::HString(std::wstring_view text) {
    if (FAILED(WindowsCreateString(text.data(), static_cast<UINT32>(text.size()), &handle_))) handle_ = nullptr;
}

HString::~HString() {
    if (handle_ != nullptr) WindowsDeleteString(handle_);
}

std::wstring take_hstring(HSTRING handle) {
    UINT32 length = 0;
    const wchar_t* buffer = WindowsGetStringRawBuffer(handle, &length);
    // The length is passed along, so a null character inside the text does not cut it short.
    std::wstring text(buffer != nullptr ? buffer : L"", buffer != nullptr ? length : 0);
    if (handle != nullptr) WindowsDeleteString(handle);
    return text;
}

HRESULT make_toast_xml(const ToastElement& root, ComRef<IXmlDocument>& document) {
    ComRef<IInspectable> instance;
    HRESULT hr = RoActivateInstance(HString(toast_abi::kXmlDocumentClass).get(), instance.out());
    if (FAILED(hr)) return hr;
    ComRef<IXmlDocument> made = instance.query<IXmlDocument>(toast_abi::kIidXmlDocument);
    if (!made) return E_NOINTERFACE;
    ComRef<IXmlNode> as_node = made.query<IXmlNode>(toast_abi::kIidXmlNode);
    if (!as_node) return E_NOINTERFACE;
    hr = add_element(made.get(), as_node.get(), root);
    if (FAILED(hr)) return hr;
    // Assigned only once the whole tree stands: on failure the caller's reference is left as it
    // was.
    document = std::move(made);
    return S_OK;
}

}  // namespace cvn::backend::windows
