#pragma once
// RAII owners for GLib's ownership kinds. Each says whether it adopts a reference or adds one.
// Owners of ids and connections are move-only: the id can be given back only once.

#include <gio/gio.h>
#include <glib-object.h>
#include <glib.h>

#include <concepts>
#include <memory>
#include <utility>

namespace cvn::backend::linux {

// Owns one reference to a GObject. `adopt` takes over a reference the caller owns (a "transfer full"
// return); `retain` adds a reference of its own; `sink` takes over a floating reference (a new
// widget) and adds one to an object that is not floating.
template <class T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    static GObjectPtr retain(T* object) { return GObjectPtr(object ? static_cast<T*>(g_object_ref(object)) : nullptr); }
    static GObjectPtr sink(T* object) {
        return GObjectPtr(object ? static_cast<T*>(g_object_ref_sink(object)) : nullptr);
    }
    GObjectPtr(const GObjectPtr& other) : object_(other.object_) {
        if (object_) g_object_ref(object_);
    }
    GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr other) noexcept {
        std::swap(object_, other.object_);
        return *this;
    }
    ~GObjectPtr() {
        if (object_) g_object_unref(object_);
    }
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    explicit GObjectPtr(T* object) : object_(object) {}
    T* object_ = nullptr;
};

// Owns one reference to a reference-counted GLib value (not a GObject). `adopt` takes over a
// reference the caller owns; `retain` adds one. For GVariant, `sink` takes over a floating
// reference (a fresh g_variant_new*) and adds one to a variant that is not floating.
template <class T, auto Ref, auto Unref>
class GRefPtr {
public:
    GRefPtr() = default;
    static GRefPtr adopt(T* value) { return GRefPtr(value); }
    static GRefPtr retain(T* value) { return GRefPtr(value ? Ref(value) : nullptr); }
    static GRefPtr sink(T* value) requires std::same_as<T, GVariant> {
        return GRefPtr(value ? g_variant_ref_sink(value) : nullptr);
    }
    GRefPtr(const GRefPtr& other) : value_(other.value_ ? Ref(other.value_) : nullptr) {}
    GRefPtr(GRefPtr&& other) noexcept : value_(std::exchange(other.value_, nullptr)) {}
    GRefPtr& operator=(GRefPtr other) noexcept {
        std::swap(value_, other.value_);
        return *this;
    }
    ~GRefPtr() {
        if (value_) Unref(value_);
    }
    T* get() const { return value_; }
    explicit operator bool() const { return value_ != nullptr; }

private:
    explicit GRefPtr(T* value) : value_(value) {}
    T* value_ = nullptr;
};

using GBytesPtr = GRefPtr<GBytes, g_bytes_ref, g_bytes_unref>;
using GVariantPtr = GRefPtr<GVariant, g_variant_ref, g_variant_unref>;
using GUriPtr = GRefPtr<GUri, g_uri_ref, g_uri_unref>;
using GDBusNodeInfoPtr = GRefPtr<GDBusNodeInfo, g_dbus_node_info_ref, g_dbus_node_info_unref>;

// How each GLib type that is not reference-counted is freed: one deleter per type, so that a
// GUniquePtr<T> adopts a T that the caller owns and frees it with T's own function.
template <class T>
struct GDeleter;
template <>
struct GDeleter<gchar> {
    void operator()(gchar* p) const { g_free(p); }
};
template <>
struct GDeleter<GError> {
    void operator()(GError* e) const { g_error_free(e); }
};
template <>
struct GDeleter<GVariantIter> {
    void operator()(GVariantIter* i) const { g_variant_iter_free(i); }
};
template <class T>
using GUniquePtr = std::unique_ptr<T, GDeleter<T>>;

// Adopts memory to be released with g_free.
using GCharPtr = GUniquePtr<gchar>;
// Adopts an error set by a GLib call; pass `out()` as the GError** argument.
class GErrorPtr {
public:
    GErrorPtr() = default;
    GErrorPtr(const GErrorPtr&) = delete;
    GErrorPtr& operator=(const GErrorPtr&) = delete;
    GError** out() { return &error_; }
    GError* get() const { return error_; }
    explicit operator bool() const { return error_ != nullptr; }
    const char* message() const { return error_ ? error_->message : ""; }
    int code() const { return error_ ? error_->code : 0; }
    ~GErrorPtr() {
        if (error_) g_error_free(error_);
    }

private:
    GError* error_ = nullptr;
};

// Adopts an id that GLib hands out for something it keeps on our behalf, and gives it back with
// `Release` on destruction or `reset()`. `take()` forgets the id without giving it back, for an id
// GLib has already dropped by itself.
template <auto Release>
class GIdOwner {
public:
    GIdOwner() = default;
    explicit GIdOwner(guint id) : id_(id) {}
    GIdOwner(GIdOwner&& other) noexcept : id_(std::exchange(other.id_, 0u)) {}
    GIdOwner& operator=(GIdOwner&& other) noexcept {
        if (this != &other) {
            reset();
            id_ = std::exchange(other.id_, 0u);
        }
        return *this;
    }
    GIdOwner(const GIdOwner&) = delete;
    GIdOwner& operator=(const GIdOwner&) = delete;
    ~GIdOwner() { reset(); }

    void reset() {
        if (id_ != 0) Release(std::exchange(id_, 0u));
    }
    guint take() { return std::exchange(id_, 0u); }
    guint get() const { return id_; }
    explicit operator bool() const { return id_ != 0; }

private:
    guint id_ = 0;
};

namespace detail {
inline void remove_source(guint id) { g_source_remove(id); }
}  // namespace detail

// A bus name asked for with g_bus_own_name*; released with g_bus_unown_name. No handler given to
// the call runs after the release.
using BusNameOwnership = GIdOwner<g_bus_unown_name>;
// A watch from g_bus_watch_name*; ended with g_bus_unwatch_name, after which its handlers no longer run.
using BusNameWatch = GIdOwner<g_bus_unwatch_name>;

// A main-loop source of the default context (g_timeout_add*, g_idle_add*, g_unix_fd_add), removed
// on destruction or `reset()`, so its callback never runs after that. A callback that ends its own
// source by returning G_SOURCE_REMOVE calls `take()` on the owner first: the id is gone once it
// returns, and removing it again is a GLib critical.
using SourceId = GIdOwner<detail::remove_source>;

// An object exported with g_dbus_connection_register_object; unregistered on destruction, after
// which its vtable is not called again. Adds a reference to the connection, which so outlives it.
class DBusObjectRegistration {
public:
    DBusObjectRegistration() = default;
    DBusObjectRegistration(GDBusConnection* connection, guint id)
        : connection_(GObjectPtr<GDBusConnection>::retain(connection)), id_(id) {}
    DBusObjectRegistration(DBusObjectRegistration&& other) noexcept
        : connection_(std::move(other.connection_)), id_(std::exchange(other.id_, 0u)) {}
    DBusObjectRegistration& operator=(DBusObjectRegistration&& other) noexcept {
        if (this != &other) {
            reset();
            connection_ = std::move(other.connection_);
            id_ = std::exchange(other.id_, 0u);
        }
        return *this;
    }
    DBusObjectRegistration(const DBusObjectRegistration&) = delete;
    DBusObjectRegistration& operator=(const DBusObjectRegistration&) = delete;
    ~DBusObjectRegistration() { reset(); }

    void reset() {
        if (id_ != 0) g_dbus_connection_unregister_object(connection_.get(), std::exchange(id_, 0u));
        connection_ = {};
    }
    explicit operator bool() const { return id_ != 0; }

private:
    GObjectPtr<GDBusConnection> connection_;
    guint id_ = 0;
};

// A subscription from g_dbus_connection_signal_subscribe; unsubscribed on destruction or `reset()`,
// after which its callback is not called again. Adds a reference to the connection, which so
// outlives it.
class DBusSignalSubscription {
public:
    DBusSignalSubscription() = default;
    DBusSignalSubscription(GDBusConnection* connection, guint id)
        : connection_(GObjectPtr<GDBusConnection>::retain(connection)), id_(id) {}
    DBusSignalSubscription(DBusSignalSubscription&& other) noexcept
        : connection_(std::move(other.connection_)), id_(std::exchange(other.id_, 0u)) {}
    DBusSignalSubscription& operator=(DBusSignalSubscription&& other) noexcept {
        if (this != &other) {
            reset();
            connection_ = std::move(other.connection_);
            id_ = std::exchange(other.id_, 0u);
        }
        return *this;
    }
    DBusSignalSubscription(const DBusSignalSubscription&) = delete;
    DBusSignalSubscription& operator=(const DBusSignalSubscription&) = delete;
    ~DBusSignalSubscription() { reset(); }

    void reset() {
        if (id_ != 0) g_dbus_connection_signal_unsubscribe(connection_.get(), std::exchange(id_, 0u));
        connection_ = {};
    }
    explicit operator bool() const { return id_ != 0; }

private:
    GObjectPtr<GDBusConnection> connection_;
    guint id_ = 0;
};

// A handler connected to a GObject's signal, disconnected on destruction or `disconnect()`. It
// holds the instance by a weak reference only: an instance already finalized (its handlers went
// with it) or whose handler was already disconnected is left alone. Declare it after what the
// handler touches, so it goes first.
class SignalConnection {
public:
    SignalConnection() = default;
    SignalConnection(gpointer instance, const char* signal, GCallback handler, gpointer data)
        : instance_(std::make_unique<GWeakRef>()), id_(g_signal_connect(instance, signal, handler, data)) {
        g_weak_ref_init(instance_.get(), instance);
    }
    SignalConnection(SignalConnection&& other) noexcept
        : instance_(std::move(other.instance_)), id_(std::exchange(other.id_, 0ul)) {}
    SignalConnection& operator=(SignalConnection&& other) noexcept {
        if (this != &other) {
            disconnect();
            instance_ = std::move(other.instance_);
            id_ = std::exchange(other.id_, 0ul);
        }
        return *this;
    }
    SignalConnection(const SignalConnection&) = delete;
    SignalConnection& operator=(const SignalConnection&) = delete;
    ~SignalConnection() { disconnect(); }

    void disconnect() {
        if (!instance_) return;
        if (gpointer instance = g_weak_ref_get(instance_.get())) {
            if (g_signal_handler_is_connected(instance, id_)) g_signal_handler_disconnect(instance, id_);
            g_object_unref(instance);
        }
        g_weak_ref_clear(instance_.get());
        instance_.reset();
        id_ = 0;
    }
    explicit operator bool() const { return instance_ != nullptr; }

private:
    std::unique_ptr<GWeakRef> instance_;  // on the heap: GLib keeps the weak reference's address
    gulong id_ = 0;
};

// A new GCancellable, cancelled when this goes: async calls given the owner as their data then
// finish with G_IO_ERROR_CANCELLED instead of reaching an object that no longer exists.
class ScopedCancellable {
public:
    ScopedCancellable() : cancellable_(GObjectPtr<GCancellable>::adopt(g_cancellable_new())) {}
    ScopedCancellable(const ScopedCancellable&) = delete;
    ScopedCancellable& operator=(const ScopedCancellable&) = delete;
    ~ScopedCancellable() { g_cancellable_cancel(cancellable_.get()); }
    GCancellable* get() const { return cancellable_.get(); }

private:
    GObjectPtr<GCancellable> cancellable_;
};

}  // namespace cvn::backend::linux
