#pragma once
// Files dragged in from other programs over the web view: enter with their paths, over, drop with
// their paths, leave, each with the cursor in the view's client pixels. The runtime is told not to
// take such drops itself, and our target sits on the view's windows instead of its own. A drag
// that carries no files is refused, and so is a list of files no person drops (more than
// platform::kMaxDroppedFiles, or a name that cannot be a path): the cursor shows it cannot drop,
// nothing is reported and nothing is lost. A drag never moves the files: we copy or link.

#include <windows.h>

#include <ole2.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "backend/windows/runtime_com_ref.h"
#include "platform/drag_drop_event.h"

namespace cvn::backend::windows {

// The longest path Windows can name, in UTF-16 units; longer is not a path.
inline constexpr std::size_t kMaxDroppedPathLength = 32767;

// The paths of a file list (CF_HDROP), in its order; nothing when the list is malformed, empty,
// longer than platform::kMaxDroppedFiles or holds a name that is empty or longer than
// kMaxDroppedPathLength. The list is checked against its block's size before it is read.
std::optional<std::vector<std::string>> dropped_paths(HGLOBAL files);
// The same from what a drag carries: nothing when it carries no file list.
std::optional<std::vector<std::string>> dropped_paths(IDataObject* data);

// What a drop of files does with them, of what the source allows: a copy, else a link, never a
// move (the source would delete the files it believes moved).
DWORD drop_effect(DWORD allowed);

// Main thread (the one that registered it): OLE calls a window's target on its thread.
class DropTarget final : public IDropTarget {
public:
    // `view`: the window whose client area the positions are relative to.
    static ComRef<DropTarget> make(HWND view, platform::DragDropHandler handler);

    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override;
    ULONG STDMETHODCALLTYPE AddRef() override;
    ULONG STDMETHODCALLTYPE Release() override;
    HRESULT STDMETHODCALLTYPE DragEnter(IDataObject* data, DWORD keys, POINTL at, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragOver(DWORD keys, POINTL at, DWORD* effect) override;
    HRESULT STDMETHODCALLTYPE DragLeave() override;
    HRESULT STDMETHODCALLTYPE Drop(IDataObject* data, DWORD keys, POINTL at, DWORD* effect) override;

private:
    DropTarget(HWND view, platform::DragDropHandler handler);
    ~DropTarget() = default;
    void report(platform::DragDropKind kind, std::vector<std::string> paths, POINTL at);

    HWND view_;
    platform::DragDropHandler handler_;
    bool entered_ = false;  // a drag of files is over the view
    std::optional<POINT> last_over_;
    ULONG references_ = 1;
};

// Our target on the view's window and on the windows inside it that this process made (the
// runtime's own among them, whose target ours replaces); each revoked when this goes.
class DropRegistration {
public:
    // Nothing when OLE cannot be started on this thread.
    static std::unique_ptr<DropRegistration> attach(HWND view, platform::DragDropHandler handler);
    ~DropRegistration();
    DropRegistration(const DropRegistration&) = delete;
    DropRegistration& operator=(const DropRegistration&) = delete;

    // Covers the windows inside the view made since: the runtime makes some as pages load.
    void cover();
    IDropTarget* target() const { return target_.get(); }

private:
    DropRegistration(HWND view, ComRef<DropTarget> target) : view_(view), target_(std::move(target)) {}
    void cover_one(HWND window);
    static BOOL CALLBACK cover_child(HWND window, LPARAM self);

    HWND view_;
    ComRef<DropTarget> target_;
    std::vector<HWND> covered_;
};

}  // namespace cvn::backend::windows
