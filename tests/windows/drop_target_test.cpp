// Files dragged over the web view: our drop target driven as OLE's drag loop drives it, with a
// data object of the test's own, and the web view's registration of it against the stand-in runtime.

#include "backend/windows/drop_target.h"

#include <gtest/gtest.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "backend/windows/webview2_view.h"
#include "backend/windows/wide_text.h"
#include "bridge/bridge.h"
#include "config/capability.h"
#include "config/config.h"
#include "platform/dropped_file.h"
#include "webview/document_scripts.h"

namespace cvn::backend::windows {
namespace {

// A COM object counting its references by hand, as the ones OLE is handed.
template <class Interface>
class Counted : public Interface {
public:
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_)) {
            *out = this;
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references; }
    ULONG STDMETHODCALLTYPE Release() override { return --references; }  // lives on the test's stack
    ULONG references = 1;

protected:
    explicit Counted(const IID& iid) : iid_(iid) {}

private:
    IID iid_;
};

// What a drag carries: a file list when `block` is given, else only text.
class DragData final : public Counted<IDataObject> {
public:
    explicit DragData(std::optional<std::string> block) : Counted(IID_IDataObject), block_(std::move(block)) {}
    HRESULT STDMETHODCALLTYPE GetData(FORMATETC* format, STGMEDIUM* medium) override {
        if (QueryGetData(format) != S_OK) return DV_E_FORMATETC;
        HGLOBAL copy = GlobalAlloc(GMEM_MOVEABLE, block_->size());
        // The block may be larger than asked: what follows the list is not a terminator.
        const SIZE_T size = GlobalSize(copy);
        auto* bytes = static_cast<char*>(GlobalLock(copy));
        std::memset(bytes, 'A', size);
        std::memcpy(bytes, block_->data(), block_->size());
        GlobalUnlock(copy);
        *medium = STGMEDIUM{TYMED_HGLOBAL, {.hGlobal = copy}, nullptr};
        return S_OK;
    }
    HRESULT STDMETHODCALLTYPE QueryGetData(FORMATETC* format) override {
        return block_ && format->cfFormat == CF_HDROP && (format->tymed & TYMED_HGLOBAL) != 0 ? S_OK : DV_E_FORMATETC;
    }
    HRESULT STDMETHODCALLTYPE GetDataHere(FORMATETC*, STGMEDIUM*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE SetData(FORMATETC*, STGMEDIUM*, BOOL) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumFormatEtc(DWORD, IEnumFORMATETC**) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DUnadvise(DWORD) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE EnumDAdvise(IEnumSTATDATA**) override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    std::optional<std::string> block_;
};

// A file list as the shell writes one: the header, then each name and its NUL, then a NUL.
std::string file_list(const std::vector<std::wstring>& names, DWORD offset = sizeof(DROPFILES), bool ended = true) {
    DROPFILES head{};
    head.pFiles = offset;
    head.fWide = TRUE;
    std::string block(reinterpret_cast<const char*>(&head), sizeof(head));
    for (const std::wstring& name : names) {
        block.append(reinterpret_cast<const char*>(name.c_str()), (name.size() + 1) * sizeof(wchar_t));
    }
    if (!ended) block.resize(block.size() - sizeof(wchar_t));  // the last name runs to the block's end
    if (ended) block.append(sizeof(wchar_t), '\0');
    return block;
}

std::vector<std::wstring> numbered(std::size_t count) {
    std::vector<std::wstring> names;
    for (std::size_t i = 0; i < count; ++i) names.push_back(L"C:\\mail\\part " + std::to_wstring(i) + L".eml");
    return names;
}

// What a target reported, one line an event.
std::string text_of(const platform::DragDropEvent& event) {
    static constexpr const char* kNames[] = {"enter", "over", "drop", "leave"};
    std::string text = std::string(kNames[static_cast<int>(event.kind)]) + " " + std::to_string(event.x) + "," +
                       std::to_string(event.y);
    for (const std::string& path : event.paths) text += " [" + path + "]";
    return text;
}

LRESULT CALLBACK plain_procedure(HWND window, UINT message, WPARAM w, LPARAM l) {
    return DefWindowProcW(window, message, w, l);
}

// A main window with the view's host inside it, away from its corner, so that positions relative
// to the screen, to the main window and to the view all differ.
class DropFixture : public ::testing::Test {
protected:
    void SetUp() override {
        CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
        OleInitialize(nullptr);
        WNDCLASSW type{};
        type.lpfnWndProc = plain_procedure;
        type.hInstance = GetModuleHandleW(nullptr);
        type.lpszClassName = L"cvn-drop-test";
        RegisterClassW(&type);
        top_ = CreateWindowW(L"cvn-drop-test", L"main", WS_OVERLAPPEDWINDOW, 50, 60, 900, 700, nullptr, nullptr,
                             type.hInstance, nullptr);
        host_ = CreateWindowW(L"cvn-drop-test", L"", WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE, 30, 40, 600, 500, top_,
                              nullptr, type.hInstance, nullptr);
    }
    void TearDown() override {
        DestroyWindow(top_);
        OleUninitialize();
    }
    POINTL on_screen(int x, int y) const {
        POINT point{x, y};
        ClientToScreen(host_, &point);
        return POINTL{point.x, point.y};
    }
    HWND child_of(HWND parent, DWORD extended = 0) const {
        return CreateWindowExW(extended, L"cvn-drop-test", L"", WS_CHILD | WS_VISIBLE, 0, 0, 100, 100, parent, nullptr,
                               GetModuleHandleW(nullptr), nullptr);
    }
    platform::DragDropHandler recorder() {
        return [this](const platform::DragDropEvent& event) { events_.push_back(text_of(event)); };
    }

    HWND top_ = nullptr;
    HWND host_ = nullptr;
    std::vector<std::string> events_;
};

using DropTargetTest = DropFixture;

TEST_F(DropTargetTest, ReportsAFileDragWithItsPathsAtThePlacesInTheView) {
    const std::wstring long_folder = L"C:\\" + std::wstring(300, L'd');
    const std::vector<std::wstring> names = {L"C:\\mail\\report.pdf", long_folder + L"\\minutes.txt",
                                             L"C:\\Users\\Zoë\\Grüße 🐦.txt"};
    const std::string paths =
        " [C:\\mail\\report.pdf] [" + from_wide(long_folder) + "\\minutes.txt] [C:\\Users\\Zoë\\Grüße 🐦.txt]";
    ASSERT_GT(long_folder.size(), std::size_t{MAX_PATH});
    auto target = DropTarget::make(host_, recorder());
    DragData data(file_list(names));

    DWORD effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    EXPECT_EQ(target->DragEnter(&data, MK_LBUTTON, on_screen(12, 34), &effect), S_OK);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    for (const POINT at : {POINT{40, 50}, POINT{40, 50}, POINT{41, 50}}) {
        effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
        EXPECT_EQ(target->DragOver(MK_LBUTTON, on_screen(at.x, at.y), &effect), S_OK);
        EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    }
    effect = DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK;
    EXPECT_EQ(target->Drop(&data, 0, on_screen(41, 51), &effect), S_OK);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_COPY});
    // A drag that goes away again; the one after it starts afresh.
    effect = DROPEFFECT_COPY;
    target->DragEnter(&data, MK_LBUTTON, on_screen(-5, 0), &effect);
    target->DragLeave();
    target->DragLeave();
    // A drop that no longer carries files ends the drag the page heard come.
    DragData text(std::nullopt);
    effect = DROPEFFECT_COPY;
    target->DragEnter(&data, MK_LBUTTON, on_screen(8, 8), &effect);
    effect = DROPEFFECT_COPY;
    EXPECT_EQ(target->Drop(&text, 0, on_screen(8, 8), &effect), S_OK);
    EXPECT_EQ(effect, DWORD{DROPEFFECT_NONE});

    EXPECT_EQ(events_,
              (std::vector<std::string>{"enter 12,34" + paths, "over 40,50", "over 41,50", "drop 41,51" + paths,
                                        "enter -5,0" + paths, "leave 0,0", "enter 8,8" + paths, "leave 0,0"}));
    EXPECT_EQ(data.references, ULONG{1});
}

TEST_F(DropTargetTest, CopiesOrLinksNeverMoves) {
    const struct {
        DWORD allowed;
        DWORD effect;
    } cases[] = {
        {DROPEFFECT_COPY | DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_COPY},
        {DROPEFFECT_MOVE | DROPEFFECT_LINK, DROPEFFECT_LINK},
        {DROPEFFECT_MOVE, DROPEFFECT_NONE},
        {DROPEFFECT_NONE, DROPEFFECT_NONE},
    };
    for (const auto& c : cases) {
        events_.clear();
        auto target = DropTarget::make(host_, recorder());
        DragData data(file_list({L"C:\\a.txt"}));
        DWORD effect = c.allowed;
        target->DragEnter(&data, MK_LBUTTON, on_screen(1, 2), &effect);
        EXPECT_EQ(effect, c.effect) << c.allowed;
        effect = c.allowed;
        target->Drop(&data, 0, on_screen(1, 2), &effect);
        EXPECT_EQ(effect, c.effect) << c.allowed;
        EXPECT_EQ(events_.size(), c.effect == DROPEFFECT_NONE ? 0u : 2u) << c.allowed;
    }
}

// Past the bounds a drag is refused whole, and the cursor says so: a person who drops more files
// than one drop takes sees it go nowhere, rather than some of them arrive.
TEST_F(DropTargetTest, RefusesDragsThatAreNoFilesAPersonDrops) {
    const std::wstring longest = L"C:\\" + std::wstring(kMaxDroppedPathLength - 3, L'p');
    const std::vector<std::wstring> most = numbered(platform::kMaxDroppedFiles);
    const std::vector<std::wstring> none;
    const struct {
        const char* what;
        std::optional<std::string> block;
        std::vector<std::wstring> reported;  // on enter and drop; none: refused
    } cases[] = {
        {"text, no files", std::nullopt, none},
        {"an empty file list", file_list({}), none},
        {"as many files as one drop takes", file_list(most), most},
        {"one file more", file_list(numbered(platform::kMaxDroppedFiles + 1)), none},
        {"the longest path", file_list({longest}), {longest}},
        {"a name one longer", file_list({longest + L"p"}), none},
        {"a list that runs past its block", file_list({L"C:\\a.txt", L"C:\\b.txt"}, sizeof(DROPFILES), false), none},
        {"a list that starts past its block", file_list({L"C:\\a.txt"}, 0x10000), none},
        {"a list that starts inside its header", file_list({L"C:\\a.txt"}, 4), none},
    };
    for (const auto& c : cases) {
        std::vector<std::pair<platform::DragDropKind, std::vector<std::string>>> seen;
        auto target = DropTarget::make(
            host_, [&](const platform::DragDropEvent& event) { seen.emplace_back(event.kind, event.paths); });
        DragData data(c.block);
        const DWORD wanted = c.reported.empty() ? DROPEFFECT_NONE : DROPEFFECT_COPY;
        DWORD effect = DROPEFFECT_COPY;
        target->DragEnter(&data, MK_LBUTTON, on_screen(3, 4), &effect);
        EXPECT_EQ(effect, wanted) << c.what;
        effect = DROPEFFECT_COPY;
        target->DragOver(MK_LBUTTON, on_screen(5, 6), &effect);
        EXPECT_EQ(effect, wanted) << c.what;
        effect = DROPEFFECT_COPY;
        target->Drop(&data, 0, on_screen(5, 6), &effect);
        EXPECT_EQ(effect, wanted) << c.what;
        decltype(seen) expected;
        if (!c.reported.empty()) {
            std::vector<std::string> paths;
            for (const std::wstring& name : c.reported) paths.push_back(from_wide(name));
            expected = {{platform::DragDropKind::enter, paths},
                        {platform::DragDropKind::over, {}},
                        {platform::DragDropKind::drop, paths}};
        }
        EXPECT_TRUE(seen == expected) << c.what << ": " << seen.size() << " events";
    }
}

std::wstring standin_folder() {
    wchar_t path[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring folder = path;
    return folder.substr(0, folder.find_last_of(L'\\')) + L"\\runtime-standin\\143.0.3650.58";
}

// Runs what the runtime and the host posted to this thread.
void pump() {
    MSG message;
    while (PeekMessageW(&message, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
}

// A target that only counts who holds it.
struct IdleTarget final : Counted<IDropTarget> {
    IdleTarget() : Counted(IID_IDropTarget) {}
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject*, DWORD, POINTL, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DragOver(DWORD, POINTL, DWORD*) override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE DragLeave() override { return E_NOTIMPL; }
    HRESULT STDMETHODCALLTYPE Drop(IDataObject*, DWORD, POINTL, DWORD*) override { return E_NOTIMPL; }
};

// Whether a window has a drop target: a second one is refused.
bool has_target(HWND window) {
    IdleTarget probe;
    const HRESULT hr = RegisterDragDrop(window, &probe);
    if (hr == S_OK) RevokeDragDrop(window);
    EXPECT_TRUE(hr == S_OK || hr == DRAGDROP_E_ALREADYREGISTERED) << std::hex << hr;
    return hr == DRAGDROP_E_ALREADYREGISTERED;
}

// The web view on the stand-in runtime, with the window's drag-and-drop setting.
class WebViewDrops : public DropFixture {
protected:
    void SetUp() override {
        DropFixture::SetUp();
        SetEnvironmentVariableW(L"WEBVIEW2_BROWSER_EXECUTABLE_FOLDER", standin_folder().c_str());
        config_.identifier = "com.corvinelle.mail";
        window_.url = "https://mail.corvinelle.example/mail";
        static int made = 0;
        window_.data_directory =
            "C:\\cvn-drop-test\\" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++made);
    }
    std::shared_ptr<WebView2View> make(bool heard, std::shared_ptr<platform::BridgeEndpoint> bridge = nullptr) {
        platform::WebViewSetup setup;
        setup.scripts = webview::script_sources(config_, window_);
        setup.bridge = std::move(bridge);
        if (heard) setup.on_drag_drop = recorder();
        calls();
        auto made = WebView2View::create(host_, config_, window_, std::move(setup));
        EXPECT_TRUE(made) << (made ? "" : made.error().message);
        return made ? *made : nullptr;
    }
    std::vector<std::string> calls() {
        HMODULE standin =
            GetModuleHandleW((standin_folder() + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll").c_str());
        if (standin == nullptr) return {};
        auto read = reinterpret_cast<void (*)(char*, int, bool)>(
            reinterpret_cast<void*>(GetProcAddress(standin, "StandinCalls")));
        std::string buffer(1 << 20, '\0');
        read(buffer.data(), static_cast<int>(buffer.size()), true);
        buffer.resize(std::strlen(buffer.c_str()));
        std::vector<std::string> lines;
        for (std::size_t at = 0; at < buffer.size();) {
            const std::size_t end = buffer.find('\n', at);
            lines.push_back(buffer.substr(at, end - at));
            at = end + 1;
        }
        return lines;
    }
    void raise(const char* event) {
        HMODULE standin =
            GetModuleHandleW((standin_folder() + L"\\EBWebView\\x64\\EmbeddedBrowserWebView.dll").c_str());
        auto fire = reinterpret_cast<void (*)(const char*, const char*, const char*, const char*, const char*, int)>(
            reinterpret_cast<void*>(GetProcAddress(standin, "StandinRaise")));
        fire(event, "", "", "", nullptr, 0);
    }

    config::Config config_;
    config::WindowConfig window_;
};

// Only a window that wants drags reported, and a page that hears them, has the runtime leave
// dropped files alone and our target on its windows; the runtime's own target inside the view
// (here a window of the test's, registered first) gives way to ours.
TEST_F(WebViewDrops, TakenFromTheRuntimeOnlyWhenEnabledAndHeard) {
    const struct {
        bool enabled;
        bool heard;
    } cases[] = {{true, true}, {false, true}, {true, false}};
    for (const auto& c : cases) {
        const bool taken = c.enabled && c.heard;
        window_.drag_drop_enabled = c.enabled;
        events_.clear();
        HWND runtime_window = child_of(host_);
        IdleTarget runtime_target;
        ASSERT_EQ(RegisterDragDrop(runtime_window, &runtime_target), S_OK);
        const ULONG registered = runtime_target.references;

        auto view = make(c.heard);
        ASSERT_TRUE(view);
        const std::vector<std::string> record = calls();
        const auto navigate = std::find(record.begin(), record.end(), "WebView.Navigate " + window_.url);
        const auto switched = std::find(record.begin(), record.end(), "Controller.put_AllowExternalDrop false");
        EXPECT_EQ(switched != record.end(), taken) << c.enabled << c.heard;
        EXPECT_EQ(
            std::count_if(record.begin(), record.end(),
                          [](const std::string& line) { return line.starts_with("Controller.put_AllowExternalDrop"); }),
            taken ? 1 : 0);
        if (taken) {
            EXPECT_EQ(switched, navigate + 1);
        }
        EXPECT_EQ(has_target(host_), taken);
        EXPECT_EQ(view->drop_target() != nullptr, taken);
        EXPECT_EQ(runtime_target.references < registered, taken) << "the runtime's target revoked";

        if (taken) {
            DragData data(file_list({L"C:\\a.txt"}));
            DWORD effect = DROPEFFECT_COPY;
            view->drop_target()->DragEnter(&data, MK_LBUTTON, on_screen(7, 9), &effect);
            view->drop_target()->DragLeave();
            EXPECT_EQ(events_, (std::vector<std::string>{"enter 7,9 [C:\\a.txt]", "leave 0,0"}));
        }
        // Gone with the view, from every window it covered.
        view->destroy();
        EXPECT_FALSE(has_target(host_));
        EXPECT_EQ(has_target(runtime_window), !taken);
        RevokeDragDrop(runtime_window);
        DestroyWindow(runtime_window);
        view.reset();
        calls();
    }
}

// The runtime makes windows inside the view as pages load: each is covered once it is made, and
// one that tells no parent of its making once the page has come.
TEST_F(WebViewDrops, WindowsMadeLaterAreCovered) {
    auto view = make(true);
    ASSERT_TRUE(view);
    HWND told = child_of(host_);
    HWND inside = child_of(told);
    pump();
    EXPECT_TRUE(has_target(told));
    EXPECT_TRUE(has_target(inside));
    HWND untold = child_of(host_, WS_EX_NOPARENTNOTIFY);
    pump();
    EXPECT_FALSE(has_target(untold));
    raise("NavigationCompleted");
    EXPECT_TRUE(has_target(untold));
    view->destroy();
    for (HWND window : {told, inside, untold}) EXPECT_FALSE(has_target(window));
    calls();
}

// A drop of a real file is reported, and its file, read off the main thread, is handed to the
// document dropped on through the keyed half in the page's world (the only one this engine has).
TEST_F(WebViewDrops, ADroppedFileIsHandedToThePage) {
    window_.drag_drop_enabled = true;
    auto bridge =
        std::make_shared<bridge::Bridge>(config::shipped_capability("localhost:8443"), std::string(20, 'k'),
                                         bridge::BridgeHost{.plugins = {},
                                                            .diagnostic = {},
                                                            .post_to_main = {},
                                                            .paths = {},
                                                            .fill_random =
                                                                [](std::span<std::uint8_t> out) {
                                                                    std::memset(out.data(), 1, out.size());
                                                                    return Result<void>();
                                                                },
                                                            .scheme_urls = platform::SchemeUrlForm::localhost_subdomain,
                                                            .read_off_main = {},
                                                            .own_world = false});
    wchar_t temp[MAX_PATH];
    ASSERT_GT(GetTempPathW(MAX_PATH, temp), 0U);
    const std::wstring path = std::wstring(temp) + L"drop me " + std::to_wstring(GetCurrentProcessId()) + L".txt";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    WriteFile(file, "hello", 5, &written, nullptr);
    CloseHandle(file);

    auto view = make(true, bridge);
    ASSERT_TRUE(view && view->drop_target());
    DragData data(file_list({path}));
    DWORD effect = DROPEFFECT_COPY;
    view->drop_target()->DragEnter(&data, MK_LBUTTON, on_screen(7, 9), &effect);
    view->drop_target()->Drop(&data, MK_LBUTTON, on_screen(7, 9), &effect);
    EXPECT_EQ(events_,
              (std::vector<std::string>{"enter 7,9 [" + from_wide(path) + "]", "drop 7,9 [" + from_wide(path) + "]"}));
    // The read ends on its own thread, and its script comes through the view's posted tasks.
    std::string script;
    for (int turn = 0; turn < 1000 && script.empty(); ++turn) {
        pump();
        for (const std::string& line : calls()) {
            if (line.starts_with("WebView.ExecuteScript window.__CVN_BRIDGE__.dropFiles(")) script = line;
        }
        if (script.empty()) Sleep(10);
    }
    const std::string name = from_wide(path.substr(path.rfind(L'\\') + 1));
    EXPECT_TRUE(script.starts_with("WebView.ExecuteScript window.__CVN_BRIDGE__.dropFiles(7, 9, [{\"id\":\""))
        << script;
    EXPECT_NE(script.find("\"name\":\"" + name + "\",\"type\":\""), std::string::npos) << script;
    EXPECT_TRUE(script.ends_with(",\"size\":5}])")) << script;
    view->destroy();
    view.reset();
    calls();
    DeleteFileW(path.c_str());
}

}  // namespace
}  // namespace cvn::backend::windows
