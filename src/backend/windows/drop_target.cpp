/*
 * Turns OLE file drags over a window into enter, over, drop and leave events for one handler.
 * DropRegistration starts OLE on the thread, makes one DropTarget and registers it on the view and
 * on this process's windows inside it. OLE then calls that target: DragEnter reads the file list
 * and sets entered_, and the later calls report to the handler only while that flag stands. Paths
 * come from dropped_paths, which has count_names check the raw block before the shell functions
 * parse it.
 */
#include "backend/windows/drop_target.h"

#include <shellapi.h>
#include <shlobj.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <utility>

#include "backend/windows/wide_text.h"
#include "backend/windows/window_proc_guard.h"
#include "platform/dropped_file.h"

namespace cvn::backend::windows {
namespace {

// Unlocks on each early return of the caller. A failed lock leaves data null and there is nothing
// to undo; a copy would unlock once too often.
struct GlobalLockHold {
    HGLOBAL block;
    const void* data;
    explicit GlobalLockHold(HGLOBAL held) : block(held), data(GlobalLock(held)) {}
    ~GlobalLockHold() {
        if (data != nullptr) GlobalUnlock(block);
    }
    GlobalLockHold(const GlobalLockHold&) = delete;
    GlobalLockHold& operator=(const GlobalLockHold&) = delete;
};

// How many names the list holds, read within its block only: nothing when a name runs past the
// block, is longer than a path can be, or there are more than one drop hands over.
std::optional<std::size_t> count_names(const unsigned char* block, std::size_t size, std::size_t start, bool wide) {
    const std::size_t unit = wide ? 2 : 1;
    std::size_t at = start;
    std::size_t names = 0;
    for (;;) {
        std::size_t length = 0;
        for (;;) {
            // The caller passes a start below size, and at moves on only after this check, so the
            // subtraction cannot wrap. A wide list with one byte left stops here, as 1 < 2.
            if (size - at < unit) return std::nullopt;  // no end within the block
            std::uint16_t c = 0;
            std::memcpy(&c, block + at, unit);
            at += unit;
            if (c == 0) break;
            if (++length > kMaxDroppedPathLength) return std::nullopt;
        }
        // For the units a, 0, b, 0, 0 the count goes to 1, then 2, and the last zero gives a
        // length of 0, which returns 2.
        if (length == 0) return names;  // the empty name ends the list
        if (++names > platform::kMaxDroppedFiles) return std::nullopt;
    }
}

}  // namespace

// All or nothing: one bad name refuses the whole list, so a caller never gets part of a drop.
std::optional<std::vector<std::string>> dropped_paths(HGLOBAL files) {
    if (files == nullptr) return std::nullopt;
    const SIZE_T size = GlobalSize(files);
    const GlobalLockHold hold(files);
    if (hold.data == nullptr || size < sizeof(DROPFILES)) return std::nullopt;
    DROPFILES head{};
    std::memcpy(&head, hold.data, sizeof(head));
    // The names must start after the header and inside the block; count_names relies on the upper
    // bound for its first subtraction.
    if (head.pFiles < sizeof(DROPFILES) || head.pFiles >= size) return std::nullopt;
    const auto names =
        count_names(static_cast<const unsigned char*>(hold.data), size, head.pFiles, head.fWide != FALSE);
    if (!names || *names == 0) return std::nullopt;

    auto* drop = static_cast<HDROP>(files);
    std::vector<std::string> paths;
    paths.reserve(*names);
    for (UINT i = 0; i < *names; ++i) {
        // Sized by asking: a path may be far longer than MAX_PATH.
        const UINT length = DragQueryFileW(drop, i, nullptr, 0);
        if (length == 0 || length > kMaxDroppedPathLength) return std::nullopt;
        // The length leaves out the terminator, which the call still writes: for C:\a it is 4, the
        // buffer takes 5, the second call answers 4 and the string is cut back to 4.
        std::wstring path(length + 1, L'\0');
        if (DragQueryFileW(drop, i, path.data(), length + 1) != length) return std::nullopt;
        path.resize(length);
        paths.push_back(from_wide(path));
    }
    return paths;
}

std::optional<std::vector<std::string>> dropped_paths(IDataObject* data) {
    if (data == nullptr) return std::nullopt;
    FORMATETC format{CF_HDROP, nullptr, DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    if (FAILED(data->GetData(&format, &medium))) return std::nullopt;
    std::optional<std::vector<std::string>> paths;
    // The paths are copied into strings of their own here, so they outlive the medium released
    // next.
    if (medium.tymed == TYMED_HGLOBAL) paths = dropped_paths(medium.hGlobal);
    ReleaseStgMedium(&medium);
    return paths;
}

// COPY with MOVE gives a copy, LINK with MOVE gives a link, and MOVE alone gives none, which
// refuses the drag.
DWORD drop_effect(DWORD allowed) {
    if ((allowed & DROPEFFECT_COPY) != 0) return DROPEFFECT_COPY;
    if ((allowed & DROPEFFECT_LINK) != 0) return DROPEFFECT_LINK;
    return DROPEFFECT_NONE;
}

// The object is born with references_ at 1, which stands for the reference this ComRef holds.
ComRef<DropTarget> DropTarget::make(HWND view, platform::DragDropHandler handler) {
    return ComRef<DropTarget>::adopt(new DropTarget(view, std::move(handler)));
}

DropTarget::DropTarget(HWND view, platform::DragDropHandler handler) : view_(view), handler_(std::move(handler)) {}

HRESULT STDMETHODCALLTYPE DropTarget::QueryInterface(REFIID iid, void** out) {
    if (out == nullptr) return E_POINTER;
    if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, IID_IDropTarget)) {
        *out = static_cast<IDropTarget*>(this);
        // COM has the caller release what it gets here, so the pointer must go out already
        // counted.
        AddRef();
        return S_OK;
    }
    *out = nullptr;
    return E_NOINTERFACE;
}

// A plain integer, not an interlocked one: references must be taken and dropped on one thread.
ULONG STDMETHODCALLTYPE DropTarget::AddRef() { return ++references_; }

ULONG STDMETHODCALLTYPE DropTarget::Release() {
    // Kept in a local, since the member is gone after the delete.
    const ULONG left = --references_;
    if (left == 0) delete this;
    return left;
}

void DropTarget::report(platform::DragDropKind kind, std::vector<std::string> paths, POINTL at) {
    platform::DragDropEvent event{kind, std::move(paths), 0, 0};
    if (kind != platform::DragDropKind::leave) {
        POINT point{at.x, at.y};
        // OLE gives screen pixels. With the view's client corner at (100, 50), a cursor at (130,
        // 90) is reported as (30, 40). A leave has no position and keeps 0, 0.
        ScreenToClient(view_, &point);
        event.x = point.x;
        event.y = point.y;
    }
    if (handler_) handler_(event);
}

// OLE calls these from its drag loop: nothing may unwind into it.
HRESULT STDMETHODCALLTYPE DropTarget::DragEnter(IDataObject* data, DWORD /*keys*/, POINTL at, DWORD* effect) {
    if (effect == nullptr) return E_INVALIDARG;
    // The effect comes in as what the source allows and goes out as our choice, so it is read
    // before it is overwritten. With none written first, each early return below refuses the drag.
    const DWORD allowed = *effect;
    *effect = DROPEFFECT_NONE;
    entered_ = false;
    // Otherwise a new drag whose first move lands on the last drag's final point would go
    // unreported.
    last_over_.reset();
    return guarded("a drag over the web view", S_OK, [&] {
        if (drop_effect(allowed) == DROPEFFECT_NONE) return S_OK;
        auto paths = dropped_paths(data);
        if (!paths) return S_OK;
        *effect = drop_effect(allowed);
        entered_ = true;
        report(platform::DragDropKind::enter, std::move(*paths), at);
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE DropTarget::DragOver(DWORD /*keys*/, POINTL at, DWORD* effect) {
    if (effect == nullptr) return E_INVALIDARG;
    // OLE passes no data object here, so the verdict DragEnter reached has to be remembered in the
    // flag.
    if (!entered_) {
        *effect = DROPEFFECT_NONE;
        return S_OK;
    }
    *effect = drop_effect(*effect);
    // The effect is already set by now, so a resting cursor still gets its answer when nothing is
    // reported.
    return guarded("a drag over the web view", S_OK, [&] {
        // The drag loop asks again while the cursor rests; the page hears of moves only.
        POINT point{at.x, at.y};
        if (last_over_ && last_over_->x == point.x && last_over_->y == point.y) return S_OK;
        last_over_ = point;
        report(platform::DragDropKind::over, {}, at);
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE DropTarget::DragLeave() {
    // Tested and cleared in one step: a refused drag leaves in silence, and an accepted one is not
    // ended twice.
    if (!std::exchange(entered_, false)) return S_OK;
    return guarded("a drag leaving the web view", S_OK, [&] {
        report(platform::DragDropKind::leave, {}, POINTL{0, 0});
        return S_OK;
    });
}

HRESULT STDMETHODCALLTYPE DropTarget::Drop(IDataObject* data, DWORD /*keys*/, POINTL at, DWORD* effect) {
    if (effect == nullptr) return E_INVALIDARG;
    const DWORD allowed = *effect;
    *effect = DROPEFFECT_NONE;
    if (!std::exchange(entered_, false)) return S_OK;
    return guarded("a drop on the web view", S_OK, [&] {
        // Read again from this call's object, because the paths found on entering went to the
        // handler and were not kept.
        auto paths = dropped_paths(data);
        if (!paths || drop_effect(allowed) == DROPEFFECT_NONE) {
            // The page heard the drag come: it hears it go.
            report(platform::DragDropKind::leave, {}, POINTL{0, 0});
            return S_OK;
        }
        *effect = drop_effect(allowed);
        report(platform::DragDropKind::drop, std::move(*paths), at);
        return S_OK;
    });
}

std::unique_ptr<DropRegistration> DropRegistration::attach(HWND view, platform::DragDropHandler handler) {
    // Drop targets need OLE on the thread, not only its apartment.
    if (const HRESULT hr = OleInitialize(nullptr); FAILED(hr)) {
        std::fprintf(stderr, "corvinelle-mail: files dragged over the web view are not reported (OLE: 0x%08lx)\n",
                     static_cast<unsigned long>(hr));
        return nullptr;
    }
    // The constructor is private, out of make_unique's reach. OLE is already running here; the
    // destructor gives back that one start.
    auto registration =
        std::unique_ptr<DropRegistration>(new DropRegistration(view, DropTarget::make(view, std::move(handler))));
    registration->cover();
    return registration;
}

// The order matters: windows let go of the target, then our own reference goes, and OLE stops last
// because revoking needs it. This must run on the thread that attached.
DropRegistration::~DropRegistration() {
    for (HWND window : covered_) {
        if (IsWindow(window)) RevokeDragDrop(window);
    }
    target_.reset();
    OleUninitialize();
}

void DropRegistration::cover() {
    // Windows can reuse a handle value, and a stale entry would make a new window pass for one
    // already covered.
    std::erase_if(covered_, [](HWND window) { return !IsWindow(window); });
    cover_one(view_);
    EnumChildWindows(view_, &DropRegistration::cover_child, reinterpret_cast<LPARAM>(this));
}

BOOL CALLBACK DropRegistration::cover_child(HWND window, LPARAM self) {
    DWORD process = 0;
    GetWindowThreadProcessId(window, &process);
    // Another process's windows take no target of ours.
    if (process == GetCurrentProcessId()) reinterpret_cast<DropRegistration*>(self)->cover_one(window);
    // TRUE keeps the enumeration going, also past a window that was skipped.
    return TRUE;
}

void DropRegistration::cover_one(HWND window) {
    // Tells our own earlier registration from a foreign one, since both answer that the window is
    // already registered. Ours is left as it is, which lets cover() run again at no cost, and no
    // window is listed twice.
    const bool ours = std::find(covered_.begin(), covered_.end(), window) != covered_.end();
    HRESULT hr = RegisterDragDrop(window, target_.get());
    if (hr == DRAGDROP_E_ALREADYREGISTERED && !ours) {
        // The runtime's own target, which would take the files itself.
        RevokeDragDrop(window);
        hr = RegisterDragDrop(window, target_.get());
    }
    if (hr == S_OK && !ours) covered_.push_back(window);
}

}  // namespace cvn::backend::windows
