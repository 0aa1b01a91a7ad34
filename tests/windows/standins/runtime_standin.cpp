// A stand-in for the web runtime's engine library, for tests under Wine, which has no runtime. It
// exports the creation function the loader looks for, and its environment, controller, web view
// and settings objects record every call with its arguments, in order. A test in the same process
// reads the record (StandinCalls) and raises the runtime's events (StandinRaise...).
//
// The objects are tables of slots: every slot records itself and fails unless a method below
// takes it, so that a call the stand-in does not expect still shows in the record.

// First: the others build on it.
#include <windows.h>

#include <shlwapi.h>

#include "WebView2.h"

#include <array>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

namespace {

// UTF-8 for the record. With -1 the size counts the ending NUL: L"ab" gives 3, so the string gets
// 2 characters and the second call writes its NUL onto the string's own terminator. A null pointer
// becomes "(null)", which keeps it apart from an empty argument in the record. A failed conversion
// gives an empty string.
std::string narrow(const wchar_t* text) {
    if (text == nullptr) return "(null)";
    const int size = WideCharToMultiByte(CP_UTF8, 0, text, -1, nullptr, 0, nullptr, nullptr);
    std::string out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), '\0');
    if (size > 1) WideCharToMultiByte(CP_UTF8, 0, text, -1, out.data(), size, nullptr, nullptr);
    return out;
}

// The reverse of narrow, with the same size arithmetic. It reads through c_str, so text after an
// embedded NUL is dropped.
std::wstring wide(const std::string& text) {
    const int size = MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, nullptr, 0);
    std::wstring out(static_cast<std::size_t>(size > 0 ? size - 1 : 0), L'\0');
    if (size > 1) MultiByteToWideChar(CP_UTF8, 0, text.c_str(), -1, out.data(), size);
    return out;
}

// A copy in COM task memory, as COM getters hand out strings: the caller owns it and frees it with
// CoTaskMemFree. Null when the allocation fails.
LPWSTR co_copy(const std::wstring& text) {
    auto* out = static_cast<LPWSTR>(CoTaskMemAlloc((text.size() + 1) * sizeof(wchar_t)));
    if (out != nullptr) std::memcpy(out, text.c_str(), (text.size() + 1) * sizeof(wchar_t));
    return out;
}

// Guards `record` and also `scripts`. It is not recursive, so log must not be called while it is
// held.
std::mutex record_lock;
std::vector<std::string> record;

// Appends `text` to the file the environment variable `variable` names, if it names one.
void append_to_file(const char* variable, const std::string& text) {
    char path[MAX_PATH];
    // The result is 0 when the variable is unset or empty, and the size needed when the path does
    // not fit. In both cases nothing is written.
    const DWORD length = GetEnvironmentVariableA(variable, path, MAX_PATH);
    if (length == 0 || length >= MAX_PATH) return;
    // Append access alone puts each write at the end of the file. The file is opened, shared and
    // closed for each piece of text, so another process can read it while the program is still
    // running.
    HANDLE file = CreateFileA(path, FILE_APPEND_DATA, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) return;
    DWORD written = 0;
    WriteFile(file, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
    CloseHandle(file);
}

// Also written, line by line, to the file CVN_STANDIN_RECORD names, for a test that runs the
// program in a process of its own.
void append_to_record_file(const std::string& line) { append_to_file("CVN_STANDIN_RECORD", line + "\n"); }

// One call a line: line breaks inside an argument are written as "\n".
void log(const std::string& call) {
    // Escaping keeps one call on one line, which readers that split the record at line ends rely
    // on.
    std::string line;
    for (char c : call) {
        if (c == '\n')
            line += "\\n";
        else if (c == '\r')
            line += "\\r";
        else
            line += c;
    }
    // Comes before the push, which moves `line` away.
    append_to_record_file(line);
    std::scoped_lock hold(record_lock);
    record.push_back(std::move(line));
}

// The call CVN_STANDIN_FAIL names ("environment", "controller" or a recorded method name such as
// "Settings.put_IsScriptEnabled") fails with E_ACCESSDENIED, the creations through their handlers.
bool failing(const std::string& call) {
    // Read anew at each call, so a test can change which call fails while the process runs. A name
    // that fills the buffer matches nothing.
    char name[256];
    const DWORD length = GetEnvironmentVariableA("CVN_STANDIN_FAIL", name, sizeof(name));
    return length != 0 && length < sizeof(name) && call == name;
}

// Lets a string literal be a template argument, so that each recorded method gets a function of
// its own that knows its name. `value` has to be public for the type to be allowed there. N counts
// the ending NUL, so `value` can be used as a C string.
template <std::size_t N>
struct Name {
    constexpr Name(const char (&text)[N]) { std::copy_n(text, N, value); }
    char value[N];
};

// The length of each object's table. It must exceed the highest slot that build_tables or
// arguments_for sets, or Table::set throws.
constexpr std::size_t kSlots = 192;

// Every stand-in object: a table pointer first, as COM lays an interface out.
struct Object {
    // Has to stay the first member, and Object must have no virtual functions: a COM caller reads
    // the table pointer from the first word of the object. It points into a Table that must
    // outlive the object.
    void** table;
    // Starts at 1 for whoever called make. See release for why it never reaches 0.
    ULONG references = 1;
    // The prefix of the records for unexpected slots, such as "WebView". It is not copied, so it
    // must be a string literal or live as long.
    const char* kind;
    // The interfaces query answers to. They all get the same pointer and table, which works
    // because each numbered interface extends the one before it.
    std::vector<GUID> iids;
    std::map<std::string, std::wstring> strings;  // what the object answers for its getters
    std::map<std::string, std::int64_t> numbers;
    IStream* content = nullptr;  // a request's body
    std::vector<std::pair<std::wstring, std::wstring>> headers;
    // The iterator's position in `headers`; equal to their number once it is past the end.
    std::size_t header_at = 0;
    Object* child = nullptr;  // a request's headers, the headers' iterator
};

// Stands in each slot that nothing else takes. S is the slot's index, so an unexpected call to
// slot 17 of the web view is recorded as "WebView.slot17" and fails with E_NOTIMPL. It declares
// only `self`, whatever the real method takes, which needs a calling convention where the caller
// clears the arguments, as on x64.
template <std::size_t S>
HRESULT STDMETHODCALLTYPE unexpected_slot(Object* self) {
    log(std::string(self->kind) + ".slot" + std::to_string(S));
    return E_NOTIMPL;
}

// Makes one instance of unexpected_slot for each index and puts it at that index.
template <std::size_t... S>
std::array<void*, kSlots> unexpected_table(std::index_sequence<S...>) {
    return {reinterpret_cast<void*>(&unexpected_slot<S>)...};
}

// The slot a virtual method takes in its table: GCC writes a pointer to a virtual member as one
// plus the slot's byte offset.
template <class M>
std::size_t slot_of(M method) {
    // A pointer to member is two words here, the second an adjustment of `this` that is not
    // needed. For the third method of an interface with 8-byte pointers the offset is 16, so the
    // first word is 17 and (17 - 1) / 8 gives slot 2.
    std::uintptr_t words[2];
    std::memcpy(words, &method, sizeof(words));
    return (words[0] - 1) / sizeof(void*);
}

HRESULT STDMETHODCALLTYPE query(Object* self, REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    for (const GUID& known : self->iids) {
        if (IsEqualIID(known, iid)) {
            *out = self;
            // The pointer handed out carries a reference, as COM requires. A caller that asks for
            // an interface not listed gets null and E_NOINTERFACE, which is how the program sees a
            // runtime too old for a feature.
            ++self->references;
            return S_OK;
        }
    }
    *out = nullptr;
    return E_NOINTERFACE;
}
// The counts are plain numbers, not atomic ones, so the objects are to be used from one thread.
ULONG STDMETHODCALLTYPE add_ref(Object* self) { return ++self->references; }
// Stand-ins live as long as the process: a test reads them after the program let go.
ULONG STDMETHODCALLTYPE release(Object* self) { return self->references > 1 ? --self->references : 1; }

// The method table for one kind of object. It starts with each slot unexpected, then the
// constructor fills the first three, which every COM interface has in this order: QueryInterface,
// AddRef, Release.
struct Table {
    std::array<void*, kSlots> slots = unexpected_table(std::make_index_sequence<kSlots>());
    Table() {
        slots[0] = reinterpret_cast<void*>(&query);
        slots[1] = reinterpret_cast<void*>(&add_ref);
        slots[2] = reinterpret_cast<void*>(&release);
    }
    template <class M, class F>
    void set(M method, F function) {
        // The function is stored without its type, so its parameters must match the method's by
        // hand; the compiler does not check them. `at` throws for a slot past the table.
        slots.at(slot_of(method)) = reinterpret_cast<void*>(function);
    }
};

// Makes an object with one reference that is never deleted. The object points into `table` instead
// of copying it, so a slot set later also changes objects already made. IID_IUnknown is added for
// all, so an empty list still answers to that one.
Object* make(Table& table, const char* kind, std::vector<GUID> iids) {
    auto* object = new Object{table.slots.data(), 1, kind, std::move(iids), {}, {}, nullptr, {}, 0, nullptr};
    object->iids.push_back(IID_IUnknown);
    return object;
}

// Recorders by signature, named by the method they stand for.
template <Name N>
HRESULT STDMETHODCALLTYPE put_bool(Object* /*self*/, BOOL value) {
    // Recorded before the failure is decided, so a call told to fail still shows in the record.
    // The name in CVN_STANDIN_FAIL must equal the template argument exactly, without the value
    // that follows it in the record.
    log(std::string(N.value) + " " + (value ? "true" : "false"));
    return failing(N.value) ? E_ACCESSDENIED : S_OK;
}
template <Name N>
HRESULT STDMETHODCALLTYPE put_text(Object* /*self*/, LPCWSTR value) {
    // A null value is recorded as "(null)".
    log(std::string(N.value) + " " + narrow(value));
    return S_OK;
}
// Here N is the key in the object's strings, not a method name, and the call is not recorded. A
// key that was never set reads as an empty string.
template <Name N>
HRESULT STDMETHODCALLTYPE get_text(Object* self, LPWSTR* value) {
    *value = co_copy(self->strings[N.value]);
    return S_OK;
}
template <Name N>
HRESULT STDMETHODCALLTYPE just(Object* /*self*/) {
    log(N.value);
    return S_OK;
}

// Handlers the program registered, by event name, and their tokens.
std::mutex handler_lock;
// Guarded by handler_lock, as is next_token. Each entry holds a reference to its handler, taken in
// add_handler.
std::map<std::string, std::vector<std::pair<std::int64_t, IUnknown*>>> handlers;
// One counter serves all events, so a token is unique among them and is never given out twice.
std::int64_t next_token = 1;

template <Name N>
HRESULT STDMETHODCALLTYPE add_handler(Object* /*self*/, IUnknown* handler, EventRegistrationToken* token) {
    log(N.value);
    std::scoped_lock hold(handler_lock);
    if (handler != nullptr) handler->AddRef();
    token->value = next_token++;
    // Cuts the 12 characters of "WebView.add_" off the name, so "WebView.add_ContentLoading" is
    // filed under "ContentLoading", the name StandinRaise takes. N must therefore begin with that
    // prefix.
    handlers[std::string(N.value).substr(std::strlen("WebView.add_"))].emplace_back(token->value, handler);
    return S_OK;
}
template <Name N>
HRESULT STDMETHODCALLTYPE remove_handler(Object* /*self*/, EventRegistrationToken token) {
    log(N.value);
    std::scoped_lock hold(handler_lock);
    // The token alone finds the entry, so the lists of all events are searched; N serves only the
    // record. An unknown token changes nothing and still succeeds.
    for (auto& [name, list] : handlers) {
        std::erase_if(list, [&](const auto& entry) { return entry.first == token.value; });
    }
    return S_OK;
}

// Completions come later, from the thread's message loop, as the runtime's do.
HWND completion_window = nullptr;
// Work waiting for the completion window. It has no lock: complete_later must be called on the
// thread that owns the window, where the procedure empties the queue.
std::deque<std::function<void()>> completions;
void raise_from_fields(const std::string& fields);

// The stand-in's window, found by its title: completions reach it posted, and a test in another
// process raises events by sending it WM_COPYDATA (dwData 1) with the fields of StandinRaise
// separated by NUL characters, the body last.
LRESULT CALLBACK completion_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_COPYDATA) {
        const auto* data = reinterpret_cast<const COPYDATASTRUCT*>(l);
        // A message with another dwData is refused with FALSE, which the sender gets as the result
        // of its SendMessage.
        if (data->dwData != 1) return FALSE;
        // The data is valid only while the message is handled, so it is copied. Giving the length
        // keeps the NUL characters between the fields. The handlers run inside this call, so the
        // sender waits until they have returned.
        raise_from_fields(std::string(static_cast<const char*>(data->lpData), data->cbData));
        return TRUE;
    }
    if (message == WM_APP) {
        // One message empties the whole queue, including work added by a completion that is
        // running. The messages posted for that work then find nothing to do.
        while (!completions.empty()) {
            // Taken off the queue before it runs: a completion may queue more work, or run a
            // message loop that comes back here, and must not meet itself at the front.
            auto next = std::move(completions.front());
            completions.pop_front();
            next();
        }
        return 0;
    }
    return DefWindowProcW(window, message, w, l);
}
// Runs `work` from the message loop of the calling thread, never inside the call. Without a
// running loop it is never run.
void complete_later(std::function<void()> work) {
    // The window is made at first use and belongs to that thread, whose loop then receives each
    // later message. It is a message-only window, so it never shows.
    if (completion_window == nullptr) {
        WNDCLASSW type{};
        type.lpfnWndProc = completion_procedure;
        type.hInstance = GetModuleHandleW(nullptr);
        type.lpszClassName = L"cvn-runtime-standin";
        RegisterClassW(&type);
        completion_window = CreateWindowW(L"cvn-runtime-standin", L"cvn-runtime-standin", 0, 0, 0, 0, 0, HWND_MESSAGE,
                                          nullptr, type.hInstance, nullptr);
    }
    completions.push_back(std::move(work));
    PostMessageW(completion_window, WM_APP, 0, 0);
}

using CompletedInvoke = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, HRESULT, IUnknown*);
void invoke_completed(IUnknown* handler, HRESULT hr, IUnknown* result) {
    // Slot 3 is Invoke, the first method after the three of IUnknown. The handlers for the
    // environment and for the controller both take a result code and an object there, so one call
    // shape serves both.
    auto invoke = reinterpret_cast<CompletedInvoke>((*reinterpret_cast<void***>(handler))[3]);
    invoke(handler, hr, result);
}

// Filled once by build_tables. They are globals because the objects point into them for as long as
// the process lives.
Table environment_table, controller_table, options_table, webview_table, settings_table, response_table, deferral_table,
    request_table, headers_table, iterator_table, args_table;
// These four are made together by the first creation call and reused by later ones. A null
// environment means that nothing has been built yet.
Object* the_environment = nullptr;
Object* the_controller = nullptr;
Object* the_webview = nullptr;
Object* the_settings = nullptr;
// The last rectangle given to put_Bounds, kept for StandinBounds.
RECT bounds{};
HWND parent = nullptr;

std::string rect_text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// The rectangle is recorded as left, top, right, bottom: one at 10,20 that is 300 wide and 200
// high reads "10,20,310,220".
HRESULT STDMETHODCALLTYPE controller_put_bounds(Object*, RECT value) {
    bounds = value;
    log("Controller.put_Bounds " + rect_text(value));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_get_webview(Object*, ICoreWebView2** out) {
    log("Controller.get_CoreWebView2");
    // The caller receives a reference of its own and releases it, as with any COM getter.
    ++the_webview->references;
    *out = reinterpret_cast<ICoreWebView2*>(the_webview);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE controller_put_background(Object*, COREWEBVIEW2_COLOR c) {
    // Alpha comes first, so an opaque red reads "255,255,0,0".
    log("Controller.put_DefaultBackgroundColor " + std::to_string(c.A) + "," + std::to_string(c.R) + "," +
        std::to_string(c.G) + "," + std::to_string(c.B));
    return S_OK;
}

// The common end of both ways to create a controller. The call itself succeeds; a failure asked
// for with CVN_STANDIN_FAIL reaches the program through the handler, with no controller.
HRESULT STDMETHODCALLTYPE make_controller(HWND window, IUnknown* handler) {
    parent = window;
    // The caller may release its handler as soon as this returns, so a reference is held until the
    // completion has run.
    handler->AddRef();
    // Decided now and captured, so changing the variable before the completion runs has no effect
    // on it.
    const bool fail = failing("controller");
    complete_later([handler, fail] {
        invoke_completed(handler, fail ? E_ACCESSDENIED : S_OK,
                         fail ? nullptr : reinterpret_cast<IUnknown*>(the_controller));
        handler->Release();
    });
    return S_OK;
}
HRESULT STDMETHODCALLTYPE environment_create_controller(Object*, HWND window, IUnknown* handler) {
    log("Environment.CreateCoreWebView2Controller");
    return make_controller(window, handler);
}
// Each call makes a new options object. What the program sets on it is recorded by the object
// itself.
HRESULT STDMETHODCALLTYPE environment_create_options(Object*, ICoreWebView2ControllerOptions** out) {
    log("Environment.CreateCoreWebView2ControllerOptions");
    *out = reinterpret_cast<ICoreWebView2ControllerOptions*>(
        make(options_table, "ControllerOptions", {IID_ICoreWebView2ControllerOptions}));
    return S_OK;
}
// The options argument is neither read nor recorded here, since their setters already left their
// own lines.
HRESULT STDMETHODCALLTYPE environment_create_with_options(Object*, HWND window, IUnknown*, IUnknown* handler) {
    log("Environment.CreateCoreWebView2ControllerWithOptions");
    return make_controller(window, handler);
}
HRESULT STDMETHODCALLTYPE environment_create_response(Object*, IStream* content, int status, LPCWSTR reason,
                                                      LPCWSTR headers, ICoreWebView2WebResourceResponse** out) {
    std::string body;
    if (content != nullptr) {
        // Reads from the stream's current position until a read fails or gives no bytes. The
        // stream is left at its end.
        char buffer[4096];
        ULONG got = 0;
        while (SUCCEEDED(content->Read(buffer, sizeof(buffer), &got)) && got > 0) body.append(buffer, got);
    }
    std::string head = narrow(headers);
    // Header lines are joined with a bar to keep the record readable: "A: 1\r\nB: 2" becomes "A:
    // 1|B: 2". The search goes on from the bar just written.
    for (std::size_t at = head.find("\r\n"); at != std::string::npos; at = head.find("\r\n", at)) {
        head.replace(at, 2, "|");
    }
    log("Environment.CreateWebResourceResponse " + std::to_string(status) + " " + narrow(reason) + " [" + head + "] " +
        body);
    *out = reinterpret_cast<ICoreWebView2WebResourceResponse*>(
        make(response_table, "Response", {IID_ICoreWebView2WebResourceResponse}));
    return S_OK;
}

// Guarded by record_lock. Emptied by StandinScripts when the list fits its buffer.
std::vector<std::string> scripts;  // every document-start script, whole, in order

HRESULT STDMETHODCALLTYPE webview_add_script(Object*, LPCWSTR script, IUnknown* handler) {
    std::string text = narrow(script);
    {
        // The inner scope releases the lock before log below takes the same one; holding it there
        // would deadlock.
        std::scoped_lock hold(record_lock);
        scripts.push_back(text);
    }
    // Scripts are long: the record keeps their start, which tells them apart. A test in another
    // process reads them whole from the file CVN_STANDIN_SCRIPTS names, each followed by a NUL.
    append_to_file("CVN_STANDIN_SCRIPTS", text + '\0');
    // Cut at 60 bytes, not characters. The handler is not called.
    log("WebView.AddScriptToExecuteOnDocumentCreated " + text.substr(0, 60));
    (void)handler;
    return S_OK;
}
// A document given as text is recorded as a person reads it: its text without style, script and tags.
HRESULT STDMETHODCALLTYPE webview_navigate_to_string(Object*, LPCWSTR html) {
    // Example: "<style>b{}</style><p>Hi</p> you" is recorded as "Hi you". The style block is
    // skipped up to its closing tag, each tag counts as a space, and a run of spaces gives one.
    const std::string page = narrow(html);
    std::string text;
    bool space = false;
    for (std::size_t at = 0; at < page.size();) {
        if (page[at] == '<') {
            // Jumps to the closing tag, which the search for '>' below then skips like any other
            // tag. `block + 1` drops the '<', so "<style" looks for "</style>". The match is for
            // lower case only. Without a closing tag the rest of the page is skipped.
            for (const char* block : {"<style", "<script"}) {
                if (page.compare(at, std::strlen(block), block) == 0) {
                    const std::string end = std::string("</") + (block + 1) + ">";
                    const std::size_t close = page.find(end, at);
                    at = close == std::string::npos ? page.size() : close;
                }
            }
            const std::size_t close = page.find('>', at);
            at = close == std::string::npos ? page.size() : close + 1;
            // A tag separates words even when the page has no space there, so "a<b>c" reads "a c".
            space = true;
            continue;
        }
        if (std::isspace(static_cast<unsigned char>(page[at]))) {
            space = true;
        } else {
            // A space is written only once another character follows, so the text neither begins
            // nor ends with one.
            if (space && !text.empty()) text += ' ';
            space = false;
            text += page[at];
        }
        ++at;
    }
    log("WebView.NavigateToString " + text);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_execute(Object*, LPCWSTR script, IUnknown*) {
    log("WebView.ExecuteScript " + narrow(script));
    return S_OK;
}
// The document shown is the one navigated to last.
HRESULT STDMETHODCALLTYPE webview_navigate(Object* self, LPCWSTR uri) {
    log("WebView.Navigate " + narrow(uri));
    // The key that get_Source reads, so the program sees the new address at once, without a
    // navigation event. NavigateToString leaves it as it was.
    self->strings["source"] = uri != nullptr ? uri : L"";
    return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_add_filter_kinds(Object*, LPCWSTR uri, COREWEBVIEW2_WEB_RESOURCE_CONTEXT context,
                                                   COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS kinds) {
    // Context and source kinds are recorded as their plain numbers, after the filter's address.
    log("WebView.AddWebResourceRequestedFilterWithRequestSourceKinds " + narrow(uri) + " " +
        std::to_string(static_cast<int>(context)) + " " + std::to_string(static_cast<unsigned>(kinds)));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE webview_get_settings(Object*, ICoreWebView2Settings** out) {
    log("WebView.get_Settings");
    ++the_settings->references;
    *out = reinterpret_cast<ICoreWebView2Settings*>(the_settings);
    return S_OK;
}

HRESULT STDMETHODCALLTYPE request_get_headers(Object* self, ICoreWebView2HttpRequestHeaders** out) {
    // The headers object is shared by repeated calls; each takes a reference of its own.
    // StandinRaise has to set `child` before the request is handed out.
    ++self->child->references;
    *out = reinterpret_cast<ICoreWebView2HttpRequestHeaders*>(self->child);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE request_get_content(Object* self, IStream** out) {
    *out = self->content;
    // A request without a body gives a null stream and still succeeds. With a body it is the same
    // stream each time, so its read position is shared by all who ask.
    if (self->content != nullptr) self->content->AddRef();
    return S_OK;
}
HRESULT STDMETHODCALLTYPE headers_iterator(Object* self, ICoreWebView2HttpHeadersCollectionIterator** out) {
    auto* iterator = make(iterator_table, "HeaderIterator", {IID_ICoreWebView2HttpHeadersCollectionIterator});
    // The iterator gets its own copy and starts at position 0, so several can walk the same
    // headers independently.
    iterator->headers = self->headers;
    *out = reinterpret_cast<ICoreWebView2HttpHeadersCollectionIterator*>(iterator);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE iterator_current(Object* self, LPWSTR* name, LPWSTR* value) {
    // Past the last header, or with none at all, the out pointers are left untouched.
    if (self->header_at >= self->headers.size()) return E_INVALIDARG;
    *name = co_copy(self->headers[self->header_at].first);
    *value = co_copy(self->headers[self->header_at].second);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE iterator_has(Object* self, BOOL* has) {
    *has = self->header_at < self->headers.size();
    return S_OK;
}
HRESULT STDMETHODCALLTYPE iterator_next(Object* self, BOOL* has) {
    // With two headers the first call moves to 1 and reports TRUE, the second moves to 2 and
    // reports FALSE.
    ++self->header_at;
    *has = self->header_at < self->headers.size();
    return S_OK;
}

HRESULT STDMETHODCALLTYPE args_get_request(Object* self, ICoreWebView2WebResourceRequest** out) {
    // `child` is the request here, while on a request it is the headers. It is set only for
    // WebResourceRequested.
    ++self->child->references;
    *out = reinterpret_cast<ICoreWebView2WebResourceRequest*>(self->child);
    return S_OK;
}
// Records that a response was given, but not which one: its content was recorded when it was
// created.
HRESULT STDMETHODCALLTYPE args_put_response(Object*, ICoreWebView2WebResourceResponse*) {
    log("Args.put_Response");
    return S_OK;
}
// A new deferral for each call. Its Complete is recorded, which shows when the program finished a
// request it answers later; the arguments are never deleted, so they remain valid until then.
HRESULT STDMETHODCALLTYPE args_get_deferral(Object*, ICoreWebView2Deferral** out) {
    *out = reinterpret_cast<ICoreWebView2Deferral*>(make(deferral_table, "Deferral", {IID_ICoreWebView2Deferral}));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE args_put_cancel(Object*, BOOL cancel) {
    log(std::string("Args.put_Cancel ") + (cancel ? "true" : "false"));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE args_put_handled(Object*, BOOL handled) {
    log(std::string("Args.put_Handled ") + (handled ? "true" : "false"));
    return S_OK;
}
HRESULT STDMETHODCALLTYPE args_try_string(Object* self, LPWSTR* out) {
    *out = co_copy(self->strings["message"]);
    return S_OK;
}
HRESULT STDMETHODCALLTYPE args_failed_kind(Object* self, COREWEBVIEW2_PROCESS_FAILED_KIND* kind) {
    *kind = static_cast<COREWEBVIEW2_PROCESS_FAILED_KIND>(self->numbers["kind"]);
    return S_OK;
}

// Must run before the objects are used. A method missing here still answers, as an unexpected
// slot. Each slot comes from the interface that declares the method, so newer methods name the
// numbered interface.
void build_tables() {
    Table& e = environment_table;
    e.set(&ICoreWebView2Environment::CreateCoreWebView2Controller, &environment_create_controller);
    e.set(&ICoreWebView2Environment::CreateWebResourceResponse, &environment_create_response);
    e.set(&ICoreWebView2Environment10::CreateCoreWebView2ControllerOptions, &environment_create_options);
    e.set(&ICoreWebView2Environment10::CreateCoreWebView2ControllerWithOptions, &environment_create_with_options);

    options_table.set(&ICoreWebView2ControllerOptions::put_IsInPrivateModeEnabled,
                      &put_bool<"ControllerOptions.put_IsInPrivateModeEnabled">);

    Table& c = controller_table;
    c.set(&ICoreWebView2Controller::put_Bounds, &controller_put_bounds);
    c.set(&ICoreWebView2Controller::get_CoreWebView2, &controller_get_webview);
    c.set(&ICoreWebView2Controller::Close, &just<"Controller.Close">);
    c.set(&ICoreWebView2Controller2::put_DefaultBackgroundColor, &controller_put_background);
    c.set(&ICoreWebView2Controller4::put_AllowExternalDrop, &put_bool<"Controller.put_AllowExternalDrop">);

    Table& s = settings_table;
    s.set(&ICoreWebView2Settings::put_IsStatusBarEnabled, &put_bool<"Settings.put_IsStatusBarEnabled">);
    s.set(&ICoreWebView2Settings::put_AreDefaultContextMenusEnabled,
          &put_bool<"Settings.put_AreDefaultContextMenusEnabled">);
    s.set(&ICoreWebView2Settings::put_IsZoomControlEnabled, &put_bool<"Settings.put_IsZoomControlEnabled">);
    s.set(&ICoreWebView2Settings::put_AreDevToolsEnabled, &put_bool<"Settings.put_AreDevToolsEnabled">);
    s.set(&ICoreWebView2Settings::put_IsScriptEnabled, &put_bool<"Settings.put_IsScriptEnabled">);
    s.set(&ICoreWebView2Settings2::put_UserAgent, &put_text<"Settings.put_UserAgent">);
    s.set(&ICoreWebView2Settings3::put_AreBrowserAcceleratorKeysEnabled,
          &put_bool<"Settings.put_AreBrowserAcceleratorKeysEnabled">);
    s.set(&ICoreWebView2Settings4::put_IsGeneralAutofillEnabled, &put_bool<"Settings.put_IsGeneralAutofillEnabled">);
    s.set(&ICoreWebView2Settings5::put_IsPinchZoomEnabled, &put_bool<"Settings.put_IsPinchZoomEnabled">);
    s.set(&ICoreWebView2Settings6::put_IsSwipeNavigationEnabled, &put_bool<"Settings.put_IsSwipeNavigationEnabled">);
    s.set(&ICoreWebView2Settings9::put_IsNonClientRegionSupportEnabled,
          &put_bool<"Settings.put_IsNonClientRegionSupportEnabled">);

    Table& w = webview_table;
    w.set(&ICoreWebView2::get_Settings, &webview_get_settings);
    w.set(&ICoreWebView2::add_WindowCloseRequested, &add_handler<"WebView.add_WindowCloseRequested">);
    w.set(&ICoreWebView2::remove_WindowCloseRequested, &remove_handler<"WebView.remove_WindowCloseRequested">);
    w.set(&ICoreWebView2::add_ContentLoading, &add_handler<"WebView.add_ContentLoading">);
    w.set(&ICoreWebView2::remove_ContentLoading, &remove_handler<"WebView.remove_ContentLoading">);
    w.set(&ICoreWebView2::add_NavigationCompleted, &add_handler<"WebView.add_NavigationCompleted">);
    w.set(&ICoreWebView2::remove_NavigationCompleted, &remove_handler<"WebView.remove_NavigationCompleted">);
    w.set(&ICoreWebView2::add_NavigationStarting, &add_handler<"WebView.add_NavigationStarting">);
    w.set(&ICoreWebView2::remove_NavigationStarting, &remove_handler<"WebView.remove_NavigationStarting">);
    w.set(&ICoreWebView2::add_NewWindowRequested, &add_handler<"WebView.add_NewWindowRequested">);
    w.set(&ICoreWebView2::remove_NewWindowRequested, &remove_handler<"WebView.remove_NewWindowRequested">);
    w.set(&ICoreWebView2::add_WebMessageReceived, &add_handler<"WebView.add_WebMessageReceived">);
    w.set(&ICoreWebView2::remove_WebMessageReceived, &remove_handler<"WebView.remove_WebMessageReceived">);
    w.set(&ICoreWebView2::add_WebResourceRequested, &add_handler<"WebView.add_WebResourceRequested">);
    w.set(&ICoreWebView2::remove_WebResourceRequested, &remove_handler<"WebView.remove_WebResourceRequested">);
    w.set(&ICoreWebView2::add_ProcessFailed, &add_handler<"WebView.add_ProcessFailed">);
    w.set(&ICoreWebView2::remove_ProcessFailed, &remove_handler<"WebView.remove_ProcessFailed">);
    w.set(&ICoreWebView2_4::add_DownloadStarting, &add_handler<"WebView.add_DownloadStarting">);
    w.set(&ICoreWebView2::add_PermissionRequested, &add_handler<"WebView.add_PermissionRequested">);
    w.set(&ICoreWebView2::AddScriptToExecuteOnDocumentCreated, &webview_add_script);
    w.set(&ICoreWebView2::ExecuteScript, &webview_execute);
    w.set(&ICoreWebView2::Navigate, &webview_navigate);
    // Answers from the web view's own "source" string, which webview_navigate sets.
    w.set(&ICoreWebView2::get_Source, &get_text<"source">);
    w.set(&ICoreWebView2::NavigateToString, &webview_navigate_to_string);
    w.set(&ICoreWebView2::PostWebMessageAsString, &put_text<"WebView.PostWebMessageAsString">);
    // The method also takes a resource context, which put_text neither reads nor records.
    w.set(&ICoreWebView2::AddWebResourceRequestedFilter, &put_text<"WebView.AddWebResourceRequestedFilter">);
    w.set(&ICoreWebView2_22::AddWebResourceRequestedFilterWithRequestSourceKinds, &webview_add_filter_kinds);

    deferral_table.set(&ICoreWebView2Deferral::Complete, &just<"Deferral.Complete">);
    request_table.set(&ICoreWebView2WebResourceRequest::get_Uri, &get_text<"uri">);
    request_table.set(&ICoreWebView2WebResourceRequest::get_Method, &get_text<"method">);
    request_table.set(&ICoreWebView2WebResourceRequest::get_Headers, &request_get_headers);
    request_table.set(&ICoreWebView2WebResourceRequest::get_Content, &request_get_content);
    headers_table.set(&ICoreWebView2HttpRequestHeaders::GetIterator, &headers_iterator);
    iterator_table.set(&ICoreWebView2HttpHeadersCollectionIterator::GetCurrentHeader, &iterator_current);
    iterator_table.set(&ICoreWebView2HttpHeadersCollectionIterator::get_HasCurrentHeader, &iterator_has);
    iterator_table.set(&ICoreWebView2HttpHeadersCollectionIterator::MoveNext, &iterator_next);
}

// One table serves every kind of event arguments: each kind calls only its own slots, and the
// slots of different kinds that coincide do the same thing here.
Table& arguments_for(const std::string& event) {
    // Each event name gets a table of its own, built when it is first raised. The map never moves
    // its entries, so the table pointers in older arguments stay valid as events are added.
    static std::map<std::string, Table> tables;
    // `made` is false when the event already had a table, which is then returned as it is. An
    // event with no branch below keeps a table where only the IUnknown slots are set.
    auto [it, made] = tables.try_emplace(event);
    Table& t = it->second;
    if (!made) return t;
    if (event == "NavigationStarting") {
        t.set(&ICoreWebView2NavigationStartingEventArgs::get_Uri, &get_text<"uri">);
        t.set(&ICoreWebView2NavigationStartingEventArgs::put_Cancel, &args_put_cancel);
    } else if (event == "NewWindowRequested") {
        t.set(&ICoreWebView2NewWindowRequestedEventArgs::get_Uri, &get_text<"uri">);
        t.set(&ICoreWebView2NewWindowRequestedEventArgs::put_Handled, &args_put_handled);
    } else if (event == "WebResourceRequested") {
        t.set(&ICoreWebView2WebResourceRequestedEventArgs::get_Request, &args_get_request);
        t.set(&ICoreWebView2WebResourceRequestedEventArgs::put_Response, &args_put_response);
        t.set(&ICoreWebView2WebResourceRequestedEventArgs::GetDeferral, &args_get_deferral);
    } else if (event == "WebMessageReceived") {
        t.set(&ICoreWebView2WebMessageReceivedEventArgs::get_Source, &get_text<"source">);
        t.set(&ICoreWebView2WebMessageReceivedEventArgs::TryGetWebMessageAsString, &args_try_string);
    } else if (event == "ProcessFailed") {
        t.set(&ICoreWebView2ProcessFailedEventArgs::get_ProcessFailedKind, &args_failed_kind);
    }
    return t;
}

using EventInvoke = HRESULT(STDMETHODCALLTYPE*)(IUnknown*, void*, void*);
void raise(const std::string& event, Object* args) {
    std::vector<IUnknown*> targets;
    {
        // The handlers are copied under the lock and called without it: a handler may add or
        // remove handlers, which takes the same lock. An event nobody registered for has an empty
        // list, and nothing is called.
        std::scoped_lock hold(handler_lock);
        for (const auto& entry : handlers[event]) targets.push_back(entry.second);
    }
    for (IUnknown* handler : targets) {
        // Slot 3 is Invoke again, here with the sender and the event's arguments.
        auto invoke = reinterpret_cast<EventInvoke>((*reinterpret_cast<void***>(handler))[3]);
        invoke(handler, the_webview, args);
    }
}

}  // namespace

// The entry point the loader calls. It records the call and its options, then completes through
// the handler from the message loop. The objects are built by the first call only; a second call
// gets the same ones, with the record, the handlers and the last address still in place.
extern "C" __declspec(dllexport) HRESULT STDMETHODCALLTYPE
    CreateWebViewEnvironmentWithOptionsInternal(bool flag, int runtime_type, PCWSTR user_data_folder, IUnknown* options,
                                                IUnknown* handler) {
    if (the_environment == nullptr) {
        build_tables();
        the_environment =
            make(environment_table, "Environment",
                 {IID_ICoreWebView2Environment, IID_ICoreWebView2Environment2, IID_ICoreWebView2Environment3,
                  IID_ICoreWebView2Environment4, IID_ICoreWebView2Environment5, IID_ICoreWebView2Environment6,
                  IID_ICoreWebView2Environment7, IID_ICoreWebView2Environment8, IID_ICoreWebView2Environment9,
                  IID_ICoreWebView2Environment10});
        the_controller = make(controller_table, "Controller",
                              {IID_ICoreWebView2Controller, IID_ICoreWebView2Controller2, IID_ICoreWebView2Controller3,
                               IID_ICoreWebView2Controller4});
        the_webview = make(webview_table, "WebView",
                           {IID_ICoreWebView2,    IID_ICoreWebView2_2,  IID_ICoreWebView2_3,  IID_ICoreWebView2_4,
                            IID_ICoreWebView2_5,  IID_ICoreWebView2_6,  IID_ICoreWebView2_7,  IID_ICoreWebView2_8,
                            IID_ICoreWebView2_9,  IID_ICoreWebView2_10, IID_ICoreWebView2_11, IID_ICoreWebView2_12,
                            IID_ICoreWebView2_13, IID_ICoreWebView2_14, IID_ICoreWebView2_15, IID_ICoreWebView2_16,
                            IID_ICoreWebView2_17, IID_ICoreWebView2_18, IID_ICoreWebView2_19, IID_ICoreWebView2_20,
                            IID_ICoreWebView2_21, IID_ICoreWebView2_22});
        the_settings = make(settings_table, "Settings",
                            {IID_ICoreWebView2Settings, IID_ICoreWebView2Settings2, IID_ICoreWebView2Settings3,
                             IID_ICoreWebView2Settings4, IID_ICoreWebView2Settings5, IID_ICoreWebView2Settings6,
                             IID_ICoreWebView2Settings7, IID_ICoreWebView2Settings8, IID_ICoreWebView2Settings9});
    }
    std::string line = std::string("CreateWebViewEnvironmentWithOptionsInternal ") + (flag ? "true" : "false") + " " +
                       std::to_string(runtime_type) + " " + narrow(user_data_folder);
    // The options are read through their interface, as the runtime would. When they are null or
    // refuse the query, the line ends after the data folder; otherwise three parts follow, each
    // after " | ": browser arguments, language and target version.
    ICoreWebView2EnvironmentOptions* read = nullptr;
    if (options != nullptr &&
        SUCCEEDED(options->QueryInterface(IID_ICoreWebView2EnvironmentOptions, reinterpret_cast<void**>(&read)))) {
        LPWSTR text = nullptr;
        read->get_AdditionalBrowserArguments(&text);
        line += " | " + narrow(text);
        // The getter hands over its string, so it is freed before `text` is used again.
        CoTaskMemFree(text);
        read->get_Language(&text);
        line += " | " + narrow(text);
        CoTaskMemFree(text);
        read->get_TargetCompatibleBrowserVersion(&text);
        line += " | " + narrow(text);
        CoTaskMemFree(text);
        read->Release();
    }
    log(line);
    // Held for the completion, which releases it after the call.
    handler->AddRef();
    const bool fail = failing("environment");
    complete_later([handler, fail] {
        invoke_completed(handler, fail ? E_ACCESSDENIED : S_OK,
                         fail ? nullptr : reinterpret_cast<IUnknown*>(the_environment));
        handler->Release();
    });
    return S_OK;
}

// The record so far, one call a line; cleared when `clear`.
extern "C" __declspec(dllexport) void StandinCalls(char* out, int size, bool clear) {
    std::scoped_lock hold(record_lock);
    std::string all;
    for (const std::string& line : record) all += line + "\n";
    // Clears the whole record even when `out` was too small to take all of it.
    if (clear) record.clear();
    if (size > 0) {
        // One byte is kept for the ending NUL, so a longer record is cut at size - 1 bytes. With a
        // size of 0 nothing is written.
        const std::size_t n = std::min(all.size(), static_cast<std::size_t>(size - 1));
        std::memcpy(out, all.data(), n);
        out[n] = '\0';
    }
}

// All zeros until the program first sets the controller's bounds.
extern "C" __declspec(dllexport) void StandinBounds(RECT* out) { *out = bounds; }

// The document-start scripts registered so far, whole, as UTF-8 each followed by a NUL; cleared.
// Returns the size the whole list needs.
extern "C" __declspec(dllexport) int StandinScripts(char* out, int size) {
    std::scoped_lock hold(record_lock);
    std::string all;
    for (const std::string& script : scripts) all += script + '\0';
    // Copied and cleared only when the whole list fits. The scripts "ab" and "c" need 5 bytes with
    // their NULs: a size of 4 copies nothing, keeps both and returns 5, so the caller can ask
    // again with enough room.
    if (static_cast<int>(all.size()) <= size) {
        std::memcpy(out, all.data(), all.size());
        scripts.clear();
    }
    return static_cast<int>(all.size());
}

// Raises `event` with the arguments a test gives: for navigation and new windows `a` is the URL;
// for a message `a` is the text and `b` the source; for a resource request `a` is the method,
// `b` the URL, `headers` "Name: value" lines and `body` the content; for a process failure `a` is
// the kind as a number.
extern "C" __declspec(dllexport) void StandinRaise(const char* event, const char* a, const char* b, const char* headers,
                                                   const char* body, int body_size) {
    const std::string name = event;
    // Made for each raise and never deleted, so the program may keep the arguments after its
    // handler returns. It is made with no interface of its own, so a query finds only IUnknown.
    Object* args = make(arguments_for(name), "Args", {});
    if (name == "NavigationStarting" || name == "NewWindowRequested") {
        args->strings["uri"] = wide(a);
    } else if (name == "WebMessageReceived") {
        args->strings["message"] = wide(a);
        args->strings["source"] = wide(b);
    } else if (name == "ProcessFailed") {
        // `a` must begin with a number, since stoi throws otherwise.
        args->numbers["kind"] = std::stoi(a);
    } else if (name == "WebResourceRequested") {
        Object* request = make(request_table, "Request", {IID_ICoreWebView2WebResourceRequest});
        request->strings["method"] = wide(a);
        request->strings["uri"] = wide(b);
        Object* list = make(headers_table, "Headers", {IID_ICoreWebView2HttpRequestHeaders});
        std::string all = headers != nullptr ? headers : "";
        std::size_t at = 0;
        // Splits at line feeds; the last line needs none. Each line is divided at its first ": ",
        // so "X: a: b" gives the name "X" and the value "a: b". A line without that mark is
        // skipped.
        while (at < all.size()) {
            std::size_t end = all.find('\n', at);
            if (end == std::string::npos) end = all.size();
            const std::string line = all.substr(at, end - at);
            const auto colon = line.find(": ");
            if (colon != std::string::npos)
                list->headers.emplace_back(wide(line.substr(0, colon)), wide(line.substr(colon + 2)));
            at = end + 1;
        }
        request->child = list;
        if (body != nullptr) {
            // The stream holds a copy of the bytes, so `body` need not outlive this call. A null
            // body leaves the request without a stream.
            request->content = SHCreateMemStream(reinterpret_cast<const BYTE*>(body), static_cast<UINT>(body_size));
        }
        args->child = request;
    }
    // That event carries no arguments, so its handlers get null. The handlers run before this
    // returns, on the calling thread.
    raise(name, name == "WindowCloseRequested" ? nullptr : args);
}

namespace {

// The four fields are the event, `a`, `b` and the headers, each ended by a NUL. With fewer than
// four NULs nothing is raised or recorded.
void raise_from_fields(const std::string& fields) {
    std::vector<std::string> parts;
    std::size_t at = 0;
    for (int i = 0; i < 4; ++i) {
        const std::size_t end = fields.find('\0', at);
        if (end == std::string::npos) return;
        parts.push_back(fields.substr(at, end - at));
        at = end + 1;
    }
    // The rest as it is, so a body may itself contain NULs. When nothing is left it is passed as
    // null, which means no body.
    const std::string body = fields.substr(at);
    log("raise " + parts[0]);  // so that a test in another process knows it arrived
    StandinRaise(parts[0].c_str(), parts[1].c_str(), parts[2].c_str(), parts[3].c_str(),
                 body.empty() ? nullptr : body.data(), static_cast<int>(body.size()));
}

}  // namespace
