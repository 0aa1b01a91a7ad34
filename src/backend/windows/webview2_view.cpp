/*
 * Hosts the web runtime's view in a child window and joins it to the program's bridge, local
 * assets, navigation rules and file drops. WebView2View::create builds the view step by step,
 * waiting for the runtime's asynchronous creations in a nested message loop, and navigates only
 * when settings, handlers and filters are in place. Runtime events reach the view through weak
 * references. Answers come back through PostedTasks, a locked queue that the subclassed host
 * window empties on its own thread. destroy ends all of it and may be called more than once.
 */
#include "backend/windows/webview2_view.h"

#include <commctrl.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>
#include <cstdio>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <type_traits>
#include <utility>

#include "backend/windows/browser_arguments.h"
#include "backend/windows/dropped_files.h"
#include "backend/windows/message_loop.h"
#include "backend/windows/webview2_environment_options.h"
#include "backend/windows/wide_text.h"
#include "base/url.h"
#include "config/config.h"
#include "webview/browser_environment.h"
#include "webview/document_scripts.h"
#include "webview/load_failure.h"
#include "webview/local_scheme.h"

namespace cvn::backend::windows {

// Tasks for the main thread, run from the host's messages. Shared with responders on other threads.
struct PostedTasks {
    // Guards both fields below, as posting and closing can happen on different threads.
    std::mutex lock;
    HWND host = nullptr;  // null once the view is gone: tasks are then dropped
    std::deque<std::function<void()>> tasks;

    void post(std::function<void()> task);
};

namespace {

// Together with host_procedure this names the subclass, so removing it must use the same value.
constexpr UINT_PTR kSubclassId = 0x63766e77;  // "cvnw"
// A registered message has a number of its own across the system, so it cannot meet one the host
// window already uses.
const UINT kRunPosted = RegisterWindowMessageW(L"com.corvinelle.mail.webview2-task");

// A handler object for one of the runtime's callbacks: IUnknown by hand, Invoke forwards.
template <class Interface, class... Args>
class Callback final : public Interface {
public:
    // The object answers only to IUnknown and to the one interface id given here.
    Callback(const IID& iid, std::function<HRESULT(Args...)> invoke) : iid_(iid), invoke_(std::move(invoke)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
            *out = static_cast<Interface*>(this);
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    // The destructor is private, so an object lives on the heap and goes only when its last
    // reference does.
    ULONG STDMETHODCALLTYPE Release() override {
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(Args... args) override { return invoke_(args...); }

private:
    ~Callback() = default;
    IID iid_;
    std::function<HRESULT(Args...)> invoke_;
    ULONG references_ = 1;  // main thread only
};

// type_identity_t keeps the function out of template deduction, so a plain lambda converts to it
// while the caller spells out the argument types. The new object starts with one reference, which
// adopt takes over without adding a second.
template <class Interface, class... Args>
ComRef<Interface> callback(const IID& iid, std::type_identity_t<std::function<HRESULT(Args...)>> invoke) {
    return ComRef<Interface>::adopt(new Callback<Interface, Args...>(iid, std::move(invoke)));
}

std::string runtime_error_text(std::string_view what, HRESULT hr) {
    std::string text = std::string(what) + " failed (HRESULT 0x";
    static constexpr char kDigits[] = "0123456789abcdef";
    // Takes four bits at a time from the top, which always gives eight digits: E_FAIL is written
    // as 80004005.
    for (int shift = 28; shift >= 0; shift -= 4) text += kDigits[(static_cast<unsigned long>(hr) >> shift) & 0xF];
    text += ")";
    IErrorInfo* info = nullptr;
    // Taking the error object also clears it from the thread, so its text is not carried over to a
    // later failure. The object and the description are ours to free.
    if (GetErrorInfo(0, &info) == S_OK && info != nullptr) {
        BSTR description = nullptr;
        if (SUCCEEDED(info->GetDescription(&description)) && description != nullptr) {
            text += ": " + from_wide(std::wstring_view(description, SysStringLen(description)));
            SysFreeString(description);
        }
        info->Release();
    }
    return text;
}

// Success codes other than S_OK pass as well, since only FAILED counts.
Result<void> check(HRESULT hr, std::string_view what) {
    if (FAILED(hr)) return fail(runtime_error_text(what, hr), static_cast<int>(hr));
    return {};
}

// What an asynchronous creation hands back. Shared with its handler, which may still run after the
// caller gave up waiting (the program was asked to end meanwhile).
template <class T>
struct Completion {
    bool done = false;
    // A failure until the handler says otherwise. The handler sets done last, after the result and
    // the value.
    HRESULT result = E_FAIL;
    ComRef<T> value;
};

// Dispatches the thread's messages until `done`; a quit request on the way is put back for the
// loop that runs after.
bool pump_until(const bool& done) {
    // The flag is a reference because it changes inside DispatchMessageW, when the runtime calls
    // the completion handler. Other messages are dispatched too, so unrelated code of this thread
    // may run before this returns.
    while (!done) {
        MSG message;
        const BOOL got = GetMessageW(&message, nullptr, 0, 0);
        // -1 is GetMessageW's error value; it ends the wait like a quit request, with nothing to
        // put back.
        if (got == -1) return false;
        if (got == 0) {
            PostQuitMessage(static_cast<int>(message.wParam));
            return false;
        }
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    return true;
}

// Takes ownership of a string the runtime allocated. Null gives the empty string, and
// CoTaskMemFree accepts null.
std::string take_co_string(LPWSTR text) {
    std::string out = text != nullptr ? from_wide(text) : std::string();
    CoTaskMemFree(text);
    return out;
}

std::wstring local_app_data() {
    PWSTR path = nullptr;
    std::wstring folder;
    if (SUCCEEDED(SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &path)) && path != nullptr) folder = path;
    // The call wants its buffer freed even when it failed, so this stands outside the test.
    CoTaskMemFree(path);
    return folder;
}

// One environment per data folder, shared by the views that use it.
std::map<std::wstring, ComRef<ICoreWebView2Environment>>& environments() {
    // Entries are added and not removed, so an environment stays ready for the next view after the
    // last one has closed.
    static std::map<std::wstring, ComRef<ICoreWebView2Environment>> made;
    return made;
}

// Returns a borrowed pointer: the map holds the reference, and a caller that keeps the environment
// takes one of its own, as build does.
Result<ICoreWebView2Environment*> environment_for(const std::wstring& folder,
                                                  const webview::BrowserEnvironment& browser) {
    auto& made = environments();
    // A folder already known keeps the options it was first created with; the browser settings
    // passed now are not looked at.
    if (auto it = made.find(folder); it != made.end()) return it->second.get();
    auto* options = new EnvironmentOptions(to_wide(browser_arguments(browser)), to_wide(browser.language),
                                           to_wide(kTargetBrowserVersion));
    auto options_ref = ComRef<ICoreWebView2EnvironmentOptions>::adopt(options);
    auto completion = std::make_shared<Completion<ICoreWebView2Environment>>();
    auto handler =
        callback<ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler, HRESULT, ICoreWebView2Environment*>(
            IID_ICoreWebView2CreateCoreWebView2EnvironmentCompletedHandler,
            [completion](HRESULT hr, ICoreWebView2Environment* created) {
                completion->result = hr;
                // The runtime lends the pointer only for the duration of the call, so a reference
                // is taken to keep it.
                completion->value = ComRef<ICoreWebView2Environment>::retain(created);
                completion->done = true;
                return S_OK;
            });
    if (auto ok =
            check(CreateCoreWebView2EnvironmentWithOptions(nullptr, folder.c_str(), options_ref.get(), handler.get()),
                  "CreateCoreWebView2EnvironmentWithOptions");
        !ok) {
        return std::unexpected(ok.error());
    }
    // On a quit request the handler may still be called later. It shares the completion, so it
    // then writes to memory that still exists.
    if (!pump_until(completion->done)) {
        return fail("the web runtime's environment was not created: the program is ending");
    }
    const HRESULT result = completion->result;
    ComRef<ICoreWebView2Environment> environment = std::move(completion->value);
    if (auto ok = check(result, "creating the web runtime's environment"); !ok) return std::unexpected(ok.error());
    if (!environment) return fail("the web runtime gave no environment");
    // Read before the move into the map, which empties the local reference.
    ICoreWebView2Environment* raw = environment.get();
    made.emplace(folder, std::move(environment));
    return raw;
}

// Collects what it can: a failure on the way returns the headers read so far, not an error.
platform::HttpHeaders request_headers(ICoreWebView2WebResourceRequest* request) {
    platform::HttpHeaders headers;
    ComRef<ICoreWebView2HttpRequestHeaders> all;
    if (FAILED(request->get_Headers(all.out())) || !all) return headers;
    ComRef<ICoreWebView2HttpHeadersCollectionIterator> iterator;
    if (FAILED(all->GetIterator(iterator.out())) || !iterator) return headers;
    BOOL has = FALSE;
    // A page sends a bounded number of headers; a runtime that iterates for ever is not trusted.
    for (int count = 0; SUCCEEDED(iterator->get_HasCurrentHeader(&has)) && has && count < 1024; ++count) {
        LPWSTR name = nullptr;
        LPWSTR value = nullptr;
        if (SUCCEEDED(iterator->GetCurrentHeader(&name, &value))) {
            headers.emplace_back(take_co_string(name), take_co_string(value));
        }
        BOOL more = FALSE;
        if (FAILED(iterator->MoveNext(&more)) || !more) break;
    }
    return headers;
}

// The refusals of a body, as the other engine's host words them.
platform::HttpResponse plain_answer(int status, std::string text) {
    return platform::HttpResponse{status,
                                  {{"Content-Type", "text/plain"},
                                   {"Access-Control-Allow-Origin", "*"},
                                   {"Access-Control-Expose-Headers", "Cvn-Status"}},
                                  std::move(text)};
}

// Joins the headers as the runtime wants them, one "Name: value" a line with no line break after
// the last. A colon inside a name is refused as well, because it would move the border between
// name and value.
std::wstring response_headers(const platform::HttpHeaders& headers) {
    std::string text;
    for (const auto& [name, value] : headers) {
        // A line break in a value would start a header of its own.
        if (name.find_first_of("\r\n:") != std::string::npos || value.find_first_of("\r\n") != std::string::npos) {
            continue;
        }
        if (!text.empty()) text += "\r\n";
        text += name + ": " + value;
    }
    return to_wide(text);
}

bool engine_shows(std::string_view url) {
    for (std::string_view scheme : {"http:", "https:", "about:", "data:", "blob:", "file:", "javascript:"}) {
        // The length is tested first, because std::equal reads as many characters of the address
        // as the scheme has.
        if (url.size() >= scheme.size() && std::equal(scheme.begin(), scheme.end(), url.begin(), [](char a, char b) {
                return a == (b >= 'A' && b <= 'Z' ? static_cast<char>(b - 'A' + 'a') : b);
            })) {
            return true;
        }
    }
    return false;
}

}  // namespace

// The runtime takes a background that is either clear or solid, so a partial alpha is made solid:
// 128 becomes 255, and 0 stays 0. Windows 7, version 6.1, cannot show a clear one, so there 0
// becomes 255 too.
COREWEBVIEW2_COLOR background_colour(const config::Rgba& configured, DWORD major, DWORD minor) {
    const bool windows_7 = major == 6 && minor == 1;
    const BYTE alpha = configured.alpha != 0 || windows_7 ? 255 : 0;
    return COREWEBVIEW2_COLOR{alpha, configured.red, configured.green, configured.blue};
}

// The pattern is wider than the hosts that are served: it ends in a wildcard right after the
// scheme's dot. on_resource_request therefore checks each address again with under_scheme_host.
std::wstring scheme_filter(std::string_view scheme, bool https) {
    return to_wide(std::string(https ? "https://" : "http://") + std::string(scheme) + ".*");
}

bool under_scheme_host(std::string_view url, std::string_view scheme, bool https) {
    const std::string base = std::string(https ? "https://" : "http://") + std::string(scheme) + ".localhost";
    if (!url.starts_with(base)) return false;
    const std::string_view rest = url.substr(base.size());
    return rest.empty() || rest.front() == '/' || rest.front() == '?' || rest.front() == '#';
}

// Only whole multiples are shortened: 2097152 gives "2 MiB", while 1500 gives "1500 bytes" and 0
// gives "0 bytes".
std::string size_text(std::size_t bytes) {
    constexpr std::size_t kMiB = std::size_t{1024} * 1024;
    if (bytes != 0 && bytes % kMiB == 0) return std::to_string(bytes / kMiB) + " MiB";
    return std::to_string(bytes) + " bytes";
}

// Returns the body, or the answer to send in its place: 413 when it is over the limit, 500 when
// reading fails. A size the stream states is used to refuse early, but the loop counts for itself,
// since Stat may fail.
std::expected<std::string, platform::HttpResponse> read_request_body(IStream* stream, std::size_t limit) {
    const auto too_large = [limit] {
        return std::unexpected(plain_answer(413, "request body too large: the limit is " + size_text(limit)));
    };
    STATSTG stat{};
    if (SUCCEEDED(stream->Stat(&stat, STATFLAG_NONAME)) && stat.cbSize.QuadPart > limit) return too_large();
    std::string body;
    char buffer[64 * 1024];
    for (;;) {
        // Never more than one byte past the limit, which tells a body that is too large.
        const std::size_t room = limit + 1 - body.size();
        // The room left is at least 1 here, as a body over the limit has already returned. With a
        // limit of 10 and 8 bytes read, up to 3 more are asked for; getting all 3 makes 11, which
        // is refused.
        ULONG got = 0;
        const HRESULT hr = stream->Read(buffer, static_cast<ULONG>(std::min(sizeof(buffer), room)), &got);
        if (FAILED(hr)) return std::unexpected(plain_answer(500, "cannot read the request body"));
        body.append(buffer, got);
        if (body.size() > limit) return too_large();
        // S_FALSE means fewer bytes came than were asked for. They were appended above, so the
        // last piece is not lost.
        if (hr == S_FALSE || got == 0) break;
    }
    return body;
}

WebView2View::WebView2View(HWND host, const config::Config& config, std::string label, platform::WebViewSetup setup)
    : host_(host),
      config_(config),
      label_(std::move(label)),
      setup_(std::move(setup)),
      posted_(std::make_shared<PostedTasks>()) {
    // A host in the queue is what opens it for tasks; destroy closes it by setting null.
    posted_->host = host;
}

Result<std::shared_ptr<WebView2View>> WebView2View::create(HWND host, const config::Config& config,
                                                           const config::WindowConfig& window,
                                                           platform::WebViewSetup setup,
                                                           std::function<void()> on_page_close) {
    if (host == nullptr) return fail("no host window for the web view");
    // The shared pointer must own the view before build runs, because the handlers and the drop
    // target are given weak_from_this, which would be empty inside the constructor.
    auto view = std::shared_ptr<WebView2View>(new WebView2View(host, config, window.label, std::move(setup)));
    view->on_page_close_ = std::move(on_page_close);
    if (auto built = view->build(window); !built) {
        // Undoes whichever steps of build had been done; destroy tests each part before it touches
        // it.
        view->destroy();
        return std::unexpected(built.error());
    }
    return view;
}

// Goes from the apartment to the environment, the controller and the web view, then sets the view
// up and navigates last. A failing step returns at once and leaves the clean-up to create.
Result<void> WebView2View::build(const config::WindowConfig& window) {
    settings_ = webview::web_view_settings(window);
    https_ = window.use_https_scheme;
    start_url_ = settings_.url;
    const HRESULT apartment = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // A thread already in such an apartment gets S_FALSE and goes on; one that entered the other
    // kind of apartment fails here.
    if (FAILED(apartment)) return check(apartment, "CoInitializeEx");
    auto browser = webview::browser_environment(window, from_wide(user_interface_language()));
    if (!browser) return std::unexpected(browser.error());

    std::wstring folder;
    if (settings_.data_directory) {
        folder = to_wide(*settings_.data_directory);
    } else {
        // Without a configured directory the data lives in a folder named after the program's
        // identifier, so each identifier has its own.
        const std::wstring base = local_app_data();
        if (base.empty()) return fail("the local application data folder is not known");
        folder = base + L"\\" + to_wide(config_.identifier);
    }
    auto environment = environment_for(folder, *browser);
    if (!environment) return std::unexpected(environment.error());
    environment_ = ComRef<ICoreWebView2Environment>::retain(*environment);

    // Shared with the handler for the same reason as in environment_for: the handler may outlive
    // this call.
    auto completion = std::make_shared<Completion<ICoreWebView2Controller>>();
    auto handler =
        callback<ICoreWebView2CreateCoreWebView2ControllerCompletedHandler, HRESULT, ICoreWebView2Controller*>(
            IID_ICoreWebView2CreateCoreWebView2ControllerCompletedHandler,
            [completion](HRESULT hr, ICoreWebView2Controller* made) {
                completion->result = hr;
                completion->value = ComRef<ICoreWebView2Controller>::retain(made);
                completion->done = true;
                return S_OK;
            });
    // The query gives an empty reference on a runtime without this interface, and the plain
    // creation call below is used.
    auto environment10 = environment_.query<ICoreWebView2Environment10>(IID_ICoreWebView2Environment10);
    if (environment10) {
        ComRef<ICoreWebView2ControllerOptions> options;
        if (auto ok = check(environment10->CreateCoreWebView2ControllerOptions(options.out()),
                            "CreateCoreWebView2ControllerOptions");
            !ok) {
            return ok;
        }
        if (auto ok = check(options->put_IsInPrivateModeEnabled(settings_.incognito ? TRUE : FALSE),
                            "put_IsInPrivateModeEnabled");
            !ok) {
            return ok;
        }
        if (auto ok = check(environment10->CreateCoreWebView2ControllerWithOptions(host_, options.get(), handler.get()),
                            "CreateCoreWebView2ControllerWithOptions");
            !ok) {
            return ok;
        }
    } else if (auto ok = check(environment_->CreateCoreWebView2Controller(host_, handler.get()),
                               "CreateCoreWebView2Controller");
               !ok) {
        return ok;
    }
    if (!pump_until(completion->done)) {
        // A controller that comes after all stays with the handler and goes with it.
        return fail("the web view was not created: the program is ending");
    }
    // Moved into the member before the result is checked, so that destroy closes a controller that
    // came with a failure.
    controller_ = std::move(completion->value);
    if (auto ok = check(completion->result, "creating the web view"); !ok) return ok;
    if (!controller_) return fail("the web runtime gave no web view controller");
    if (auto ok = check(controller_->get_CoreWebView2(webview_.out()), "get_CoreWebView2"); !ok) return ok;
    if (!webview_) return fail("the web runtime gave no web view");

    // The procedure gets the bare address of this view, which is why destroy must remove it.
    // Posted tasks run only from here on, because this procedure is what answers their message.
    subclassed_ = SetWindowSubclass(host_, &WebView2View::host_procedure, kSubclassId,
                                    reinterpret_cast<DWORD_PTR>(this)) != FALSE;
    // The host may have its size already, and WM_SIZE comes only with the next change.
    fit_to_host();
    // Settings, handlers and filters all precede the navigation, so that they hold for the first
    // page too.
    if (auto ok = apply_settings(); !ok) return ok;
    if (auto ok = add_handlers(); !ok) return ok;
    if (auto ok = add_scheme_filters(); !ok) return ok;

    // The page's scripts, after the shim that add_handlers registered, in their order.
    platform::DocumentScriptSources sources = setup_.scripts;
    // Cleared in a copy, or the shim would be registered twice; setup_ keeps its own.
    sources.message_shim = {};
    for (const platform::DocumentScript& script : webview::document_start_scripts(sources)) {
        if (auto ok = check(webview_->AddScriptToExecuteOnDocumentCreated(to_wide(script.text).c_str(), nullptr),
                            "AddScriptToExecuteOnDocumentCreated");
            !ok) {
            return ok;
        }
    }
    if (auto ok = check(webview_->Navigate(to_wide(start_url_).c_str()), "Navigate"); !ok) return ok;
    // In the same turn as the navigation: no drag reaches the page before.
    return take_file_drops();
}

// Does nothing unless the window wants drag and drop and somebody listens.
Result<void> WebView2View::take_file_drops() {
    if (!settings_.drag_drop || !setup_.on_drag_drop) return {};
    // Files dropped on the page are reported, not opened by the runtime in the page's place.
    if (auto fourth = controller_.query<ICoreWebView2Controller4>(IID_ICoreWebView2Controller4)) {
        // Reached only on a runtime that has this switch; on another, the drop target is attached
        // all the same.
        if (auto ok = check(fourth->put_AllowExternalDrop(FALSE), "put_AllowExternalDrop"); !ok) return ok;
    }
    // The page is told of the drag, and a drop's files are handed to it as well where the bridge
    // can give them. OLE may hold the target past this view.
    platform::DragDropHandler report = setup_.on_drag_drop;
    if (setup_.bridge) {
        report = [weak = weak_from_this(), heard = setup_.on_drag_drop](const platform::DragDropEvent& event) {
            // The listener comes first and may end the view, so the view is looked up and tested
            // afterwards. Other kinds of drag event, and drops without paths, go no further than
            // the listener.
            heard(event);
            if (event.kind != platform::DragDropKind::drop || event.paths.empty()) return;
            if (const auto view = weak.lock(); view && view->alive()) {
                view->hand_over_drop(event.paths, event.x, event.y);
            }
        };
    }
    drops_ = DropRegistration::attach(host_, std::move(report));
    return {};
}

// The files are read on a thread of their own, so a large or slow file never holds up the window,
// and reach the bridge only if the document dropped on is still the one shown. Their script runs
// in the top document, whose keyed half asks what lies under the point and fetches the bytes
// itself. One drop is read at a time, so that drops in quick succession cannot hold more than one
// drop's worth of files in memory.
void WebView2View::hand_over_drop(std::vector<std::string> paths, int x, int y) {
    // exchange sets the flag and tells its old value in one step: true means that a read is
    // already under way.
    if (reading_drop_->exchange(true)) {
        std::fprintf(stderr, "corvinelle-mail: a drop came while the one before was read; it is not handed over\n");
        return;
    }
    // The drop target counts physical pixels, the page CSS pixels.
    double scale = 1;
    // Both factors start at 1 and are used only when the runtime gives a positive value, so the
    // division below cannot be by zero.
    if (auto third = controller_.query<ICoreWebView2Controller3>(IID_ICoreWebView2Controller3)) {
        double raster = 1;
        if (SUCCEEDED(third->get_RasterizationScale(&raster)) && raster > 0) scale = raster;
    }
    double zoom = 1;
    // The page's zoom multiplies the screen's scale: at 1.5 and a zoom of 2 the divisor is 3, and
    // the point 300, 150 becomes 100, 50.
    if (controller_ && SUCCEEDED(controller_->get_ZoomFactor(&zoom)) && zoom > 0) scale *= zoom;
    x = static_cast<int>(x / scale);
    y = static_cast<int>(y / scale);
    // A thread that cannot be made leaves the next drop free to try.
    struct Release {
        // Clears the flag if making the thread throws. Once the thread has started, clearing it is
        // the thread's or its task's duty, so the pointer is reset below.
        std::shared_ptr<std::atomic<bool>> flag;
        ~Release() {
            if (flag) flag->store(false);
        }
    } release{reading_drop_};
    // The thread holds no reference to the view: the view is never let go off the main thread.
    std::thread([self = weak_from_this(), posted = posted_, reading = reading_drop_, paths = std::move(paths), x, y,
                 document = document_] {
        // Runs off the main thread, so it uses nothing but its own copies; the view is first
        // touched in the posted task.
        auto files = read_dropped_files(paths);
        if (files.empty()) {
            reading->store(false);
            return;
        }
        // The queue is held through its own shared pointer, so posting works without the view. If
        // the view has closed meanwhile, the task is dropped.
        posted->post([self, reading, files = std::move(files), x, y, document]() mutable {
            reading->store(false);  // the files are the store's or nobody's once this task ends
            const auto view = self.lock();
            // document was copied when the drop came. If the files were dropped on document 4 and
            // a reload has made it 5, they are let go here.
            if (!view || !view->alive() || view->document_ != document) return;
            // Caught here, because the task is run from a window procedure, which an exception
            // must not leave.
            try {
                const auto script = view->setup_.bridge->offer_dropped_files(std::move(files), x, y, view);
                if (script) view->webview_->ExecuteScript(to_wide(*script).c_str(), nullptr);
            } catch (const std::exception& failure) {
                std::fprintf(stderr, "corvinelle-mail: the dropped files are not handed to the page: %s\n",
                             failure.what());
            }
        });
    }).detach();
    // Past this point the flag stays set until the read is over; leaving it to the guard would
    // allow a second read at once.
    release.flag.reset();
}

// The basic settings must all succeed. Those from later interfaces are skipped where the runtime
// lacks the interface, but a call that exists and fails still ends the build.
Result<void> WebView2View::apply_settings() {
    ComRef<ICoreWebView2Settings> settings;
    if (auto ok = check(webview_->get_Settings(settings.out()), "get_Settings"); !ok) return ok;
    if (!settings) return fail("the web runtime gave no settings");
    if (auto ok = check(settings->put_IsStatusBarEnabled(FALSE), "put_IsStatusBarEnabled"); !ok) return ok;
    if (auto ok = check(settings->put_AreDefaultContextMenusEnabled(settings_.default_context_menus ? TRUE : FALSE),
                        "put_AreDefaultContextMenusEnabled");
        !ok) {
        return ok;
    }
    if (auto ok = check(settings->put_IsZoomControlEnabled(settings_.zoom_control ? TRUE : FALSE),
                        "put_IsZoomControlEnabled");
        !ok) {
        return ok;
    }
    if (auto ok = check(settings->put_AreDevToolsEnabled(settings_.dev_tools ? TRUE : FALSE), "put_AreDevToolsEnabled");
        !ok) {
        return ok;
    }
    if (auto ok = check(settings->put_IsScriptEnabled(settings_.scripts ? TRUE : FALSE), "put_IsScriptEnabled"); !ok) {
        return ok;
    }
    if (settings_.user_agent) {
        // Unlike the optional settings below, a configured user agent that cannot be set is an
        // error.
        auto second = settings.query<ICoreWebView2Settings2>(IID_ICoreWebView2Settings2);
        if (!second) return fail("the web runtime cannot set the user agent");
        if (auto ok = check(second->put_UserAgent(to_wide(*settings_.user_agent).c_str()), "put_UserAgent"); !ok) {
            return ok;
        }
    }
    // Browser accelerator keys stay on: nothing here switches them off.
    if (auto fourth = settings.query<ICoreWebView2Settings4>(IID_ICoreWebView2Settings4)) {
        if (auto ok = check(fourth->put_IsGeneralAutofillEnabled(settings_.general_autofill ? TRUE : FALSE),
                            "put_IsGeneralAutofillEnabled");
            !ok) {
            return ok;
        }
    }
    if (auto fifth = settings.query<ICoreWebView2Settings5>(IID_ICoreWebView2Settings5)) {
        if (auto ok =
                check(fifth->put_IsPinchZoomEnabled(settings_.pinch_zoom ? TRUE : FALSE), "put_IsPinchZoomEnabled");
            !ok) {
            return ok;
        }
    }
    if (auto sixth = settings.query<ICoreWebView2Settings6>(IID_ICoreWebView2Settings6)) {
        if (auto ok = check(sixth->put_IsSwipeNavigationEnabled(settings_.swipe_navigation ? TRUE : FALSE),
                            "put_IsSwipeNavigationEnabled");
            !ok) {
            return ok;
        }
    }
    if (auto ninth = settings.query<ICoreWebView2Settings9>(IID_ICoreWebView2Settings9)) {
        // Lets the page mark areas that drag the window, through the app-region style.
        if (auto ok = check(ninth->put_IsNonClientRegionSupportEnabled(TRUE), "put_IsNonClientRegionSupportEnabled");
            !ok) {
            return ok;
        }
    }
    if (settings_.background) {
        if (auto second = controller_.query<ICoreWebView2Controller2>(IID_ICoreWebView2Controller2)) {
            OSVERSIONINFOW version{};
            version.dwOSVersionInfoSize = sizeof(version);
            using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
            // Asked of ntdll, as the usual version calls may answer with an older Windows,
            // depending on the program's manifest. If the function is not found the version stays
            // 0.0, which is not taken for Windows 7.
            HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
            auto get =
                ntdll != nullptr
                    ? reinterpret_cast<GetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                    : nullptr;
            if (get != nullptr) get(&version);
            if (auto ok = check(second->put_DefaultBackgroundColor(background_colour(
                                    *settings_.background, version.dwMajorVersion, version.dwMinorVersion)),
                                "put_DefaultBackgroundColor");
                !ok) {
                return ok;
            }
        }
    }
    return {};
}

// The handlers hold the view weakly, since the runtime keeps them and a strong reference would
// make a circle that never ends. Each registration is stored with the function that removes it,
// for destroy to go through.
Result<void> WebView2View::add_handlers() {
    std::weak_ptr<WebView2View> weak = weak_from_this();
    // Reused by every registration below; each value is copied into tokens_ before the next call
    // overwrites it.
    EventRegistrationToken token{};

    auto closing = callback<ICoreWebView2WindowCloseRequestedEventHandler, ICoreWebView2*, IUnknown*>(
        IID_ICoreWebView2WindowCloseRequestedEventHandler, [weak](ICoreWebView2*, IUnknown*) {
            // The page closed its window: the web view goes, the main window stays. The window
            // takes its host down from its own loop.
            if (auto self = weak.lock(); self && self->alive()) {
                // The locked reference keeps the view alive through both calls. Closing comes
                // first, so on_page_close_ meets a view that has already let go of the host.
                self->destroy();
                if (self->on_page_close_) self->on_page_close_();
            }
            return S_OK;
        });
    if (auto ok = check(webview_->add_WindowCloseRequested(closing.get(), &token), "add_WindowCloseRequested"); !ok) {
        return ok;
    }
    tokens_.emplace_back([](ICoreWebView2* w, EventRegistrationToken t) { w->remove_WindowCloseRequested(t); }, token);

    auto loading =
        callback<ICoreWebView2ContentLoadingEventHandler, ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*>(
            IID_ICoreWebView2ContentLoadingEventHandler, [weak](ICoreWebView2*, ICoreWebView2ContentLoadingEventArgs*) {
                // The count serves as the document's identity: replies and dropped files remember
                // it and are discarded when it has moved on.
                if (auto self = weak.lock()) ++self->document_;
                return S_OK;
            });
    if (auto ok = check(webview_->add_ContentLoading(loading.get(), &token), "add_ContentLoading"); !ok) return ok;
    tokens_.emplace_back([](ICoreWebView2* w, EventRegistrationToken t) { w->remove_ContentLoading(t); }, token);

    auto completed = callback<ICoreWebView2NavigationCompletedEventHandler, ICoreWebView2*,
                              ICoreWebView2NavigationCompletedEventArgs*>(
        IID_ICoreWebView2NavigationCompletedEventHandler,
        [weak](ICoreWebView2*, ICoreWebView2NavigationCompletedEventArgs*) {
            // The runtime may have made windows of its own for the page that came.
            if (auto self = weak.lock(); self && self->drops_) self->drops_->cover();
            return S_OK;
        });
    if (auto ok = check(webview_->add_NavigationCompleted(completed.get(), &token), "add_NavigationCompleted"); !ok) {
        return ok;
    }
    tokens_.emplace_back([](ICoreWebView2* w, EventRegistrationToken t) { w->remove_NavigationCompleted(t); }, token);

    auto starting = callback<ICoreWebView2NavigationStartingEventHandler, ICoreWebView2*,
                             ICoreWebView2NavigationStartingEventArgs*>(
        IID_ICoreWebView2NavigationStartingEventHandler,
        [weak](ICoreWebView2*, ICoreWebView2NavigationStartingEventArgs* args) {
            if (auto self = weak.lock(); self && args != nullptr) self->on_navigation_starting(args);
            return S_OK;
        });
    if (auto ok = check(webview_->add_NavigationStarting(starting.get(), &token), "add_NavigationStarting"); !ok) {
        return ok;
    }
    tokens_.emplace_back([](ICoreWebView2* w, EventRegistrationToken t) { w->remove_NavigationStarting(t); }, token);

    auto new_window = callback<ICoreWebView2NewWindowRequestedEventHandler, ICoreWebView2*,
                               ICoreWebView2NewWindowRequestedEventArgs*>(
        IID_ICoreWebView2NewWindowRequestedEventHandler,
        [weak](ICoreWebView2*, ICoreWebView2NewWindowRequestedEventArgs* args) {
            if (auto self = weak.lock(); self && args != nullptr) self->on_new_window(args);
            return S_OK;
        });
    if (auto ok = check(webview_->add_NewWindowRequested(new_window.get(), &token), "add_NewWindowRequested"); !ok) {
        return ok;
    }
    tokens_.emplace_back([](ICoreWebView2* w, EventRegistrationToken t) { w->remove_NewWindowRequested(t); }, token);

    // Queued ahead of the scripts build adds later, so the page's own scripts can count on the
    // shim.
    if (auto ok = check(webview_->AddScriptToExecuteOnDocumentCreated(to_wide(kWebMessageShim).c_str(), nullptr),
                        "AddScriptToExecuteOnDocumentCreated");
        !ok) {
        return ok;
    }
    auto message = callback<ICoreWebView2WebMessageReceivedEventHandler, ICoreWebView2*,
                            ICoreWebView2WebMessageReceivedEventArgs*>(
        IID_ICoreWebView2WebMessageReceivedEventHandler,
        [weak](ICoreWebView2*, ICoreWebView2WebMessageReceivedEventArgs* args) {
            if (auto self = weak.lock(); self && args != nullptr) self->on_web_message(args);
            return S_OK;
        });
    if (auto ok = check(webview_->add_WebMessageReceived(message.get(), &token), "add_WebMessageReceived"); !ok) {
        return ok;
    }
    tokens_.emplace_back([](ICoreWebView2* w, EventRegistrationToken t) { w->remove_WebMessageReceived(t); }, token);

    auto resource = callback<ICoreWebView2WebResourceRequestedEventHandler, ICoreWebView2*,
                             ICoreWebView2WebResourceRequestedEventArgs*>(
        IID_ICoreWebView2WebResourceRequestedEventHandler,
        [weak](ICoreWebView2*, ICoreWebView2WebResourceRequestedEventArgs* args) {
            if (auto self = weak.lock(); self && args != nullptr) self->on_resource_request(args);
            return S_OK;
        });
    if (auto ok = check(webview_->add_WebResourceRequested(resource.get(), &token), "add_WebResourceRequested"); !ok) {
        return ok;
    }
    tokens_.emplace_back([](ICoreWebView2* w, EventRegistrationToken t) { w->remove_WebResourceRequested(t); }, token);

    auto failed =
        callback<ICoreWebView2ProcessFailedEventHandler, ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs*>(
            IID_ICoreWebView2ProcessFailedEventHandler,
            [weak](ICoreWebView2*, ICoreWebView2ProcessFailedEventArgs* args) {
                if (auto self = weak.lock(); self && args != nullptr) self->on_process_failed(args);
                return S_OK;
            });
    if (auto ok = check(webview_->add_ProcessFailed(failed.get(), &token), "add_ProcessFailed"); !ok) return ok;
    tokens_.emplace_back([](ICoreWebView2* w, EventRegistrationToken t) { w->remove_ProcessFailed(t); }, token);
    return {};
}

// The runtime raises the resource event only for addresses that match a filter, so without these
// neither scheme would reach on_resource_request.
Result<void> WebView2View::add_scheme_filters() {
    auto with_kinds = webview_.query<ICoreWebView2_22>(IID_ICoreWebView2_22);
    for (std::string_view scheme : {webview::kLocalScheme, platform::kBridgeScheme}) {
        const std::wstring filter = scheme_filter(scheme, https_);
        // Workers' requests too, where the runtime can tell them apart.
        const HRESULT hr =
            with_kinds ? with_kinds->AddWebResourceRequestedFilterWithRequestSourceKinds(
                             filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL,
                             COREWEBVIEW2_WEB_RESOURCE_REQUEST_SOURCE_KINDS_ALL)
                       : webview_->AddWebResourceRequestedFilter(filter.c_str(), COREWEBVIEW2_WEB_RESOURCE_CONTEXT_ALL);
        if (auto ok = check(hr, "AddWebResourceRequestedFilterWithRequestSourceKinds"); !ok) return ok;
    }
    return {};
}

// Tests in a fixed order: the crash page's own load, the first step away from it, addresses the
// engine cannot show, and last the program's rule. The crash page must come first, as the later
// tests are meant for pages of the service.
void WebView2View::on_navigation_starting(ICoreWebView2NavigationStartingEventArgs* args) {
    LPWSTR uri = nullptr;
    if (FAILED(args->get_Uri(&uri))) return;
    const std::string url = take_co_string(uri);
    // This is the navigation that show_crash_page started. It passes unchecked, and the flag moves
    // on from asked to shown.
    if (crash_page_asked_) {
        crash_page_asked_ = false;
        crash_page_shown_ = true;
        return;
    }
    if (crash_page_shown_) {
        crash_page_shown_ = false;
        // From the crash page, an address that is not a web address means loading the service
        // again. A web address goes on to the ordinary tests.
        if (!url.starts_with("https:") && !url.starts_with("http:")) {
            args->put_Cancel(TRUE);
            load_service();
            return;
        }
    }
    if (!engine_shows(url)) {
        // Mail and phone links go to the person's own programs, within the opener's scope.
        args->put_Cancel(TRUE);
        if (setup_.open_outside) setup_.open_outside(url);
        return;
    }
    // Without a rule, every address that got this far is allowed.
    if (setup_.allow_navigation && !setup_.allow_navigation(url)) args->put_Cancel(TRUE);
}

void WebView2View::on_new_window(ICoreWebView2NewWindowRequestedEventArgs* args) {
    LPWSTR uri = nullptr;
    if (FAILED(args->get_Uri(&uri))) return;
    const std::string url = take_co_string(uri);
    // Handed to the person's browser when the opener takes it; otherwise the runtime's own popup.
    if (setup_.open_outside && setup_.open_outside(url)) args->put_Handled(TRUE);
}

// Hands the page's message to the bridge with its source address, and gives the bridge a function
// to reply with. The reply may come much later, so it carries weak references only.
void WebView2View::on_web_message(ICoreWebView2WebMessageReceivedEventArgs* args) {
    if (!alive()) return;
    LPWSTR text = nullptr;
    // Only strings are bridge messages; anything else the page posts is dropped.
    if (FAILED(args->TryGetWebMessageAsString(&text))) return;
    const std::string message = take_co_string(text);
    LPWSTR source = nullptr;
    if (FAILED(args->get_Source(&source))) return;
    platform::MessageSource from;
    from.url = take_co_string(source);
    auto parsed = base::Url::parse(from.url);
    // "null" is how browsers write an origin that cannot be named, so an address that does not
    // parse matches no real origin.
    from.origin = parsed ? parsed->origin() : "null";
    // This event carries the top document's messages only; frames post through frame objects.
    from.top_frame = true;
    if (!setup_.bridge) return;
    std::weak_ptr<WebView2View> weak = weak_from_this();
    // Remembered on arrival, so a reply to a page that has since been replaced is not posted to
    // the new one.
    const std::uint64_t document = document_;
    setup_.bridge->on_message(message, std::move(from), weak, [weak, document](std::string reply) {
        auto self = weak.lock();
        if (!self) return;
        self->post([weak, document, reply = std::move(reply)] {
            // Looked up again, as the view may have ended while the task waited in the queue.
            auto view = weak.lock();
            if (!view || !view->alive() || view->document_ != document) return;
            view->webview_->PostWebMessageAsString(to_wide(reply).c_str());
        });
    });
}

// Answers requests for the local scheme and the bridge scheme. Both kinds end in respond, which
// posts the answer to the main thread, so the bridge may answer at once, later or from another
// thread.
void WebView2View::on_resource_request(ICoreWebView2WebResourceRequestedEventArgs* args) {
    ComRef<ICoreWebView2WebResourceRequest> request;
    if (FAILED(args->get_Request(request.out())) || !request) return;
    LPWSTR uri = nullptr;
    LPWSTR method = nullptr;
    if (FAILED(request->get_Uri(&uri)) || FAILED(request->get_Method(&method))) {
        // One of the two calls may have succeeded, so both strings are freed; a null one does no
        // harm.
        CoTaskMemFree(uri);
        CoTaskMemFree(method);
        return;
    }
    // The body starts out empty and is filled in below only if the bridge asks for it.
    platform::HttpRequest head{take_co_string(method), take_co_string(uri), request_headers(request.get()), {}};
    const bool local = under_scheme_host(head.url, webview::kLocalScheme, https_);
    if (!local && !under_scheme_host(head.url, platform::kBridgeScheme, https_)) return;  // the network's

    ComRef<ICoreWebView2Deferral> deferral;
    // The deferral keeps the request open after this handler has returned. The event's arguments
    // are retained with it, because the response is set on them later.
    if (FAILED(args->GetDeferral(deferral.out())) || !deferral) return;
    auto shared_args = std::make_shared<ComRef<ICoreWebView2WebResourceRequestedEventArgs>>(
        ComRef<ICoreWebView2WebResourceRequestedEventArgs>::retain(args));
    auto shared_deferral = std::make_shared<ComRef<ICoreWebView2Deferral>>(std::move(deferral));
    std::weak_ptr<WebView2View> weak = weak_from_this();
    // Shared by all copies of the responder, so the first answer wins and the rest are ignored. It
    // is read and set only inside posted tasks, on one thread, and therefore needs no lock.
    auto answered = std::make_shared<bool>(false);
    platform::Responder respond = [weak, shared_args, shared_deferral, answered](platform::HttpResponse response) {
        auto self = weak.lock();
        if (!self) return;
        self->post([weak, shared_args, shared_deferral, answered, response = std::move(response)] {
            auto view = weak.lock();
            if (!view || *answered) return;
            *answered = true;
            // The stream copies the bytes, so the response text may go when the task ends. If no
            // response can be made, the deferral is still completed, so the page's request does
            // not hang.
            ComRef<IStream> content = ComRef<IStream>::adopt(SHCreateMemStream(
                reinterpret_cast<const BYTE*>(response.body.data()), static_cast<UINT>(response.body.size())));
            ComRef<ICoreWebView2WebResourceResponse> made;
            if (view->environment_ && SUCCEEDED(view->environment_->CreateWebResourceResponse(
                                          content.get(), response.status, response.status == 200 ? L"OK" : L"",
                                          response_headers(response.headers).c_str(), made.out()))) {
                (*shared_args)->put_Response(made.get());
            }
            (*shared_deferral)->Complete();
        });
    };

    ComRef<IStream> body;
    request->get_Content(body.out());
    STATSTG stat{};
    // A stream that cannot tell its size counts as a body; only one known to be empty does not.
    const bool has_body = body && !(SUCCEEDED(body->Stat(&stat, STATFLAG_NONAME)) && stat.cbSize.QuadPart == 0);
    if (local) {
        const std::string origin =
            webview::scheme_origin(webview::kLocalScheme, platform::SchemeUrlForm::localhost_subdomain, https_);
        // Local assets are only read, so a request that brings a body is refused without reading
        // it.
        respond(has_body ? webview::local_body_refusal(origin) : webview::local_asset_response(config_, head, origin));
        return;
    }
    if (!setup_.bridge) {
        respond(plain_answer(500, std::string(platform::kBridgeUnavailableText)));
        return;
    }
    const auto pending = has_body ? platform::PendingBody::unread : platform::PendingBody::none;
    // The bridge decides on the head alone. It returns a function when it wants the body, so a
    // refused upload is not loaded into memory.
    platform::BodyTaker take = setup_.bridge->on_request_head(head, pending, weak, respond);
    if (!take) return;  // answered, or kept, from its head: nothing of the body is read
    if (has_body) {
        auto read = read_request_body(body.get(), kMaxRequestBody);
        if (!read) {
            // The reading error is itself a finished response, and the taker is then not called.
            respond(std::move(read.error()));
            return;
        }
        head.body = std::move(*read);
    }
    take(std::move(head));
}

// Reloads the service after its renderer failed, with delays that depend on how often that
// happened lately, and gives up the view when the browser process itself is gone.
void WebView2View::on_process_failed(ICoreWebView2ProcessFailedEventArgs* args) {
    COREWEBVIEW2_PROCESS_FAILED_KIND kind{};
    if (FAILED(args->get_ProcessFailedKind(&kind))) return;
    // A renderer that went away leaves a blank page: load the service again. A browser process
    // that went away takes the web view with it, which the window cannot bring back.
    if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_EXITED ||
        kind == COREWEBVIEW2_PROCESS_FAILED_KIND_RENDER_PROCESS_UNRESPONSIVE) {
        // At once, then later, then not again by itself: a page that ends its process each time it
        // loads must not keep the machine busy.
        const auto now = std::chrono::steady_clock::now();
        while (!crashes_.empty() && now - crashes_.front() > webview::kCrashWindow) crashes_.pop_front();
        crashes_.push_back(now);
        // Makes an older waiting reload void: if one waits with turn 2 and another failure makes
        // the turn 3, the timer finds the numbers unequal and does nothing.
        const std::uint64_t turn = ++crash_turn_;
        const auto delay = webview::crash_reload_delay(static_cast<unsigned>(crashes_.size()));
        // No delay at all means no further reload by itself, unlike a delay of zero, which reloads
        // now.
        if (!delay) {
            show_crash_page();
        } else if (delay->count() == 0) {
            load_service();
        } else {
            std::weak_ptr<WebView2View> weak = weak_from_this();
            post_to_main_after(*delay, [weak, turn] {
                auto self = weak.lock();
                if (self && self->crash_turn_ == turn) self->load_service();
            });
        }
    } else if (kind == COREWEBVIEW2_PROCESS_FAILED_KIND_BROWSER_PROCESS_EXITED) {
        std::fputs("corvinelle-mail: the web runtime's browser process ended; the web view is gone\n", stderr);
        // The event's handler holds a locked reference, so the view outlives this call even though
        // it closes itself.
        destroy();
    }
}

void WebView2View::load_service() {
    // Both flags are cleared before navigating, so on_navigation_starting treats this as an
    // ordinary page.
    crash_page_asked_ = false;
    crash_page_shown_ = false;
    if (alive()) webview_->Navigate(to_wide(start_url_).c_str());
}

void WebView2View::show_crash_page() {
    if (!alive()) return;
    const auto start = base::Url::parse(start_url_);
    const std::string host = start ? start->host() : std::string();
    // Set before the navigation, whose starting event has to find it. If the start address does
    // not parse, the page is made with an empty host name.
    crash_page_asked_ = true;
    crash_page_shown_ = false;
    webview_->NavigateToString(
        to_wide(webview::load_failure_page(webview::LoadFailure::crashed, host, "", std::nullopt)).c_str());
}

WebView2View::~WebView2View() { destroy(); }

// The order matters: handlers and the drop target go while the web view exists, then the
// controller is closed and released, then the host gets its own procedure back, and last the queue
// is shut. The flag at the top makes later calls harmless, such as the destructor's after close.
void WebView2View::destroy() {
    if (destroyed_) return;
    destroyed_ = true;
    if (webview_) {
        // With the handlers removed first, closing raises no event into a view that is half taken
        // down.
        for (const auto& [remove, token] : tokens_) remove(webview_.get(), token);
    }
    tokens_.clear();
    drops_.reset();  // while the runtime's windows are there to revoke it from
    // Closing ends the web view even if somebody still holds a reference to it; releasing alone
    // would not.
    if (controller_) controller_->Close();
    webview_.reset();
    controller_.reset();
    if (subclassed_) RemoveWindowSubclass(host_, &WebView2View::host_procedure, kSubclassId);
    subclassed_ = false;
    // Responders on other threads may be posting at this moment. The lock makes them finish first
    // or find the null host and drop their task.
    std::scoped_lock hold(posted_->lock);
    posted_->host = nullptr;
    posted_->tasks.clear();
}

std::string WebView2View::url() const {
    if (!webview_ || destroyed_) return {};
    LPWSTR source = nullptr;
    if (FAILED(webview_->get_Source(&source))) return {};
    return take_co_string(source);
}

Result<void> WebView2View::evaluate_script(std::string_view script) {
    if (!alive()) return fail("the web view no longer exists");
    // Only a failure to start the script is reported. Its result is not waited for, as no
    // completion handler is given.
    return check(webview_->ExecuteScript(to_wide(script).c_str(), nullptr), "ExecuteScript");
}

// Harmless before the controller exists and after destroy, so a resize may come at any time.
void WebView2View::fit_to_host() {
    if (!controller_) return;
    RECT client{};
    GetClientRect(host_, &client);
    controller_->put_Bounds(client);
}

void PostedTasks::post(std::function<void()> task) {
    // Held over both the push and the message, so that destroy cannot clear the host in between.
    std::scoped_lock hold(lock);
    if (host == nullptr) return;
    tasks.push_back(std::move(task));
    PostMessageW(host, kRunPosted, 0, 0);
}

void WebView2View::post(std::function<void()> task) { posted_->post(std::move(task)); }

void WebView2View::run_posted() {
    std::deque<std::function<void()>> tasks;
    {
        std::scoped_lock hold(posted_->lock);
        // Takes the whole queue at once and runs it without the lock, so a task may post again
        // without blocking itself. Messages left over from tasks already taken then find an empty
        // queue.
        tasks.swap(posted_->tasks);
    }
    for (auto& task : tasks) task();
}

// Sees the host window's messages before its own procedure does. Except for the posted-task
// message, which ends here, each one is passed on.
LRESULT CALLBACK WebView2View::host_procedure(HWND window, UINT message, WPARAM w, LPARAM l, UINT_PTR /*id*/,
                                              DWORD_PTR data) {
    auto* self = reinterpret_cast<WebView2View*>(data);
    if (message == WM_SIZE) {
        self->fit_to_host();
    } else if (message == kRunPosted) {
        // Runs what was posted; a task may end this view, so it is kept alive meanwhile.
        auto keep = self->weak_from_this().lock();
        if (keep) keep->run_posted();
        return 0;
    } else if (message == WM_PARENTNOTIFY && LOWORD(w) == WM_CREATE && self->drops_) {
        // Once the window's maker has set it up, which may register a target of its own.
        std::weak_ptr<WebView2View> weak = self->weak_from_this();
        // Posted and not called directly, because WM_PARENTNOTIFY arrives while the new child
        // window is still being created.
        self->post([weak] {
            if (auto view = weak.lock(); view && view->drops_) view->drops_->cover();
        });
    } else if (message == WM_DESTROY) {
        // The host is going without close having been called; its handle is still valid here, so
        // the subclass can be removed and the web view closed.
        self->destroy();
    }
    return DefSubclassProc(window, message, w, l);
}

}  // namespace cvn::backend::windows
