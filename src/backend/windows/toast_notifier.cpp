/*
 * Shows each notification from its own detached thread and, when an outcome is wanted, carries
 * that outcome back to the main thread. show() puts a ToastWait into the shared ToastWaits and
 * starts the thread; show_toast builds the toast, subscribes to its events and blocks on the wait
 * until a handler completes it or it is given up. The thread then calls finish, and only if its
 * wait is still listed does it post the outcome. Locks nest in one direction, ToastWaits before
 * ToastWait.
 */
#include "backend/windows/toast_notifier.h"

#include <roapi.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <deque>
#include <mutex>
#include <optional>
#include <thread>

#include "backend/windows/runtime_com_ref.h"
#include "backend/windows/toast_interfaces.h"
#include "backend/windows/toast_xml_document.h"
#include "backend/windows/wide_text.h"

namespace cvn::backend::windows {

// The one-shot hand-off from the event handlers to the waiting thread.
struct ToastWait {
    std::mutex lock;
    std::condition_variable changed;
    // Written at most once, under `lock`; empty until an event arrives.
    std::optional<platform::NotificationOutcome> outcome;
    bool given_up = false;

    // The first event wins: if an activation is followed by a dismissal, the activation is kept
    // and the dismissal dropped. Events after give_up are dropped as well.
    void complete(platform::NotificationOutcome value) {
        {
            std::scoped_lock hold(lock);
            if (outcome || given_up) return;
            outcome = std::move(value);
        }
        // Notified after the lock is released, so the woken thread does not run straight into a
        // held mutex.
        changed.notify_all();
    }
    // Leaves an outcome that is already there in place; it only stops later ones and wakes the
    // waiter.
    void give_up() {
        {
            std::scoped_lock hold(lock);
            given_up = true;
        }
        changed.notify_all();
    }
    // The first outcome, or nothing when the wait was given up.
    std::optional<platform::NotificationOutcome> wait() {
        std::unique_lock hold(lock);
        // The predicate covers spurious wake-ups and also an event that came before the wait
        // began, which would otherwise be missed.
        changed.wait(hold, [&] { return outcome.has_value() || given_up; });
        // An outcome that arrived before the wait was given up is still returned; finish then
        // decides whether it is reported.
        if (given_up && !outcome) return std::nullopt;
        return outcome;
    }
};

// The toasts waited for, oldest first. A wait that is here has not been given up.
struct ToastWaits {
    std::mutex lock;
    std::deque<std::shared_ptr<ToastWait>> list;

    void add(const std::shared_ptr<ToastWait>& wait) {
        std::scoped_lock hold(lock);
        // With 32 waits listed, a 33rd gives up the oldest and takes its room, so the list stays
        // at 32. The evicted thread wakes and ends by itself.
        if (list.size() >= kMaxWaitingToasts) {
            list.front()->give_up();
            list.pop_front();
        }
        list.push_back(wait);
    }
    // Whether `wait` was still here: only then is its outcome reported.
    bool finish(const std::shared_ptr<ToastWait>& wait) {
        // False means add or give_up_all removed it earlier. Removal and test happen under one
        // lock, so a wait is either finished or given up, never both.
        std::scoped_lock hold(lock);
        return std::erase(list, wait) > 0;
    }
    // Clearing the list is what makes each thread's later finish return false.
    void give_up_all() {
        std::scoped_lock hold(lock);
        for (const auto& wait : list) wait->give_up();
        list.clear();
    }
};

namespace {

using toast_abi::IToastNotification;

void name_this_thread(const wchar_t* name) {
    // Present from Windows 10 1607 on; looked up so that older systems still start.
    using SetDescription = HRESULT(WINAPI*)(HANDLE, PCWSTR);
    // Adds no reference, so there is nothing to free; kernel32 stays loaded in every Windows
    // process.
    HMODULE kernel = GetModuleHandleW(L"kernel32.dll");
    auto set =
        kernel != nullptr
            ? reinterpret_cast<SetDescription>(reinterpret_cast<void*>(GetProcAddress(kernel, "SetThreadDescription")))
            : nullptr;
    if (set != nullptr) set(GetCurrentThread(), name);
}

// A delegate for one of the toast's events: IUnknown by hand, Invoke forwards to `on_invoke`.
template <class Interface, class Args>
class Handler final : public Interface {
public:
    Handler(const GUID& iid, std::function<void(Args*)> on_invoke) : iid_(iid), on_invoke_(std::move(on_invoke)) {}
    HRESULT STDMETHODCALLTYPE QueryInterface(REFIID iid, void** out) override {
        if (out == nullptr) return E_POINTER;
        // Besides IUnknown and its own delegate identifier it claims to be agile, so the system
        // may call Invoke directly on any thread. The callback must therefore be thread-safe,
        // which ToastWait's lock provides.
        if (IsEqualIID(iid, IID_IUnknown) || IsEqualIID(iid, iid_) || IsEqualIID(iid, toast_abi::kIidAgileObject)) {
            *out = static_cast<Interface*>(this);
            // The caller receives a reference of its own, as COM requires of a successful query.
            AddRef();
            return S_OK;
        }
        *out = nullptr;
        return E_NOINTERFACE;
    }
    ULONG STDMETHODCALLTYPE AddRef() override { return ++references_; }
    ULONG STDMETHODCALLTYPE Release() override {
        // Kept in a local because the members no longer exist after the delete.
        const ULONG left = --references_;
        if (left == 0) delete this;
        return left;
    }
    HRESULT STDMETHODCALLTYPE Invoke(IToastNotification* /*sender*/, Args* args) override {
        on_invoke_(args);
        return S_OK;
    }

private:
    // Private, so that the object can only live on the heap and die through Release.
    ~Handler() = default;
    GUID iid_;
    std::function<void(Args*)> on_invoke_;
    // Starts at 1 for the creator; ComRef::adopt takes that reference over without adding another.
    std::atomic<ULONG> references_{1};
};

// Starts from "body" and changes to "button" only when non-empty arguments could be read, so
// missing or unreadable arguments count as a press on the body.
platform::NotificationOutcome activation_outcome(IInspectable* args) {
    platform::NotificationOutcome outcome{platform::NotificationOutcome::Kind::body, {}, {}};
    ComRef<toast_abi::IToastActivatedEventArgs> activated;
    if (args != nullptr) {
        args->QueryInterface(toast_abi::kIidToastActivatedEventArgs, reinterpret_cast<void**>(activated.out()));
    }
    HSTRING arguments = nullptr;
    if (activated && SUCCEEDED(activated->get_Arguments(&arguments))) {
        const std::string text = from_wide(take_hstring(arguments));
        // A button's arguments are its id; the body's are empty.
        if (!text.empty()) outcome = {platform::NotificationOutcome::Kind::button, text, {}};
    }
    return outcome;
}

// Shows the toast and, with `wait`, returns its first outcome; nothing when it could not be shown
// or the wait was given up. Runs on a thread of its own, in the multithreaded apartment.
std::optional<platform::NotificationOutcome> show_toast(const ToastContent& content,
                                                        const std::shared_ptr<ToastWait>& wait) {
    const HRESULT entered = RoInitialize(RO_INIT_MULTITHREADED);
    // Declared before the COM references so that it is destroyed after them: they must be released
    // while the apartment still exists. A failed RoInitialize must not be balanced, hence the
    // flag.
    struct Leave {
        bool entered;
        ~Leave() {
            if (entered) RoUninitialize();
        }
    } leave{SUCCEEDED(entered)};

    ComRef<toast_abi::IToastNotificationManagerStatics> manager;
    HRESULT hr =
        RoGetActivationFactory(HString(toast_abi::kToastManagerClass).get(),
                               toast_abi::kIidToastNotificationManagerStatics, reinterpret_cast<void**>(manager.out()));
    if (FAILED(hr) || !manager) return std::nullopt;
    ComRef<toast_abi::IToastNotifier> notifier;
    // The temporary HString lives until the end of the full expression, so its handle stays valid
    // throughout the call.
    hr = manager->CreateToastNotifierWithId(HString(to_wide(content.identity)).get(), notifier.out());
    if (FAILED(hr) || !notifier) return std::nullopt;
    ComRef<toast_abi::IXmlDocument> document;
    if (FAILED(make_toast_xml(toast_tree(content, kernel_major_version()), document))) return std::nullopt;
    ComRef<toast_abi::IToastNotificationFactory> factory;
    hr = RoGetActivationFactory(HString(toast_abi::kToastNotificationClass).get(),
                                toast_abi::kIidToastNotificationFactory, reinterpret_cast<void**>(factory.out()));
    if (FAILED(hr) || !factory) return std::nullopt;
    ComRef<IToastNotification> toast;
    hr = factory->CreateToastNotification(document.get(), toast.out());
    if (FAILED(hr) || !toast) return std::nullopt;

    EventRegistrationToken activated{}, dismissed{}, failed{};
    bool subscribed = false;
    if (wait) {
        // Each handler holds its own share of the wait, so an event delivered late still finds it
        // alive.
        auto on_activated =
            ComRef<toast_abi::IActivatedHandler>::adopt(new Handler<toast_abi::IActivatedHandler, IInspectable>(
                toast_abi::kIidActivatedHandler,
                [wait](IInspectable* args) { wait->complete(activation_outcome(args)); }));
        // Dismissal and failure both become "closed"; their arguments are not read.
        auto on_dismissed = ComRef<toast_abi::IDismissedHandler>::adopt(
            new Handler<toast_abi::IDismissedHandler, toast_abi::IToastDismissedEventArgs>(
                toast_abi::kIidDismissedHandler, [wait](toast_abi::IToastDismissedEventArgs*) {
                    wait->complete({platform::NotificationOutcome::Kind::closed, {}, {}});
                }));
        auto on_failed = ComRef<toast_abi::IFailedHandler>::adopt(
            new Handler<toast_abi::IFailedHandler, toast_abi::IToastFailedEventArgs>(
                toast_abi::kIidFailedHandler, [wait](toast_abi::IToastFailedEventArgs*) {
                    wait->complete({platform::NotificationOutcome::Kind::closed, {}, {}});
                }));
        // Subscribed before Show, so that an outcome arriving at once is not lost.
        if (FAILED(toast->add_Activated(on_activated.get(), &activated)) ||
            FAILED(toast->add_Dismissed(on_dismissed.get(), &dismissed)) ||
            FAILED(toast->add_Failed(on_failed.get(), &failed))) {
            return std::nullopt;
        }
        subscribed = true;
    }
    if (FAILED(notifier->Show(toast.get()))) return std::nullopt;
    // Nobody waits: the toast is on its way and the thread can end.
    if (!subscribed) return std::nullopt;
    // Blocks this thread for as long as the toast has no outcome and the wait is not given up.
    std::optional<platform::NotificationOutcome> outcome = wait->wait();
    toast->remove_Activated(activated);
    toast->remove_Dismissed(dismissed);
    toast->remove_Failed(failed);
    return outcome;
}

std::string this_executable_folder() {
    // A result as long as the buffer means the path was cut off, so the buffer doubles and the
    // call repeats: 260, 520, 1040 characters and so on.
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    const auto slash = path.find_last_of(L'\\');
    // Drops the separator too, which the suffix test in toast_identity relies on:
    // "C:\app\target\debug\x.exe" gives "C:\app\target\debug".
    return from_wide(slash == std::wstring::npos ? std::wstring() : path.substr(0, slash));
}

}  // namespace

int kernel_major_version() {
    // The kernel's own answer: the compatibility layer lies to programs without a manifest.
    using GetVersion = LONG(WINAPI*)(OSVERSIONINFOW*);
    HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    auto get = ntdll != nullptr
                   ? reinterpret_cast<GetVersion>(reinterpret_cast<void*>(GetProcAddress(ntdll, "RtlGetVersion")))
                   : nullptr;
    OSVERSIONINFOW info{};
    // The call reads this size to learn which structure it was given, so it is set first.
    info.dwOSVersionInfoSize = sizeof(info);
    // Zero is success. The fallback of 10 makes toast_tree choose the generic template.
    if (get == nullptr || get(&info) != 0) return 10;
    return static_cast<int>(info.dwMajorVersion);
}

// Members are initialised in their declaration order, and identity_ reads executable_folder_, so
// the folder has to stay declared first.
ToastNotifier::ToastNotifier(std::string identifier, std::string executable_folder, PostToMain post_to_main)
    : executable_folder_(executable_folder.empty() ? this_executable_folder() : std::move(executable_folder)),
      identity_(toast_identity(executable_folder_, identifier)),
      post_to_main_(std::move(post_to_main)),
      waits_(std::make_shared<ToastWaits>()) {}

// Wakes the waiting threads without joining them. They share ownership of the list, find their
// wait gone and end without posting.
ToastNotifier::~ToastNotifier() { waits_->give_up_all(); }

// Affects later toasts only, since content_for copies the identity into each one.
void ToastNotifier::set_sender(platform::NotificationSender sender) {
    identity_ = toast_identity(executable_folder_, sender.app_id);
}

ToastContent ToastNotifier::content_for(const platform::DesktopNotification& notification) const {
    // Sound starts as absent, which is how a silent notification is passed on; the other two kinds
    // fill it in below.
    ToastContent content{notification.title, "", notification.body, std::nullopt, notification.buttons, identity_};
    switch (notification.sound.kind) {
        case platform::NotificationSound::Kind::silent:
            break;
        case platform::NotificationSound::Kind::system_default:
            content.sound = "Default";
            break;
        case platform::NotificationSound::Kind::named:
            content.sound = notification.sound.name;
            break;
    }
    return content;
}

std::size_t ToastNotifier::waiting() const {
    std::scoped_lock hold(waits_->lock);
    return waits_->list.size();
}

void ToastNotifier::show(platform::DesktopNotification notification, platform::NotificationOutcomeHandler on_outcome) {
    ToastContent content = content_for(notification);
    if (!on_outcome) {
        content.buttons.clear();  // nobody would hear of a press
        std::thread([content = std::move(content)] { show_toast(content, nullptr); }).detach();
        return;
    }
    auto wait = std::make_shared<ToastWait>();
    // Listed before the thread starts, so that finish is sure to find it unless it was given up,
    // and waiting() counts it at once.
    waits_->add(wait);
    // Captures copies and shared owners but not `this`, because the thread may outlive the
    // notifier.
    std::thread([waits = waits_, content = std::move(content), wait, on_outcome = std::move(on_outcome),
                 post = post_to_main_] {
        name_this_thread(L"notification");
        std::optional<platform::NotificationOutcome> outcome = show_toast(content, wait);
        // Given up: the notifier may be gone, and nothing is reported.
        if (!waits->finish(wait)) return;
        // A toast that could not be shown is reported as closed, so the handler still hears of it.
        if (!outcome) outcome = platform::NotificationOutcome{platform::NotificationOutcome::Kind::closed, {}, {}};
        // Only the posted job calls the handler, so it runs wherever post_to_main puts it and not
        // on this thread.
        post([on_outcome, outcome = *outcome] { on_outcome(outcome); });
    }).detach();
}

}  // namespace cvn::backend::windows
