// A stand-in for the system's toast and XML document classes, which Wine does not have: the
// activation export the system's class lookup calls, registered for the three class names in the
// test's Wine prefix. The XML document keeps the elements it is given and writes them back as
// text; the notifier records each toast it shows with its application id and document; a test in
// the same process raises a shown toast's Activated, Dismissed or Failed.

// The one file of this library: it defines the system's interface identifiers it uses.
#include <initguid.h>

#include "backend/windows/toast_interfaces.h"

#include <activation.h>

#include <atomic>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

using namespace cvn::backend::windows::toast_abi;

// Converts UTF-16 to UTF-8 in two calls: the first only measures, the second fills a string of
// that size. Because the length is passed explicitly, no terminator is counted and embedded NULs
// survive. A single é is one unit in and two bytes out. Length 0 returns early, since
// WideCharToMultiByte treats a zero length as an error.
std::string narrow(const wchar_t* text, std::size_t length) {
    if (length == 0) return {};
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text, static_cast<int>(length), out.data(), size, nullptr, nullptr);
    return out;
}
// A null HSTRING is the empty string, for which the system reports length 0, so it comes out as an
// empty std::string.
std::string narrow(HSTRING text) {
    UINT32 length = 0;
    const wchar_t* raw = WindowsGetStringRawBuffer(text, &length);
    return narrow(raw, length);
}
// Makes a single pass over the input, so an ampersand that it writes itself is not escaped again:
// R&D becomes R&amp;D. Working byte by byte does not damage UTF-8, because each byte of a
// multi-byte character is above the ASCII range and falls to the default case.
std::string escaped(const std::string& text) {
    std::string out;
    for (char c : text) {
        switch (c) {
            case '&':
                out += "&amp;";
                break;
            case '<':
                out += "&lt;";
                break;
            case '>':
                out += "&gt;";
                break;
            case '"':
                out += "&quot;";
                break;
            case '\'':
                out += "&#39;";
                break;
            default:
                out += c;
        }
    }
    return out;
}

#define CVN_NOT_HERE(name) \
    HRESULT STDMETHODCALLTYPE name() override { return E_NOTIMPL; }

// IUnknown and IInspectable for one object, answering the identifiers it lists.
#define CVN_INSPECTABLE(list)                                                   \
    std::atomic<ULONG> references_{1};                                          \
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override { \
        if (out == nullptr) return E_POINTER;                                   \
        *out = nullptr;                                                         \
        list if (*out == nullptr) return E_NOINTERFACE;                         \
        AddRef();                                                               \
        return S_OK;                                                            \
    }                                                                           \
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }         \
    ULONG STDMETHODCALLTYPE Release() override {                                \
        const ULONG left = --references_;                                       \
        if (left == 0) delete this;                                             \
        return left;                                                            \
    }                                                                           \
    HRESULT STDMETHODCALLTYPE GetIids(ULONG* count, IID** iids) override {      \
        *count = 0;                                                             \
        *iids = nullptr;                                                        \
        return S_OK;                                                            \
    }                                                                           \
    HRESULT STDMETHODCALLTYPE GetRuntimeClassName(HSTRING* name) override {     \
        *name = nullptr;                                                        \
        return S_OK;                                                            \
    }                                                                           \
    HRESULT STDMETHODCALLTYPE GetTrustLevel(TrustLevel* level) override {       \
        *level = BaseTrust;                                                     \
        return S_OK;                                                            \
    }
// Must come first in the list given to CVN_INSPECTABLE, because it opens the if chain that
// CVN_ALSO continues. An object with several interfaces has several IUnknown bases. The cast picks
// one of them, so a query for IUnknown gives the same pointer each time, as COM identity requires.
#define CVN_ANSWER(Interface, own)                                                                  \
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IInspectable) || IsEqualIID(iid, own)) \
        *out = static_cast<Interface*>(this);
// Starts with else, so it can only follow CVN_ANSWER or another CVN_ALSO. The cast adjusts the
// pointer to the base that carries this interface's vtable.
#define CVN_ALSO(Interface, own) else if (IsEqualIID(iid, own))* out = static_cast<Interface*>(this);

// A node of the stand-in document: an element or a text.
struct Node {
    // Chooses how written() treats the node: a text node uses only its name, as content, and its
    // attributes and children are ignored.
    bool text = false;
    std::string name;  // the text's content for a text node
    std::vector<std::pair<std::string, std::string>> attributes;
    std::vector<std::shared_ptr<Node>> children;
};

// Serializes the tree depth first, with attributes in the order they were set and children in the
// order they were appended. Attribute values and text are escaped here, so nodes hold raw text. An
// element without children closes itself, while one with an empty text child still gets separate
// opening and closing tags.
std::string written(const Node& node) {
    if (node.text) return escaped(node.name);
    std::string xml = "<" + node.name;
    for (const auto& [name, value] : node.attributes) xml += " " + name + "=\"" + escaped(value) + "\"";
    if (node.children.empty()) return xml + "/>";
    xml += ">";
    for (const auto& child : node.children) xml += written(*child);
    return xml + "</" + node.name + ">";
}

struct XmlObject;
// Declared ahead because XmlObject::AppendChild calls it, while its body needs the complete
// XmlObject for the dynamic_cast.
std::shared_ptr<Node> node_of(IXmlNode* node);

// An element or text node: its node interface and its own.
struct XmlObject final : IXmlNode, IXmlElement, IXmlText {
    // Shared with the parent's child list once appended. The tree therefore outlives the COM
    // object, and attributes or children added through the object after appending still reach the
    // document.
    std::shared_ptr<Node> node = std::make_shared<Node>();
    CVN_INSPECTABLE(CVN_ANSWER(IXmlNode, kIidXmlNode) CVN_ALSO(IXmlElement, kIidXmlElement)
                        CVN_ALSO(IXmlText, kIidXmlText))
    HRESULT STDMETHODCALLTYPE AppendChild(IXmlNode* child, IXmlNode** appended) override {
        // Checked before node_of, which would otherwise turn a null child into an empty node.
        if (child == nullptr) return E_POINTER;
        node->children.push_back(node_of(child));
        // The pointer handed back through appended is a reference of its own, which the caller
        // must release apart from the one it already holds on child.
        child->AddRef();
        *appended = child;
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE SetAttribute(HSTRING name, HSTRING value) override {
        node->attributes.emplace_back(narrow(name), narrow(value));
        return S_OK;
    }
    // clang-format off
    CVN_NOT_HERE(get_NodeValue) CVN_NOT_HERE(put_NodeValue) CVN_NOT_HERE(get_NodeType) CVN_NOT_HERE(get_NodeName)
    CVN_NOT_HERE(get_ParentNode) CVN_NOT_HERE(get_ChildNodes) CVN_NOT_HERE(get_FirstChild) CVN_NOT_HERE(get_LastChild)
    CVN_NOT_HERE(get_PreviousSibling) CVN_NOT_HERE(get_NextSibling) CVN_NOT_HERE(get_Attributes)
    CVN_NOT_HERE(HasChildNodes) CVN_NOT_HERE(get_OwnerDocument) CVN_NOT_HERE(InsertBefore) CVN_NOT_HERE(ReplaceChild)
    CVN_NOT_HERE(RemoveChild) CVN_NOT_HERE(CloneNode) CVN_NOT_HERE(get_NamespaceUri) CVN_NOT_HERE(get_LocalName)
    CVN_NOT_HERE(get_Prefix) CVN_NOT_HERE(Normalize) CVN_NOT_HERE(put_Prefix) CVN_NOT_HERE(get_TagName)
    CVN_NOT_HERE(GetAttribute) CVN_NOT_HERE(RemoveAttribute) CVN_NOT_HERE(GetAttributeNode)
    CVN_NOT_HERE(SetAttributeNode) CVN_NOT_HERE(RemoveAttributeNode) CVN_NOT_HERE(GetElementsByTagName)
    CVN_NOT_HERE(SetAttributeNS) CVN_NOT_HERE(GetAttributeNS) CVN_NOT_HERE(RemoveAttributeNS)
    CVN_NOT_HERE(SetAttributeNodeNS) CVN_NOT_HERE(GetAttributeNodeNS) CVN_NOT_HERE(SplitText)
    // clang-format on
};

// The document: its own interface, its node (the root goes under it) and its serializer.
struct DocumentObject final : IXmlDocument, IXmlNode, IXmlNodeSerializer {
    // A nameless container for the top-level nodes. GetXml writes its children and not the
    // container, so its empty name does not show up in the text.
    std::shared_ptr<Node> root = std::make_shared<Node>();
    CVN_INSPECTABLE(CVN_ANSWER(IXmlDocument, kIidXmlDocument) CVN_ALSO(IXmlNode, kIidXmlNode)
                        CVN_ALSO(IXmlNodeSerializer, kIidXmlNodeSerializer))
    HRESULT STDMETHODCALLTYPE get_DocumentElement(IXmlElement**) override { return E_NOTIMPL; }
    // The caller receives the reference the new object was born with. The element is not part of
    // the document until it is passed to an AppendChild.
    HRESULT STDMETHODCALLTYPE CreateElement(HSTRING tag, IXmlElement** element) override {
        auto* made = new XmlObject();
        made->node->name = narrow(tag);
        *element = static_cast<IXmlElement*>(made);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE CreateTextNode(HSTRING data, IXmlText** text) override {
        auto* made = new XmlObject();
        // Without this flag, written() would print the data as an element name instead of escaped
        // content.
        made->node->text = true;
        made->node->name = narrow(data);
        *text = static_cast<IXmlText*>(made);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE AppendChild(IXmlNode* child, IXmlNode** appended) override {
        if (child == nullptr) return E_POINTER;
        // Goes under the container node, so the first appended element becomes the outermost one
        // in the text.
        root->children.push_back(node_of(child));
        child->AddRef();
        *appended = child;
        return S_OK;
    }
    // Builds the text anew from the tree at each call, so it shows the state at that moment. The
    // nodes hold UTF-8 and an HSTRING holds UTF-16, hence the conversion back. An empty document
    // measures as size 0 and yields an empty string. The caller owns the returned string and must
    // delete it.
    HRESULT STDMETHODCALLTYPE GetXml(HSTRING* xml) override {
        std::string all;
        for (const auto& child : root->children) all += written(*child);
        const int size = MultiByteToWideChar(CP_UTF8, 0, all.data(), static_cast<int>(all.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(size), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, all.data(), static_cast<int>(all.size()), wide.data(), size);
        return WindowsCreateString(wide.data(), static_cast<UINT32>(wide.size()), xml);
    }
    // clang-format off
    CVN_NOT_HERE(get_Doctype) CVN_NOT_HERE(get_Implementation) CVN_NOT_HERE(CreateDocumentFragment)
    CVN_NOT_HERE(CreateComment) CVN_NOT_HERE(CreateProcessingInstruction) CVN_NOT_HERE(CreateAttribute)
    CVN_NOT_HERE(CreateEntityReference) CVN_NOT_HERE(GetElementsByTagName) CVN_NOT_HERE(CreateCDataSection)
    CVN_NOT_HERE(get_DocumentUri) CVN_NOT_HERE(CreateAttributeNS) CVN_NOT_HERE(CreateElementNS)
    CVN_NOT_HERE(GetElementById) CVN_NOT_HERE(ImportNode)
    CVN_NOT_HERE(get_NodeValue) CVN_NOT_HERE(put_NodeValue) CVN_NOT_HERE(get_NodeType) CVN_NOT_HERE(get_NodeName)
    CVN_NOT_HERE(get_ParentNode) CVN_NOT_HERE(get_ChildNodes) CVN_NOT_HERE(get_FirstChild) CVN_NOT_HERE(get_LastChild)
    CVN_NOT_HERE(get_PreviousSibling) CVN_NOT_HERE(get_NextSibling) CVN_NOT_HERE(get_Attributes)
    CVN_NOT_HERE(HasChildNodes) CVN_NOT_HERE(get_OwnerDocument) CVN_NOT_HERE(InsertBefore) CVN_NOT_HERE(ReplaceChild)
    CVN_NOT_HERE(RemoveChild) CVN_NOT_HERE(CloneNode) CVN_NOT_HERE(get_NamespaceUri) CVN_NOT_HERE(get_LocalName)
    CVN_NOT_HERE(get_Prefix) CVN_NOT_HERE(Normalize) CVN_NOT_HERE(put_Prefix)
    CVN_NOT_HERE(get_InnerText) CVN_NOT_HERE(put_InnerText)
    // clang-format on
};

// Only this stand-in's own nodes are ever appended, as the program never mixes documents.
std::shared_ptr<Node> node_of(IXmlNode* node) {
    // The cast looks at the real object behind the interface. Another kind of node, such as a
    // DocumentObject, fails it and is represented by a fresh node with no link to the original.
    if (auto* element = dynamic_cast<XmlObject*>(node)) return element->node;
    return std::make_shared<Node>();
}

// Event data for an activation. StandinToastRaise fills in the text before it invokes the handler,
// and each get_Arguments call creates a new string that its caller must delete.
struct ActivatedArgs final : IToastActivatedEventArgs {
    std::wstring arguments;
    CVN_INSPECTABLE(CVN_ANSWER(IToastActivatedEventArgs, kIidToastActivatedEventArgs))
    HRESULT STDMETHODCALLTYPE get_Arguments(HSTRING* out) override {
        return WindowsCreateString(arguments.data(), static_cast<UINT32>(arguments.size()), out);
    }
};
struct DismissedArgs final : IToastDismissedEventArgs {
    // StandinToastRaise does not change this, so a raised dismissal reports user_canceled.
    DismissalReason reason = DismissalReason::user_canceled;
    CVN_INSPECTABLE(CVN_ANSWER(IToastDismissedEventArgs, kIidToastDismissedEventArgs))
    HRESULT STDMETHODCALLTYPE get_Reason(DismissalReason* out) override {
        *out = reason;
        return S_OK;
    }
};
// Carries no state: the error code a handler reads is the fixed E_FAIL.
struct FailedArgs final : IToastFailedEventArgs {
    CVN_INSPECTABLE(CVN_ANSWER(IToastFailedEventArgs, kIidToastFailedEventArgs))
    HRESULT STDMETHODCALLTYPE get_ErrorCode(HRESULT* out) override {
        *out = E_FAIL;
        return S_OK;
    }
};

// Guards the record, the list of shown toasts and the handler slots of every ToastObject. It is
// not recursive, so note() relies on its caller's hold, and handlers have to be invoked after it
// is released.
std::mutex lock;
// Calls in the order they were noted. StandinToasts can empty it, which leaves the list of shown
// toasts as it was.
std::vector<std::string> record;

// Also written, line by line, to the file CVN_TOAST_STANDIN_RECORD names, for a test that runs the
// program in a process of its own. Called with `lock` held.
void note(std::string line) {
    char path[MAX_PATH];
    // The result is 0 when the variable is unset, and at least MAX_PATH when the value does not
    // fit, since it is then the size needed. Both cases skip the file and leave only the record in
    // memory.
    const DWORD length = GetEnvironmentVariableA("CVN_TOAST_STANDIN_RECORD", path, MAX_PATH);
    if (length != 0 && length < MAX_PATH) {
        // Append access puts each write at the current end of the file, and OPEN_ALWAYS creates it
        // on first use. Sharing lets a test read the file while the program is still running.
        HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                                  FILE_ATTRIBUTE_NORMAL, nullptr);
        // Failing to open the file is not reported to the caller; the line still goes into the
        // record below.
        if (file != INVALID_HANDLE_VALUE) {
            const std::string text = line + "\n";
            DWORD written = 0;
            // The line and its newline go out in one write, and the file is closed after each
            // line, so no text waits in a buffer of this process.
            WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
            CloseHandle(file);
        }
    }
    // Moved last, because the file text above is built from the same string.
    record.push_back(std::move(line));
}

// A toast with room for one handler per event. Its xml is the document text taken when
// ToastFactory created it, so later changes to the document do not show. A filled slot owns a
// reference to its handler, and the slots are read and written under the lock.
struct ToastObject final : IToastNotification {
    std::string xml;
    IActivatedHandler* activated = nullptr;
    IDismissedHandler* dismissed = nullptr;
    IFailedHandler* failed = nullptr;
    CVN_INSPECTABLE(CVN_ANSWER(IToastNotification, kIidToastNotification))
    HRESULT STDMETHODCALLTYPE get_Content(IXmlDocument**) override { return E_NOTIMPL; }
    // clang-format off
    CVN_NOT_HERE(put_ExpirationTime)
    // clang-format on
    // clang-format off
    CVN_NOT_HERE(get_ExpirationTime)
    // clang-format on
    // Each handler is asked for its delegate's identifier, as the system does before it keeps one.
    template <class H>
    HRESULT keep(H* handler, const GUID& iid, H*& slot, EventRegistrationToken* token, const char* name) {
        // QueryInterface both checks that the handler knows its delegate identifier and returns a
        // new reference. That reference is the one the slot keeps, so there is no separate AddRef.
        H* checked = nullptr;
        if (handler == nullptr || FAILED(handler->QueryInterface(iid, reinterpret_cast<void**>(&checked)))) {
            return E_NOINTERFACE;
        }
        // Taken only after the query, so the handler's own code does not run while the lock is
        // held.
        std::scoped_lock hold(lock);
        slot = checked;
        // The token is the handler's address. The remove methods ignore the token they get, since
        // each event has its own slot.
        token->value = reinterpret_cast<std::intptr_t>(checked);
        note(name);
        return S_OK;
    }
    // Empties the slot and notes the call. Removing when nothing is registered is noted too and
    // also succeeds, so the record shows each remove call.
    template <class H>
    HRESULT drop(H*& slot, const char* name) {
        std::scoped_lock hold(lock);
        // Gives up the reference taken in keep(). A raise already under way holds one of its own,
        // so this release does not end the handler beneath it.
        if (slot != nullptr) slot->Release();
        slot = nullptr;
        note(name);
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE add_Dismissed(IDismissedHandler* h, EventRegistrationToken* t) override {
        return keep(h, kIidDismissedHandler, dismissed, t, "Toast.add_Dismissed");
    }
    HRESULT STDMETHODCALLTYPE remove_Dismissed(EventRegistrationToken) override {
        return drop(dismissed, "Toast.remove_Dismissed");
    }
    HRESULT STDMETHODCALLTYPE add_Activated(IActivatedHandler* h, EventRegistrationToken* t) override {
        return keep(h, kIidActivatedHandler, activated, t, "Toast.add_Activated");
    }
    HRESULT STDMETHODCALLTYPE remove_Activated(EventRegistrationToken) override {
        return drop(activated, "Toast.remove_Activated");
    }
    HRESULT STDMETHODCALLTYPE add_Failed(IFailedHandler* h, EventRegistrationToken* t) override {
        return keep(h, kIidFailedHandler, failed, t, "Toast.add_Failed");
    }
    HRESULT STDMETHODCALLTYPE remove_Failed(EventRegistrationToken) override {
        return drop(failed, "Toast.remove_Failed");
    }
};

std::vector<ToastObject*> shown;  // kept for the test to raise events on, for the process's life

// Made per CreateToastNotifierWithId call. It carries the application id only so that Show can put
// it in the record.
struct NotifierObject final : IToastNotifier {
    std::string app_id;
    CVN_INSPECTABLE(CVN_ANSWER(IToastNotifier, kIidToastNotifier))
    HRESULT STDMETHODCALLTYPE Show(IToastNotification* toast) override {
        // The cast is unchecked, so the toast must be one that ToastFactory made.
        auto* object = static_cast<ToastObject*>(toast);
        // This reference belongs to the shown list and is not given back, so the raw pointers
        // there stay valid after the program releases its toast.
        object->AddRef();
        std::scoped_lock hold(lock);
        // For application id App, the line is Notifier.Show App followed by a space and the
        // document text, which lets a test check both in one entry.
        note("Notifier.Show " + app_id + " " + object->xml);
        // There is no check for repeats: showing the same toast twice lists it twice, and
        // StandinToasts counts it as 2.
        shown.push_back(object);
        return S_OK;
    }
    // clang-format off
    CVN_NOT_HERE(Hide)
    // clang-format on
    // clang-format off
    CVN_NOT_HERE(get_Setting) CVN_NOT_HERE(AddToSchedule) CVN_NOT_HERE(RemoveFromSchedule)
        // clang-format on
        // clang-format off
        CVN_NOT_HERE(GetScheduledToastNotifications)
    // clang-format on
};

// The class's activation factory and its static methods in one object. The program gets it as
// IActivationFactory from DllGetActivationFactory and can query it for the statics interface.
struct ManagerFactory final : IActivationFactory, IToastNotificationManagerStatics {
    CVN_INSPECTABLE(CVN_ANSWER(IActivationFactory, IID_IActivationFactory)
                        CVN_ALSO(IToastNotificationManagerStatics, kIidToastNotificationManagerStatics))
    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable**) override { return E_NOTIMPL; }
    // Each call returns a new notifier whose only reference goes to the caller.
    HRESULT STDMETHODCALLTYPE CreateToastNotifierWithId(HSTRING app_id, IToastNotifier** out) override {
        auto* notifier = new NotifierObject();
        notifier->app_id = narrow(app_id);
        *out = notifier;
        return S_OK;
    }
    // clang-format off
    CVN_NOT_HERE(CreateToastNotifier) CVN_NOT_HERE(GetTemplateContent)
    // clang-format on
};

struct ToastFactory final : IActivationFactory, IToastNotificationFactory {
    CVN_INSPECTABLE(CVN_ANSWER(IActivationFactory, IID_IActivationFactory)
                        CVN_ALSO(IToastNotificationFactory, kIidToastNotificationFactory))
    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable**) override { return E_NOTIMPL; }
    // Takes the document's text at once and keeps no reference to the document. With a null
    // document, or one that does not offer the serializer interface, the toast is still created
    // but its xml stays empty.
    HRESULT STDMETHODCALLTYPE CreateToastNotification(IXmlDocument* content, IToastNotification** out) override {
        auto* toast = new ToastObject();
        IXmlNodeSerializer* serializer = nullptr;
        if (content != nullptr &&
            SUCCEEDED(content->QueryInterface(kIidXmlNodeSerializer, reinterpret_cast<void**>(&serializer)))) {
            HSTRING xml = nullptr;
            serializer->GetXml(&xml);
            toast->xml = narrow(xml);
            // GetXml passed ownership of the string, and narrow() has already copied it.
            WindowsDeleteString(xml);
            // Balances the reference QueryInterface added.
            serializer->Release();
        }
        *out = toast;
        return S_OK;
    }
};

// The document is the one class here made through ActivateInstance; the other two factories refuse
// that call. The new object is cast to IXmlDocument first because DocumentObject reaches
// IInspectable through three bases, and a direct conversion would be ambiguous.
struct DocumentFactory final : IActivationFactory {
    CVN_INSPECTABLE(CVN_ANSWER(IActivationFactory, IID_IActivationFactory))
    HRESULT STDMETHODCALLTYPE ActivateInstance(IInspectable** out) override {
        *out = static_cast<IXmlDocument*>(new DocumentObject());
        return S_OK;
    }
};

}  // namespace

// Declared ahead for raise_procedure, and outside the unnamed namespace so that it refers to the
// exported function defined at the end.
extern "C" __declspec(dllexport) void StandinToastRaise(const char* marker, const char* event,
                                                        const wchar_t* arguments);

namespace {

// A window of its own thread, found by its title, through which a test in another process raises
// events: WM_COPYDATA (dwData 1) with the marker, the event and the arguments (UTF-8), separated by
// NUL characters.
LRESULT CALLBACK raise_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
        // FALSE goes back as the result of the sender's SendMessage, which standin_send turns into
        // exit code 1.
        if (data->dwData != 1) return FALSE;
        // Copied by byte count, since the NUL separators would cut a plain C string short. The
        // copy is also needed because the sender's data may be used only while this message is
        // being handled.
        const std::string fields(static_cast<const char*>(data->lpData), data->cbData);
        // Both separators are required, even when the arguments are empty. For hello, activated
        // and x=1, first is 5 and second is 15, so the event is the 15 - 5 - 1 = 9 characters from
        // index 6, and the arguments start at index 16.
        const std::size_t first = fields.find('\0');
        const std::size_t second = first == std::string::npos ? first : fields.find('\0', first + 1);
        if (second == std::string::npos) return FALSE;
        const std::string arguments = fields.substr(second + 1);
        // Empty arguments measure as 0, which leaves an empty wide string to pass on.
        const int size =
            MultiByteToWideChar(CP_UTF8, 0, arguments.data(), static_cast<int>(arguments.size()), nullptr, 0);
        std::wstring wide(static_cast<std::size_t>(size), L'\0');
        MultiByteToWideChar(CP_UTF8, 0, arguments.data(), static_cast<int>(arguments.size()), wide.data(), size);
        // Runs the handlers on this window's thread before the message returns, so the sender
        // waits until they are done.
        StandinToastRaise(fields.substr(0, first).c_str(), fields.substr(first + 1, second - first - 1).c_str(),
                          wide.c_str());
        // Means the message was well formed. It does not tell whether a toast matched the marker
        // or had a handler, as StandinToastRaise returns nothing.
        return TRUE;
    }
    return DefWindowProcW(window, message, w, l);
}

// Called at every factory lookup, but only the first call starts the thread. It does not wait for
// the window to exist, which is why standin_send retries, up to 200 times at 50 ms, or about 10
// seconds.
void start_raise_window() {
    static std::once_flag once;
    std::call_once(once, [] {
        CreateThread(
            nullptr, 0,
            [](void*) -> DWORD {
                // The window is created on the thread that runs the message loop, because Windows
                // delivers a window's messages only to the thread that created it.
                WNDCLASSW type{};
                type.lpfnWndProc = raise_procedure;
                type.hInstance = GetModuleHandleW(nullptr);
                type.lpszClassName = L"cvn-toast-standin";
                RegisterClassW(&type);
                // Class and title must be the same text, since standin_send passes its one title
                // argument for both in the search. HWND_MESSAGE makes it a message-only window, so
                // it is invisible and is found only by searching under that parent.
                CreateWindowW(L"cvn-toast-standin", L"cvn-toast-standin", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                              type.hInstance, nullptr);
                // Messages sent from another process are delivered while this thread waits in
                // GetMessageW. Without the loop, the sender would hang in SendMessage.
                MSG message;
                while (GetMessageW(&message, nullptr, 0, 0) > 0) DispatchMessageW(&message);
                return 0;
            },
            nullptr, 0, nullptr);
    });
}

}  // namespace

extern "C" __declspec(dllexport) HRESULT WINAPI DllGetActivationFactory(HSTRING class_id, IActivationFactory** out) {
    start_raise_window();
    const std::string name = narrow(class_id);
    {
        // Held only for the note. It comes before the name is examined, so lookups of unknown
        // classes are recorded as well.
        std::scoped_lock hold(lock);
        note("activate " + name);
    }
    if (name == "Windows.UI.Notifications.ToastNotificationManager") {
        *out = new ManagerFactory();
    } else if (name == "Windows.UI.Notifications.ToastNotification") {
        *out = new ToastFactory();
    } else if (name == "Windows.Data.Xml.Dom.XmlDocument") {
        *out = new DocumentFactory();
    } else {
        *out = nullptr;
        // Tells the caller that this library does not provide the class, with the output already
        // set to null.
        return CLASS_E_CLASSNOTAVAILABLE;
    }
    return S_OK;
}

// The record so far, one call a line; cleared when `clear`. Returns how many toasts were shown.
extern "C" __declspec(dllexport) int StandinToasts(char* out, int size, bool clear) {
    // Covers the copy, the clearing and the count, so a call made on another thread meanwhile
    // lands wholly before or after this snapshot.
    std::scoped_lock hold(lock);
    std::string all;
    for (const std::string& line : record) all += line + "\n";
    // Clears the record whether or not the whole text fits in the buffer below.
    if (clear) record.clear();
    if (size > 0) {
        // One byte is kept for the terminator: with size 4 and the text abcdef, abc and a NUL are
        // written. A size of 0 or less leaves the buffer untouched.
        const std::size_t n = std::min(all.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(out, all.data(), n);
        out[n] = '\0';
    }
    // The list of shown toasts is not cleared with the record, so this counts from the start of
    // the process and not from the last clear.
    return static_cast<int>(shown.size());
}

// Raises on the latest shown toast whose document holds `marker`: "activated" with `arguments`,
// "dismissed" or "failed".
extern "C" __declspec(dllexport) void StandinToastRaise(const char* marker, const char* event,
                                                        const wchar_t* arguments) {
    ToastObject* toast = nullptr;
    IActivatedHandler* activated = nullptr;
    IDismissedHandler* dismissed = nullptr;
    IFailedHandler* failed = nullptr;
    {
        // Under the lock, finds the toast and takes a reference on each registered handler. The
        // handlers then stay alive after the lock is released, even if the program removes them
        // meanwhile.
        std::scoped_lock hold(lock);
        for (ToastObject* candidate : shown) {
            // The loop has no break, so a later match replaces an earlier one. The search runs on
            // the serialized text, where special characters are escaped: a title R&D is matched by
            // the marker R&amp;D and not by R&D.
            if (candidate->xml.find(marker) != std::string::npos) toast = candidate;
        }
        if (toast == nullptr) return;
        if ((activated = toast->activated)) activated->AddRef();
        if ((dismissed = toast->dismissed)) dismissed->AddRef();
        if ((failed = toast->failed)) failed->AddRef();
    }
    // The lock is free from here on, because a handler may call back into the toast, for instance
    // to remove itself, and that takes the same lock. The toast needs no extra reference, as the
    // shown list holds one.
    const std::string kind = event;
    if (kind == "activated" && activated != nullptr) {
        auto* args = new ActivatedArgs();
        // A null pointer becomes an empty string, since a std::wstring cannot be assigned from
        // null.
        args->arguments = arguments != nullptr ? arguments : L"";
        // This delegate receives its data as a plain IInspectable, so the handler has to query it
        // for IToastActivatedEventArgs before reading the arguments. The other two are given their
        // event data directly.
        activated->Invoke(toast, static_cast<IInspectable*>(args));
        // Drops the creating reference. The data is deleted here unless the handler kept a
        // reference of its own.
        args->Release();
    } else if (kind == "dismissed" && dismissed != nullptr) {
        auto* args = new DismissedArgs();
        dismissed->Invoke(toast, args);
        args->Release();
    } else if (kind == "failed" && failed != nullptr) {
        auto* args = new FailedArgs();
        failed->Invoke(toast, args);
        args->Release();
    }
    // All three references were taken whatever the event, so all three are released, also when the
    // event name matched none and nothing was invoked.
    if (activated != nullptr) activated->Release();
    if (dismissed != nullptr) dismissed->Release();
    if (failed != nullptr) failed->Release();
}
