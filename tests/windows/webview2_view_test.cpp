// The web view host against the stand-in runtime, found through the runtime's folder override:
// the calls it makes, in order and with their values, and what it does with the runtime's events.

#include "backend/windows/webview2_view.h"

#include <gtest/gtest.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <algorithm>

#include <cstring>
#include <string>
#include <vector>

#include "backend/windows/browser_arguments.h"
#include "backend/windows/webview2_environment_options.h"
#include "backend/windows/wide_text.h"
#include "config/config.h"
#include "webview/document_scripts.h"

namespace cvn::backend::windows {
namespace {

using CallsExport = void (*)(char*, int, bool);
using BoundsExport = void (*)(RECT*);
using RaiseExport = void (*)(const char*, const char*, const char*, const char*, const char*, int);

// A null module handle means the running program, so "C:\t\tests.exe" gives "C:\t". The last
// backslash is cut off too, so whoever appends a path has to bring its own.
std::wstring own_folder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L'\\'));
}

// Found beside the test program rather than in the current directory, so the tests can be started
// from anywhere.
const std::wstring kStandinFolder = own_folder() + L"\\runtime-standin\\143.0.3650.58";

// Runs what the runtime and the host posted to this thread.
void pump() {
    // One pass would miss work that is posted from another thread or falls due shortly after the
    // queue ran empty, so the queue is drained five times with pauses. A call therefore takes at
    // least about 50 ms, and work delayed much longer than that is not seen by the test.
    for (int round = 0; round < 5; ++round) {
        MSG message;
        while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
            TranslateMessage(&message);
            DispatchMessageW(&message);
        }
        Sleep(10);
    }
}

// Takes text in which a line feed ends each line: "a\nb\n" gives "a" and "b", with no empty entry
// after the last one. Empty text gives an empty vector, which the tests compare with to say that
// nothing was called.
std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t at = 0;
    while (at < text.size()) {
        const std::size_t end = text.find('\n', at);
        lines.push_back(text.substr(at, end - at));
        at = end + 1;
    }
    return lines;
}

// Records what the host hands the bridge and answers every request with "ok".
struct RecordingBridge final : platform::BridgeEndpoint {
    std::vector<platform::HttpRequest> requests;
    std::vector<std::pair<std::string, platform::MessageSource>> messages;
    platform::BodyTaker on_request_head(const platform::HttpRequest& /*head*/, platform::PendingBody /*body*/,
                                        const std::weak_ptr<platform::WebView>& view,
                                        const platform::Responder& respond) override {
        // The request is recorded only when the host calls this taker with the whole request, not
        // when its head arrives. The view is held weakly, so a request still under way does not
        // keep it alive; the recorder is held by plain pointer and must outlive the taker.
        return [this, view, respond](platform::HttpRequest request) {
            EXPECT_FALSE(view.expired());
            requests.push_back(std::move(request));
            respond(platform::HttpResponse{200, {{"Cvn-Status", "ok"}, {"Content-Type", "application/json"}}, "null"});
        };
    }
    void on_message(std::string text, platform::MessageSource source, std::weak_ptr<platform::WebView> /*view*/,
                    platform::MessageReply reply) override {
        messages.emplace_back(std::move(text), std::move(source));
        // The reply travels back through the view, and shows in the runtime's record as
        // PostWebMessageAsString with this text.
        reply("answer");
    }
};

// Does nothing of its own on any message, so whatever follows a resize or a close in these tests
// comes from the view and not from the window's owner.
LRESULT CALLBACK plain_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcW(window, message, w, l);
}

class WebView2Host : public ::testing::Test {
protected:
    void SetUp() override {
        // The web view runtime needs a single-threaded apartment whose thread runs a message loop;
        // pump() plays that loop here.
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        // Has to be set before make(), since the runtime is looked for while the view is created.
        SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", kStandinFolder.c_str());
        WNDCLASSW type{};
        type.lpfnWndProc = plain_procedure;
        type.hInstance = GetModuleHandleW(nullptr);
        type.lpszClassName = L"cvn-test-host";
        // In a process that runs several of these tests the class is still registered from the
        // first one. The call then fails without harm, and the windows below are made from that
        // earlier registration.
        RegisterClassW(&type);
        // Without WS_VISIBLE the window never appears on the screen while the tests run.
        top_ = CreateWindowW(L"cvn-test-host", L"main", WS_OVERLAPPEDWINDOW, 0, 0, 900, 700, nullptr, nullptr,
                             type.hInstance, nullptr);
        // The host starts out covering the whole client area. Nothing keeps it so afterwards, so a
        // test that wants another size sets it on host_ itself.
        RECT client{};
        GetClientRect(top_, &client);
        host_ = CreateWindowW(L"cvn-test-host", L"", WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 0, 0, client.right,
                              client.bottom, top_, nullptr, type.hInstance, nullptr);
        config_.identifier = "com.corvinelle.mail";
        window_.url = "https://mail.corvinelle.example/mail";
        window_.background_color = config::Rgba{5, 5, 7, 255};
    }
    void TearDown() override {
        // Destroys the child host_ along with it. By now the test body has ended and let go of its
        // own pointer to the view.
        if (top_ != nullptr) DestroyWindow(top_);
    }

    // Creates a view from config_ and window_ as they stand at the call, so later changes to them
    // need another view. On failure it records a test failure and returns null, which is why
    // callers assert the pointer before using it.
    std::shared_ptr<WebView2View> make() {
        platform::WebViewSetup setup;
        setup.scripts = sources();
        setup.bridge = bridge_;
        setup.open_outside = [this](std::string_view url) {
            outside_.emplace_back(url);
            return true;
        };
        setup.allow_navigation = [](std::string_view url) { return url.find("refused") == std::string_view::npos; };
        // What an earlier test's views did on their way out is not this test's.
        if (HMODULE loaded =
                GetModuleHandleW((kStandinFolder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll").c_str())) {
            // calls() looks up its export in standin_, so the handle has to be set before the old
            // record can be thrown away. In the first test of a process the library is not loaded
            // yet, and there is nothing to discard.
            standin_ = loaded;
            calls();
        }
        auto made = WebView2View::create(host_, config_, window_, std::move(setup), [this] { ++page_closes_; });
        EXPECT_TRUE(made) << (made ? "" : made.error().message);
        std::shared_ptr<WebView2View> view = made ? *made : nullptr;
        // Looked up again because creating the view may be what loaded the library. The later
        // lookups of exports all go through this handle.
        standin_ = GetModuleHandleW((kStandinFolder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll").c_str());
        EXPECT_NE(standin_, nullptr);
        return view;
    }
    // The window's document-start scripts, with one of its own that crosses into UTF-16 and back.
    platform::DocumentScriptSources sources() const {
        platform::DocumentScriptSources made = webview::script_sources(config_, window_);
        // Added last, so it is also the last script expected below. Its letters take two bytes in
        // UTF-8, the dash three and the bird four; in UTF-16 the bird is a surrogate pair, so a
        // conversion that counts units wrongly shows up.
        made.window_scripts.push_back({"window.greeting = 'Grüße – 🐦';", false});
        return made;
    }
    // Returns what was recorded since the last call and empties the record, so two calls in a row
    // give the lines once. Tests call it and ignore the result to drop the lines of creating the
    // view before they raise an event.
    std::vector<std::string> calls() {
        auto read = reinterpret_cast<CallsExport>(reinterpret_cast<void*>(GetProcAddress(standin_, "StandinCalls")));
        std::string buffer(1 << 20, '\0');
        read(buffer.data(), static_cast<int>(buffer.size()), true);
        // The buffer starts as zeros and the text ends at the first zero byte, so this cuts away
        // the unused rest of the 1 MiB.
        buffer.resize(std::strlen(buffer.c_str()));
        return lines_of(buffer);
    }
    // The meaning of a and b depends on the event: a request takes its method and URL, a message
    // its text and the page's URL, a navigation only its URL in a. Headers are "Name: value" lines
    // parted by line feeds.
    void raise(const char* event, const char* a, const char* b = "", const char* headers = "",
               const std::string* body = nullptr) {
        auto fire = reinterpret_cast<RaiseExport>(reinterpret_cast<void*>(GetProcAddress(standin_, "StandinRaise")));
        fire(event, a, b, headers, body != nullptr ? body->data() : nullptr,
             body != nullptr ? static_cast<int>(body->size()) : 0);
        // What the host posts in answer to the event has to run before the test looks at the
        // record.
        pump();
    }

    HWND top_ = nullptr;
    HWND host_ = nullptr;
    // Null until make() has run in this test, even if an earlier test loaded the library.
    HMODULE standin_ = nullptr;
    config::Config config_;
    config::WindowConfig window_;
    std::shared_ptr<RecordingBridge> bridge_ = std::make_shared<RecordingBridge>();
    std::vector<std::string> outside_;
    int page_closes_ = 0;
};

// As the stand-in writes an argument: line breaks as "\n".
std::string recorded(std::string text) {
    // The search goes on two characters further, past the backslash and the "n" just written. A
    // text of three characters with a line feed in the middle comes out as four.
    for (std::size_t at = text.find('\n'); at != std::string::npos; at = text.find('\n', at + 2)) {
        text.replace(at, 1, "\\n");
    }
    return text;
}

std::string rect_text(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

// A data folder no other test has used: the environment of a folder is made once per process.
std::string fresh_data_folder() {
    // Process 4711 gets "4711-1", then "4711-2" and so on, so two test processes running at once
    // do not share a folder. Only the name is made here, not the folder.
    static int made = 0;
    return "C:\\cvn-test-data\\" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made);
}

// Compares the whole record at once, so a call that is added, dropped, moved or given another
// value fails the test. A change to the order of calls in the view has to be made here as well.
TEST_F(WebView2Host, CallsTheRuntimeInItsOrderWithTheirValues) {
    // The shipped window's settings; the data folder is the identifier's in the local application
    // data unless this process already made that environment (then it is reused, and not asked for).
    PWSTR local = nullptr;
    // The path is allocated by the shell and has to be freed with CoTaskMemFree, after from_wide
    // has made its own string of it.
    SHGetKnownFolderPath(FOLDERID_LocalAppData, 0, nullptr, &local);
    const std::string data_folder = from_wide(local) + "\\com.corvinelle.mail";
    CoTaskMemFree(local);
    auto view = make();
    ASSERT_TRUE(view);
    RECT client{};
    GetClientRect(host_, &client);

    // The background 5,5,7,255 is recorded alpha first, as 255,5,5,7. Handlers, filters and
    // scripts all come before Navigate: a script added this way runs only in documents created
    // afterwards, so one added later would not be in the first page.
    std::vector<std::string> expected = {
        "CreateWebViewEnvironmentWithOptionsInternal true 1 " + data_folder +
            " | --disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
            "--autoplay-policy=no-user-gesture-required | " +
            from_wide(user_interface_language()) + " | 145.0.3800.47",
        "Environment.CreateCoreWebView2ControllerOptions",
        "ControllerOptions.put_IsInPrivateModeEnabled false",
        "Environment.CreateCoreWebView2ControllerWithOptions",
        "Controller.get_CoreWebView2",
        "Controller.put_Bounds " + rect_text(client),
        "WebView.get_Settings",
        "Settings.put_IsStatusBarEnabled false",
        "Settings.put_AreDefaultContextMenusEnabled true",
        "Settings.put_IsZoomControlEnabled false",
        "Settings.put_AreDevToolsEnabled false",
        "Settings.put_IsScriptEnabled true",
        "Settings.put_IsGeneralAutofillEnabled true",
        "Settings.put_IsPinchZoomEnabled false",
        "Settings.put_IsSwipeNavigationEnabled false",
        "Settings.put_IsNonClientRegionSupportEnabled true",
        "Controller.put_DefaultBackgroundColor 255,5,5,7",
        "WebView.add_WindowCloseRequested",
        "WebView.add_ContentLoading",
        "WebView.add_NavigationCompleted",
        "WebView.add_NavigationStarting",
        "WebView.add_NewWindowRequested",
        "WebView.AddScriptToExecuteOnDocumentCreated " + std::string(kWebMessageShim.substr(0, 60)),
        "WebView.add_WebMessageReceived",
        "WebView.add_WebResourceRequested",
        "WebView.add_ProcessFailed",
        "WebView.AddWebResourceRequestedFilterWithRequestSourceKinds http://cvn.* 0 4294967295",
        "WebView.AddWebResourceRequestedFilterWithRequestSourceKinds http://ipc.* 0 4294967295",
    };
    for (const platform::DocumentScript& script : webview::document_start_scripts(sources())) {
        // Cut to 60 bytes first and escaped after, in the same order as the record, so a line with
        // line feeds in it may come out longer than 60 characters.
        expected.push_back("WebView.AddScriptToExecuteOnDocumentCreated " + recorded(script.text.substr(0, 60)));
    }
    expected.push_back("WebView.Navigate https://mail.corvinelle.example/mail");
    // Read before the second make() further down, which would throw this record away.
    std::vector<std::string> record = calls();
    if (!record.empty() && !record.front().starts_with("CreateWebViewEnvironmentWithOptionsInternal")) {
        expected.erase(expected.begin());  // an earlier test made the environment of this folder
    }
    EXPECT_EQ(record, expected);

    // The scripts whole, as the page gets them: the shim, then the rest in their order.
    auto scripts_of =
        reinterpret_cast<int (*)(char*, int)>(reinterpret_cast<void*>(GetProcAddress(standin_, "StandinScripts")));
    std::string all(std::size_t{8} << 20, '\0');
    const int size = scripts_of(all.data(), static_cast<int>(all.size()));
    // The size returned may be larger than the buffer, and is checked before it is used to cut the
    // text down.
    ASSERT_LE(size, static_cast<int>(all.size()));
    all.resize(static_cast<std::size_t>(size));
    std::vector<std::string> scripts;
    // A zero byte ends each script, since line feeds occur inside them: "a", zero, "b", zero gives
    // two scripts.
    for (std::size_t at = 0; at < all.size();) {
        const std::size_t end = all.find('\0', at);
        scripts.push_back(all.substr(at, end - at));
        at = end + 1;
    }
    std::vector<std::string> expected_scripts = {std::string(kWebMessageShim)};
    for (const platform::DocumentScript& script : webview::document_start_scripts(sources())) {
        expected_scripts.push_back(script.text);
    }
    EXPECT_EQ(expected_scripts.back(), "window.greeting = 'Grüße – 🐦';");
    // The erase below counts back from the end by the number of expected scripts, which would
    // reach before the beginning if fewer had been registered.
    ASSERT_GE(scripts.size(), expected_scripts.size());
    // Earlier tests' views registered theirs first.
    scripts.erase(scripts.begin(), scripts.end() - static_cast<std::ptrdiff_t>(expected_scripts.size()));
    EXPECT_EQ(scripts, expected_scripts);

    // A second view on the same folder shares its environment.
    auto second = make();
    ASSERT_TRUE(second);
    record = calls();
    ASSERT_FALSE(record.empty());
    // make() dropped the first view's lines, so the record begins with the second view. Its first
    // call is for controller options, with no call to create an environment before it.
    EXPECT_EQ(record.front(), "Environment.CreateCoreWebView2ControllerOptions");
}

TEST_F(WebView2Host, ConfiguredValuesReachTheirCalls) {
    // With the folder of another test the environment would be reused, and the creating call
    // checked below would not be in the record.
    const std::string folder = fresh_data_folder();
    window_.data_directory = folder;
    window_.user_agent = "Agent/1 (test)";
    window_.incognito = true;
    window_.zoom_hotkeys_enabled = true;
    window_.javascript_disabled = true;
    window_.proxy_url = "socks5://proxy.example:1080";
    auto view = make();
    ASSERT_TRUE(view);
    const std::vector<std::string> record = calls();
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.front(),
              "CreateWebViewEnvironmentWithOptionsInternal true 1 " + folder +
                  " | --disable-features=msWebOOUI,msPdfOOUI,msSmartScreenProtection "
                  "--autoplay-policy=no-user-gesture-required --proxy-server=socks5://proxy.example:1080 | " +
                  from_wide(user_interface_language()) + " | 145.0.3800.47");
    // The zoom setting shows in two calls, zoom control and pinch zoom, and the disabled script
    // setting arrives inverted as IsScriptEnabled false.
    const std::vector<std::string> expected = {
        "ControllerOptions.put_IsInPrivateModeEnabled true",
        "Settings.put_IsZoomControlEnabled true",
        "Settings.put_IsScriptEnabled false",
        "Settings.put_UserAgent Agent/1 (test)",
        "Settings.put_IsPinchZoomEnabled true",
    };
    // Keeps the record's own order and any repeats, so the comparison checks that the wanted calls
    // came once, and in this order, without naming the calls between them.
    std::vector<std::string> seen;
    for (const std::string& line : record) {
        for (const std::string& wanted : expected) {
            if (line == wanted) seen.push_back(line);
        }
    }
    EXPECT_EQ(seen, expected);
}

TEST_F(WebView2Host, CreationFailsWithTheRuntimesErrorOrBeforeAskingIt) {
    const struct {
        const char* failing;
        const char* proxy;
        const char* message;  // the start of the failure's text
        std::string last_call;
    } cases[] = {
        {"environment", nullptr, "creating the web runtime's environment failed (HRESULT 0x80070005)",
         "CreateWebViewEnvironmentWithOptionsInternal"},
        {"controller", nullptr, "creating the web view failed (HRESULT 0x80070005)",
         "Environment.CreateCoreWebView2ControllerWithOptions"},
        {"Settings.put_IsScriptEnabled", nullptr, "put_IsScriptEnabled failed (HRESULT 0x80070005)",
         "Settings.put_IsScriptEnabled true"},
        // Refused before the runtime is asked for anything.
        {"", "ftp://proxy.example:21", "unsupported proxy scheme ftp: only http and socks5 proxies are supported", ""},
    };
    for (const auto& c : cases) {
        SetEnvironmentVariableA("CVN_STANDIN_FAIL", c.failing);
        // A new folder in each round makes the runtime create an environment again; with a reused
        // one the "environment" case would have no creating call to fail.
        window_.data_directory = fresh_data_folder();
        window_.proxy_url = c.proxy != nullptr ? std::optional<std::string>(c.proxy) : std::nullopt;
        platform::WebViewSetup setup;
        setup.scripts = webview::script_sources(config_, window_);
        // Drops the lines of the round before. In the first round the handle is still null, as
        // this test does not go through make().
        if (standin_ != nullptr) calls();
        auto made = WebView2View::create(host_, config_, window_, std::move(setup));
        // Cleared before the first assertion, because a failed ASSERT leaves the test at once and
        // the variable would make the views of later tests fail as well.
        SetEnvironmentVariableA("CVN_STANDIN_FAIL", nullptr);
        ASSERT_FALSE(made) << c.failing;
        EXPECT_TRUE(made.error().message.starts_with(c.message)) << made.error().message;
        if (c.last_call.empty()) {
            if (standin_ != nullptr) {
                EXPECT_EQ(calls(), std::vector<std::string>{});
            }
            continue;
        }
        // The error carries the HRESULT itself as its code; E_ACCESSDENIED is the 0x80070005 named
        // in the messages above.
        EXPECT_EQ(made.error().code, static_cast<int>(E_ACCESSDENIED));
        standin_ = GetModuleHandleW((kStandinFolder + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll").c_str());
        ASSERT_NE(standin_, nullptr);
        // Nothing is asked of the runtime after the call that failed, but letting go of what was made.
        std::vector<std::string> record = calls();
        // Handlers are removed and the controller closed while the half-made view is let go. With
        // those lines taken out, the last one left has to be the call that failed.
        std::erase_if(record, [](const std::string& line) {
            return line.starts_with("WebView.remove_") || line == "Controller.Close";
        });
        ASSERT_FALSE(record.empty());
        EXPECT_TRUE(record.back().starts_with(c.last_call)) << record.back();
    }
}

TEST_F(WebView2Host, ControllerKeepsToTheHostThroughAResize) {
    auto view = make();
    ASSERT_TRUE(view);
    auto bounds_of = reinterpret_cast<BoundsExport>(reinterpret_cast<void*>(GetProcAddress(standin_, "StandinBounds")));
    // The window procedure ignores size messages, so the new bounds can only come from the view
    // noticing the change of its host window.
    for (const SIZE size : {SIZE{640, 480}, SIZE{381, 561}, SIZE{1280, 820}}) {
        SetWindowPos(host_, nullptr, 0, 0, size.cx, size.cy, SWP_NOZORDER | SWP_NOMOVE);
        pump();
        RECT client{};
        RECT bounds{};
        GetClientRect(host_, &client);
        bounds_of(&bounds);
        EXPECT_EQ(rect_text(bounds), rect_text(client));
        // The host has no border, so its client width equals the width asked for. This shows that
        // the resize took place, and that the comparison above is not between two old sizes.
        EXPECT_EQ(client.right, size.cx);
    }
}

TEST_F(WebView2Host, BridgeRequestsReachTheBridgeWithTheirHeadersAndBody) {
    auto view = make();
    ASSERT_TRUE(view);
    calls();
    const std::string body = R"({"options":{"title":"Hi"}})";
    raise("WebResourceRequested", "POST", "http://ipc.localhost/plugin%3Anotification%7Cnotify",
          "Origin: https://mail.corvinelle.example\nCvn-Invoke-Key: k\nContent-Type: application/json", &body);
    ASSERT_EQ(bridge_->requests.size(), 1U);
    const platform::HttpRequest& request = bridge_->requests[0];
    EXPECT_EQ(request.method, "POST");
    // The escapes %3A and %7C reach the bridge as they were sent; decoding them is not the view's
    // part.
    EXPECT_EQ(request.url, "http://ipc.localhost/plugin%3Anotification%7Cnotify");
    // Sent as "Origin" and asked for as "origin": the lookup does not depend on upper or lower
    // case.
    EXPECT_EQ(request.header("origin"), "https://mail.corvinelle.example");
    EXPECT_EQ(request.header("Cvn-Invoke-Key"), "k");
    EXPECT_EQ(request.body, body);
    // The response has to be set before the deferral is completed, since completing it tells the
    // runtime to go on with whatever response is there.
    EXPECT_EQ(calls(),
              (std::vector<std::string>{
                  "Environment.CreateWebResourceResponse 200 OK [Cvn-Status: ok|Content-Type: application/json] null",
                  "Args.put_Response", "Deferral.Complete"}));

    // Look-alike hosts are the network's: the filter's pattern covers them, the host does not.
    raise("WebResourceRequested", "POST", "http://ipc.localhost.example/x", "Origin: https://mail.corvinelle.example");
    raise("WebResourceRequested", "GET", "http://ipcx.localhost/", "");
    EXPECT_EQ(bridge_->requests.size(), 1U);
    EXPECT_EQ(calls(), std::vector<std::string>{});
}

TEST_F(WebView2Host, NavigationsNewWindowsAndMessages) {
    auto view = make();
    ASSERT_TRUE(view);
    calls();
    // An allowed navigation leaves no call at all. Mail and telephone links are cancelled and
    // opened outside, whatever the case of the scheme, as "TEL:" shows; a refused page is
    // cancelled and opened nowhere. A new window is marked as handled, so the runtime opens none,
    // and its URL goes outside.
    const struct {
        const char* event;
        const char* url;
        std::vector<std::string> record;
        bool outside;
    } cases[] = {
        {"NavigationStarting", "https://elsewhere.example/", {}, false},
        {"NavigationStarting", "https://elsewhere.example/refused", {"Args.put_Cancel true"}, false},
        {"NavigationStarting", "mailto:someone@example.com", {"Args.put_Cancel true"}, true},
        {"NavigationStarting", "TEL:+1555", {"Args.put_Cancel true"}, true},
        {"NewWindowRequested", "https://news.example/", {"Args.put_Handled true"}, true},
    };
    for (const auto& c : cases) {
        // The list grows over the whole test, so without this a URL from the case before would be
        // compared again.
        outside_.clear();
        raise(c.event, c.url);
        EXPECT_EQ(calls(), c.record) << c.url;
        EXPECT_EQ(outside_, c.outside ? std::vector<std::string>{c.url} : std::vector<std::string>{}) << c.url;
    }

    raise("WebMessageReceived", "hello", "https://mail.corvinelle.example/mail?x");
    ASSERT_EQ(bridge_->messages.size(), 1U);
    EXPECT_EQ(bridge_->messages[0].first, "hello");
    EXPECT_EQ(bridge_->messages[0].second.origin, "https://mail.corvinelle.example");
    EXPECT_EQ(bridge_->messages[0].second.url, "https://mail.corvinelle.example/mail?x");
    EXPECT_EQ(calls(), std::vector<std::string>{"WebView.PostWebMessageAsString answer"});
}

// How a test in another process drives the stand-in: events sent to its window, the record in a file.
TEST_F(WebView2Host, DrivenFromAnotherProcessThroughItsWindowAndFile) {
    wchar_t temp[MAX_PATH];
    GetTempPathW(MAX_PATH, temp);
    const std::wstring file = std::wstring(temp) + L"cvn-standin-record.txt";
    // Removes what an interrupted run may have left, so that its lines are not taken for this
    // run's.
    DeleteFileW(file.c_str());
    // Set before make(), so the file also gets the calls that create the view, among them the
    // Navigate looked for below.
    SetEnvironmentVariableW(L"CVN_STANDIN_RECORD", file.c_str());
    auto view = make();
    ASSERT_TRUE(view);
    // A message-only window is not among the top-level windows and is found only under
    // HWND_MESSAGE.
    HWND standin = FindWindowExW(HWND_MESSAGE, nullptr, L"cvn-runtime-standin", L"cvn-runtime-standin");
    ASSERT_NE(standin, nullptr);
    // Four fields, a zero byte after each: event, a, b and headers, the last two empty, 42 bytes
    // in all. The zeros are appended one by one because a literal turned into a string would end
    // at its first zero.
    const std::string fields = std::string("NavigationStarting") + '\0' + "mailto:a@example.com" + '\0' + '\0' + '\0';
    COPYDATASTRUCT data{1, static_cast<DWORD>(fields.size()), const_cast<char*>(fields.data())};
    // SendMessageW returns once the window has dealt with the event, so its effects can be checked
    // without pump(). WM_COPYDATA has to be sent and not posted, as its data is valid only during
    // the call.
    EXPECT_EQ(SendMessageW(standin, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&data)), TRUE);
    EXPECT_EQ(outside_, std::vector<std::string>{"mailto:a@example.com"});
    // Keeps the calls of later tests out of the file.
    SetEnvironmentVariableW(L"CVN_STANDIN_RECORD", nullptr);

    // Sharing for writing lets the file be opened even while its writer still has it open.
    HANDLE opened = CreateFileW(file.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING,
                                FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(opened, INVALID_HANDLE_VALUE);
    std::string text(1 << 20, '\0');
    DWORD read = 0;
    ReadFile(opened, text.data(), static_cast<DWORD>(text.size()), &read, nullptr);
    CloseHandle(opened);
    DeleteFileW(file.c_str());
    // If the read failed, the count is still 0 and the text becomes empty, which the check for
    // lines below catches.
    text.resize(read);
    const std::vector<std::string> lines = lines_of(text);
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(std::find(lines.begin(), lines.end(), "WebView.Navigate https://mail.corvinelle.example/mail"),
              lines.end());
    EXPECT_EQ(lines.back(), "Args.put_Cancel true");
    calls();
}

TEST_F(WebView2Host, ProcessFailuresAndThePagesClose) {
    auto view = make();
    ASSERT_TRUE(view);
    calls();
    raise("ProcessFailed", "1");  // the renderer went away: the service is loaded again
    EXPECT_EQ(calls(), std::vector<std::string>{"WebView.Navigate https://mail.corvinelle.example/mail"});
    // Again and again within a minute: later reloads wait (past this test), then the window says so
    // and stops. Reloading that page (its Try again) loads the service once more; the page's own
    // arrival does not.
    raise("ProcessFailed", "1");
    raise("ProcessFailed", "1");
    EXPECT_EQ(calls(), std::vector<std::string>{});
    // The fourth failure in a row: the first reloaded at once, the second and third left no call
    // within this test, and this one brings up the notice instead of a reload.
    raise("ProcessFailed", "1");
    EXPECT_EQ(calls(), std::vector<std::string>{
                           "WebView.NavigateToString corvinelle mail Cannot reach mail.corvinelle.example The mail "
                           "page of mail.corvinelle.example stopped unexpectedly several times in a row, so it is not "
                           "reloaded by itself any more. It is not tried again by itself. Try again"});
    // NavigateToString arrives as a navigation to about:blank. The first one is the notice itself
    // and passes; the next is taken for a reload of it, so it is cancelled and the service's
    // address is loaded instead.
    raise("NavigationStarting", "about:blank");
    EXPECT_EQ(calls(), std::vector<std::string>{});
    raise("NavigationStarting", "about:blank");
    EXPECT_EQ(calls(), (std::vector<std::string>{"Args.put_Cancel true",
                                                 "WebView.Navigate https://mail.corvinelle.example/mail"}));
    ASSERT_TRUE(view->evaluate_script("1").has_value());
    EXPECT_EQ(calls(), std::vector<std::string>{"WebView.ExecuteScript 1"});

    raise("WindowCloseRequested", "");
    EXPECT_EQ(page_closes_, 1);
    // The page's wish to close is passed on through the callback, counted in page_closes_, and the
    // controller is closed. The window itself stays, as what becomes of it is for the callback's
    // owner.
    EXPECT_TRUE(IsWindow(top_));
    const std::vector<std::string> record = calls();
    ASSERT_FALSE(record.empty());
    EXPECT_EQ(record.back(), "Controller.Close");
    // Once the controller is closed, a script is answered with an error, whereas the same call
    // succeeded above.
    EXPECT_FALSE(view->evaluate_script("1").has_value());
}

TEST(WebViewRules, BackgroundOpaqueUnlessTransparentAndAlwaysOnWindows7) {
    // The runtime takes only an alpha of 0 or 255, so an alpha of 1 becomes 255 and only 0 stays
    // transparent. Version 6.1 is Windows 7, where even 0 becomes 255; from 6.2 on it is kept.
    const struct {
        config::Rgba configured;
        DWORD major, minor;
        BYTE alpha;
    } cases[] = {
        {{5, 5, 7, 255}, 10, 0, 255}, {{5, 5, 7, 1}, 10, 0, 255}, {{5, 5, 7, 0}, 10, 0, 0},
        {{5, 5, 7, 0}, 6, 1, 255},    {{5, 5, 7, 0}, 6, 2, 0},
    };
    for (const auto& c : cases) {
        const COREWEBVIEW2_COLOR colour = background_colour(c.configured, c.major, c.minor);
        EXPECT_EQ(colour.A, c.alpha) << c.major << "." << c.minor << " alpha " << int{c.configured.alpha};
        EXPECT_EQ(colour.R, 5);
        EXPECT_EQ(colour.G, 5);
        EXPECT_EQ(colour.B, 7);
    }
}

TEST(WebViewRules, OnlyTheReservedHostIsTheSchemes) {
    EXPECT_EQ(scheme_filter("ipc", false), L"http://ipc.*");
    EXPECT_EQ(scheme_filter("cvn", true), L"https://cvn.*");
    // After "ipc.localhost" only the end, a slash or a question mark may follow, so a port or a
    // longer host name is not ours. The protocol must be the one the flag names, in both
    // directions, and the address must stand at the very beginning, not inside another URL's path.
    const struct {
        const char* url;
        bool https;
        bool ours;
    } cases[] = {
        {"http://ipc.localhost/", false, true},
        {"http://ipc.localhost", false, true},
        {"http://ipc.localhost/plugin%3Ax", false, true},
        {"http://ipc.localhost?x", false, true},
        {"http://ipc.localhost.example/", false, false},
        {"http://ipc.localhost:80/", false, false},
        {"http://ipcx.localhost/", false, false},
        {"https://ipc.localhost/", false, false},
        {"https://ipc.localhost/", true, true},
        {"http://ipc.localhost/", true, false},
        {"http://evil.example/http://ipc.localhost/", false, false},
    };
    for (const auto& c : cases) EXPECT_EQ(under_scheme_host(c.url, "ipc", c.https), c.ours) << c.url;
}

TEST(RequestBody, AcceptedAtTheLimitRefusedOnePast) {
    const struct {
        std::size_t size;
        bool accepted;
    } cases[] = {{0, true}, {10, true}, {11, false}};
    // With a limit of 10, a body of 10 bytes passes and one of 11 is refused with status 413; an
    // empty body is valid too.
    for (const auto& c : cases) {
        const std::string bytes(c.size, 'x');
        IStream* stream =
            SHCreateMemStream(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
        auto body = read_request_body(stream, 10);
        // The stream holds its own copy of the bytes, and the body read from it is a separate
        // string, so the stream can go before the result is checked.
        stream->Release();
        ASSERT_EQ(body.has_value(), c.accepted) << c.size;
        if (c.accepted) {
            EXPECT_EQ(*body, bytes);
        } else {
            EXPECT_EQ(body.error().status, 413);
            EXPECT_EQ(body.error().body, "request body too large: the limit is 10 bytes");
        }
    }
    // Limits of whole mebibytes are named so, as the program's own limit is.
    const std::string big(std::size_t{1024} * 1024 + 1, 'x');
    IStream* stream = SHCreateMemStream(reinterpret_cast<const BYTE*>(big.data()), static_cast<UINT>(big.size()));
    EXPECT_EQ(read_request_body(stream, big.size() - 1).error().body, "request body too large: the limit is 1 MiB");
    stream->Release();
}

TEST_F(WebView2Host, AtMostAThousandAndTwentyFourHeadersAreRead) {
    auto view = make();
    ASSERT_TRUE(view);
    // Exactly at the limit and one past it. The request with 1025 headers still reaches the
    // bridge, with 1024 of them, so the surplus is dropped and the request is not refused.
    for (const std::size_t count : {std::size_t{1024}, std::size_t{1025}}) {
        std::string headers;
        for (std::size_t i = 0; i < count; ++i) headers += "X-" + std::to_string(i) + ": v\n";
        bridge_->requests.clear();
        raise("WebResourceRequested", "POST", "http://ipc.localhost/x", headers.c_str());
        ASSERT_EQ(bridge_->requests.size(), 1U);
        EXPECT_EQ(bridge_->requests[0].headers.size(), 1024U) << count;
    }
}

TEST_F(WebView2Host, HttpsSchemesWhenTheWindowAsks) {
    window_.use_https_scheme = true;
    auto view = make();
    ASSERT_TRUE(view);
    const std::vector<std::string> record = calls();
    EXPECT_NE(std::find(record.begin(), record.end(),
                        "WebView.AddWebResourceRequestedFilterWithRequestSourceKinds https://ipc.* 0 4294967295"),
              record.end());
    // The setting moves the reserved hosts to https altogether: the http address, which is the
    // bridge's in the other tests, no longer reaches it.
    raise("WebResourceRequested", "POST", "http://ipc.localhost/x", "");
    EXPECT_TRUE(bridge_->requests.empty());
    raise("WebResourceRequested", "POST", "https://ipc.localhost/x", "");
    EXPECT_EQ(bridge_->requests.size(), 1U);
}

}  // namespace
}  // namespace cvn::backend::windows
