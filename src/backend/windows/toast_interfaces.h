/*
 * Describes, as C++ abstract classes, the binary layout of the system's toast and XML objects,
 * together with the identifiers and class names needed to obtain them. The manager's factory gives
 * a notifier for an application id, the toast factory makes a toast from an XML document,
 * delegates are registered on the toast, and the notifier shows it. Calls go by table position:
 * IUnknown fills slots 0 to 2 and IInspectable 3 to 5, so an interface's own first method is slot
 * 6. Adding, removing or reordering a declaration therefore redirects the calls after it.
 */
#pragma once
// The few Windows Runtime interfaces a toast needs, which the toolchain's headers do not declare:
// the notification manager, notifier and toast, their event arguments and delegates, and the XML
// document the toast is made of. Only the slots we call have their real parameter types; the
// others keep their place in the table with a placeholder, so that every slot's position is right.

// First: the others build on it.
#include <windows.h>

#include <eventtoken.h>
#include <inspectable.h>
#include <winstring.h>

namespace cvn::backend::windows::toast_abi {

// A slot we never call: it keeps the position of the method it stands for.
#define CVN_UNUSED_SLOT(name) virtual HRESULT STDMETHODCALLTYPE name() = 0

// These identifiers must match the system's exactly: a wrong digit makes the factory request or
// QueryInterface fail, not the build.
inline constexpr GUID kIidToastNotificationManagerStatics = {
    0x50AC103F, 0xD235, 0x4598, {0xBB, 0xEF, 0x98, 0xFE, 0x4D, 0x1A, 0x3A, 0xD4}};
inline constexpr GUID kIidToastNotifier = {
    0x75927B93, 0x03F3, 0x41EC, {0x91, 0xD3, 0x6E, 0x5B, 0xAC, 0x1B, 0x38, 0xE7}};
inline constexpr GUID kIidToastNotificationFactory = {
    0x04124B20, 0x82C6, 0x4229, {0xB1, 0x09, 0xFD, 0x9E, 0xD4, 0x66, 0x2B, 0x53}};
inline constexpr GUID kIidToastNotification = {
    0x997E2675, 0x059E, 0x4E60, {0x8B, 0x06, 0x17, 0x60, 0x91, 0x7C, 0x8B, 0x80}};
// Activation arguments arrive as a plain IInspectable, so the receiver has to query for this
// interface before it can read them.
inline constexpr GUID kIidToastActivatedEventArgs = {
    0xE3BF92F3, 0xC197, 0x436F, {0x82, 0x65, 0x06, 0x25, 0x82, 0x4F, 0x8D, 0xAC}};
inline constexpr GUID kIidToastDismissedEventArgs = {
    0x3F89D935, 0xD9CB, 0x4538, {0xA0, 0xF0, 0xFF, 0xE7, 0x65, 0x99, 0x38, 0xF8}};
inline constexpr GUID kIidToastFailedEventArgs = {
    0x35176862, 0xCFD4, 0x44F8, {0xAD, 0x64, 0xF5, 0x00, 0xFD, 0x89, 0x6C, 0x3B}};
// Node, document, element and text are separate interfaces here, none deriving from another, so
// moving between them on one object takes a QueryInterface and never a cast.
inline constexpr GUID kIidXmlNode = {0x1C741D59, 0x2122, 0x47D5, {0xA8, 0x56, 0x83, 0xF3, 0xD4, 0x21, 0x48, 0x75}};
inline constexpr GUID kIidXmlDocument = {0xF7F3A506, 0x1E87, 0x42D6, {0xBC, 0xFB, 0xB8, 0xC8, 0x09, 0xFA, 0x54, 0x94}};
inline constexpr GUID kIidXmlElement = {0x2DFB8A1F, 0x6B10, 0x4EF8, {0x9F, 0x83, 0xEF, 0xCC, 0xE8, 0xFA, 0xEC, 0x37}};
inline constexpr GUID kIidXmlText = {0xF931A4CB, 0x308D, 0x4760, {0xA1, 0xD5, 0x43, 0xB6, 0x74, 0x50, 0xAC, 0x7E}};
inline constexpr GUID kIidXmlNodeSerializer = {
    0x5CC5B382, 0xE6DD, 0x4991, {0xAB, 0xEF, 0x06, 0xD8, 0xD2, 0xE7, 0xBD, 0x0C}};
// A marker without methods of its own: an object that answers to it says it may be called directly
// from any apartment, without a proxy.
inline constexpr GUID kIidAgileObject = {0x94EA2B94, 0xE9CC, 0x49E0, {0xC0, 0xFF, 0xEE, 0x64, 0xCA, 0x8F, 0x5B, 0x90}};

// The three event delegates, each a TypedEventHandler<ToastNotification, args>: their identifiers
// are derived from these signatures (tested).
inline constexpr GUID kIidActivatedHandler = {
    0xAB54DE2D, 0x97D9, 0x5528, {0xB6, 0xAD, 0x10, 0x5A, 0xFE, 0x15, 0x65, 0x30}};
inline constexpr GUID kIidDismissedHandler = {
    0x61C2402F, 0x0ED0, 0x5A18, {0xAB, 0x69, 0x59, 0xF4, 0xAA, 0x99, 0xA3, 0x68}};
inline constexpr GUID kIidFailedHandler = {
    0x95E3E803, 0xC969, 0x5E3A, {0x97, 0x53, 0xEA, 0x2A, 0xD2, 0x2A, 0x9A, 0x33}};
// The exact characters matter, since the identifier is computed from them. The braces after the
// toast's class name hold kIidToastNotification in lower case. The second argument is the bare
// IInspectable, hence "cinterface" where the other two signatures name a class with "rc".
inline constexpr const char* kActivatedHandlerSignature =
    "pinterface({9de1c534-6ae1-11e0-84e1-18a905bcc53f};rc(Windows.UI.Notifications.ToastNotification;"
    "{997e2675-059e-4e60-8b06-1760917c8b80});cinterface(IInspectable))";
// Here the second argument is a runtime class, written as its name followed by its default
// interface, the same value as kIidToastDismissedEventArgs.
inline constexpr const char* kDismissedHandlerSignature =
    "pinterface({9de1c534-6ae1-11e0-84e1-18a905bcc53f};rc(Windows.UI.Notifications.ToastNotification;"
    "{997e2675-059e-4e60-8b06-1760917c8b80});rc(Windows.UI.Notifications.ToastDismissedEventArgs;"
    "{3f89d935-d9cb-4538-a0f0-ffe7659938f8}))";
// Differs from the dismissed signature only in the argument class and its identifier, which equals
// kIidToastFailedEventArgs.
inline constexpr const char* kFailedHandlerSignature =
    "pinterface({9de1c534-6ae1-11e0-84e1-18a905bcc53f};rc(Windows.UI.Notifications.ToastNotification;"
    "{997e2675-059e-4e60-8b06-1760917c8b80});rc(Windows.UI.Notifications.ToastFailedEventArgs;"
    "{35176862-cfd4-44f8-ad64-f500fd896c3b}))";

// Full runtime class names; activation takes them as HSTRINGs and finds the class by this text
// alone.
inline constexpr const wchar_t* kToastManagerClass = L"Windows.UI.Notifications.ToastNotificationManager";
inline constexpr const wchar_t* kToastNotificationClass = L"Windows.UI.Notifications.ToastNotification";
inline constexpr const wchar_t* kXmlDocumentClass = L"Windows.Data.Xml.Dom.XmlDocument";

// The underlying type is part of the layout: get_Reason writes a 32-bit value through a pointer to
// this enum.
enum class DismissalReason : INT32 { user_canceled = 0, application_hidden = 1, timed_out = 2 };

// Declared ahead because the signatures below name one another's types, such as the delegates
// taking a toast that is defined after them.
struct IXmlNode;
struct IXmlElement;
struct IXmlText;
struct IXmlDocument;
struct IToastNotification;

struct IXmlNode : IInspectable {
    CVN_UNUSED_SLOT(get_NodeValue);
    CVN_UNUSED_SLOT(put_NodeValue);
    CVN_UNUSED_SLOT(get_NodeType);
    CVN_UNUSED_SLOT(get_NodeName);
    CVN_UNUSED_SLOT(get_ParentNode);
    CVN_UNUSED_SLOT(get_ChildNodes);
    CVN_UNUSED_SLOT(get_FirstChild);
    CVN_UNUSED_SLOT(get_LastChild);
    CVN_UNUSED_SLOT(get_PreviousSibling);
    CVN_UNUSED_SLOT(get_NextSibling);
    CVN_UNUSED_SLOT(get_Attributes);
    CVN_UNUSED_SLOT(HasChildNodes);
    CVN_UNUSED_SLOT(get_OwnerDocument);
    CVN_UNUSED_SLOT(InsertBefore);
    CVN_UNUSED_SLOT(ReplaceChild);
    CVN_UNUSED_SLOT(RemoveChild);
    // Sixteen placeholders stand before it, so it lands on 6 + 16 = slot 22. Both pointers are
    // nodes: an element or text has to be queried for IXmlNode first.
    virtual HRESULT STDMETHODCALLTYPE AppendChild(IXmlNode* new_child, IXmlNode** appended) = 0;  // 22
    CVN_UNUSED_SLOT(CloneNode);
    CVN_UNUSED_SLOT(get_NamespaceUri);
    CVN_UNUSED_SLOT(get_LocalName);
    CVN_UNUSED_SLOT(get_Prefix);
    CVN_UNUSED_SLOT(Normalize);
    CVN_UNUSED_SLOT(put_Prefix);
};

// Derives from IInspectable and not from IXmlNode, so appending to the document itself also needs
// a query for its node interface.
struct IXmlDocument : IInspectable {
    CVN_UNUSED_SLOT(get_Doctype);
    CVN_UNUSED_SLOT(get_Implementation);
    // Like other COM out parameters, the returned interface carries a reference that the caller
    // must release.
    virtual HRESULT STDMETHODCALLTYPE get_DocumentElement(IXmlElement** element) = 0;              // 8
    // The new element belongs to the document but has no place in the tree until it is appended.
    virtual HRESULT STDMETHODCALLTYPE CreateElement(HSTRING tag_name, IXmlElement** element) = 0;  // 9
    CVN_UNUSED_SLOT(CreateDocumentFragment);
    virtual HRESULT STDMETHODCALLTYPE CreateTextNode(HSTRING data, IXmlText** text) = 0;  // 11
    CVN_UNUSED_SLOT(CreateComment);
    CVN_UNUSED_SLOT(CreateProcessingInstruction);
    CVN_UNUSED_SLOT(CreateAttribute);
    CVN_UNUSED_SLOT(CreateEntityReference);
    CVN_UNUSED_SLOT(GetElementsByTagName);
    CVN_UNUSED_SLOT(CreateCDataSection);
    CVN_UNUSED_SLOT(get_DocumentUri);
    CVN_UNUSED_SLOT(CreateAttributeNS);
    CVN_UNUSED_SLOT(CreateElementNS);
    CVN_UNUSED_SLOT(GetElementById);
    CVN_UNUSED_SLOT(ImportNode);
};

struct IXmlElement : IInspectable {
    CVN_UNUSED_SLOT(get_TagName);
    CVN_UNUSED_SLOT(GetAttribute);
    // Takes the value as data, so it must be passed unescaped; escaping it first would show the
    // escapes to the reader.
    virtual HRESULT STDMETHODCALLTYPE SetAttribute(HSTRING name, HSTRING value) = 0;  // 8
    CVN_UNUSED_SLOT(RemoveAttribute);
    CVN_UNUSED_SLOT(GetAttributeNode);
    CVN_UNUSED_SLOT(SetAttributeNode);
    CVN_UNUSED_SLOT(RemoveAttributeNode);
    CVN_UNUSED_SLOT(GetElementsByTagName);
    CVN_UNUSED_SLOT(SetAttributeNS);
    CVN_UNUSED_SLOT(GetAttributeNS);
    CVN_UNUSED_SLOT(RemoveAttributeNS);
    CVN_UNUSED_SLOT(SetAttributeNodeNS);
    CVN_UNUSED_SLOT(GetAttributeNodeNS);
};

// None of its own methods is called; the type exists so that CreateTextNode has a typed result,
// which is then queried for IXmlNode.
struct IXmlText : IInspectable {
    CVN_UNUSED_SLOT(SplitText);
};

struct IXmlNodeSerializer : IInspectable {
    // The caller owns the returned string and has to free it with WindowsDeleteString or hand it
    // to an owner that does.
    virtual HRESULT STDMETHODCALLTYPE GetXml(HSTRING* xml) = 0;  // 6
    CVN_UNUSED_SLOT(get_InnerText);
    CVN_UNUSED_SLOT(put_InnerText);
};

struct IToastActivatedEventArgs : IInspectable {
    // Returns an owned HSTRING; a null one is the valid form of an empty string, not a failure.
    virtual HRESULT STDMETHODCALLTYPE get_Arguments(HSTRING* arguments) = 0;  // 6
};

struct IToastDismissedEventArgs : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Reason(DismissalReason* reason) = 0;  // 6
};

struct IToastFailedEventArgs : IInspectable {
    // The method's own HRESULT tells whether the read worked; the toast's failure is the value
    // written to `code`.
    virtual HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* code) = 0;  // 6
};

// Delegates derive from IUnknown alone: Invoke is slot 3.
struct IActivatedHandler : IUnknown {
    // `sender` and `args` are borrowed for the length of the call; a handler that keeps either
    // must add a reference.
    virtual HRESULT STDMETHODCALLTYPE Invoke(IToastNotification* sender, IInspectable* args) = 0;
};
struct IDismissedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(IToastNotification* sender, IToastDismissedEventArgs* args) = 0;
};
struct IFailedHandler : IUnknown {
    virtual HRESULT STDMETHODCALLTYPE Invoke(IToastNotification* sender, IToastFailedEventArgs* args) = 0;
};

// The events sit in the order dismissed, activated, failed, at slots 9 to 14, each add followed by
// its remove.
struct IToastNotification : IInspectable {
    virtual HRESULT STDMETHODCALLTYPE get_Content(IXmlDocument** content) = 0;  // 6
    CVN_UNUSED_SLOT(put_ExpirationTime);
    CVN_UNUSED_SLOT(get_ExpirationTime);
    // Fills `token`, which is valid only for remove_Dismissed on this same toast.
    virtual HRESULT STDMETHODCALLTYPE add_Dismissed(IDismissedHandler* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Dismissed(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_Activated(IActivatedHandler* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Activated(EventRegistrationToken token) = 0;
    virtual HRESULT STDMETHODCALLTYPE add_Failed(IFailedHandler* handler, EventRegistrationToken* token) = 0;
    virtual HRESULT STDMETHODCALLTYPE remove_Failed(EventRegistrationToken token) = 0;  // 14
};

struct IToastNotifier : IInspectable {
    // Success means the system accepted the toast, not that anyone has seen it; what happens next
    // comes through the events.
    virtual HRESULT STDMETHODCALLTYPE Show(IToastNotification* notification) = 0;  // 6
    CVN_UNUSED_SLOT(Hide);
    CVN_UNUSED_SLOT(get_Setting);
    CVN_UNUSED_SLOT(AddToSchedule);
    CVN_UNUSED_SLOT(RemoveFromSchedule);
    CVN_UNUSED_SLOT(GetScheduledToastNotifications);
};

struct IToastNotificationFactory : IInspectable {
    // Slot 6. The content is handed over when the toast is created, so the document must be
    // complete before this call.
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotification(IXmlDocument* content, IToastNotification** toast) = 0;
};

struct IToastNotificationManagerStatics : IInspectable {
    CVN_UNUSED_SLOT(CreateToastNotifier);
    // Takes the application id explicitly, as a desktop program without package identity must; the
    // placeholder before it is the form that relies on that identity.
    virtual HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING app_id, IToastNotifier** notifier) = 0;  // 7
    CVN_UNUSED_SLOT(GetTemplateContent);
};

#undef CVN_UNUSED_SLOT

}  // namespace cvn::backend::windows::toast_abi
