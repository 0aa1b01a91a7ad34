#pragma once
// RAII owners for GLib's ownership kinds. Each says whether it adopts a reference or adds one.

#include <glib-object.h>
#include <glib.h>

#include <memory>
#include <utility>

namespace cvn::backend::linux {

// Owns one reference to a GObject. `adopt` takes over a reference the caller owns (a "transfer full"
// return); `retain` adds a reference of its own.
template <class T>
class GObjectPtr {
public:
    GObjectPtr() = default;
    static GObjectPtr adopt(T* object) { return GObjectPtr(object); }
    static GObjectPtr retain(T* object) { return GObjectPtr(object ? static_cast<T*>(g_object_ref(object)) : nullptr); }
    GObjectPtr(const GObjectPtr& other) : object_(other.object_) { if (object_) g_object_ref(object_); }
    GObjectPtr(GObjectPtr&& other) noexcept : object_(std::exchange(other.object_, nullptr)) {}
    GObjectPtr& operator=(GObjectPtr other) noexcept { std::swap(object_, other.object_); return *this; }
    ~GObjectPtr() { if (object_) g_object_unref(object_); }
    T* get() const { return object_; }
    explicit operator bool() const { return object_ != nullptr; }

private:
    explicit GObjectPtr(T* object) : object_(object) {}
    T* object_ = nullptr;
};

struct GFreeDeleter {
    void operator()(void* p) const { g_free(p); }
};
// Adopts memory to be released with g_free.
using GCharPtr = std::unique_ptr<gchar, GFreeDeleter>;

struct GErrorDeleter {
    void operator()(GError* e) const { g_error_free(e); }
};
// Adopts an error set by a GLib call; pass `out()` as the GError** argument.
class GErrorPtr {
public:
    GError** out() { return &error_; }
    GError* get() const { return error_; }
    explicit operator bool() const { return error_ != nullptr; }
    const char* message() const { return error_ ? error_->message : ""; }
    int code() const { return error_ ? error_->code : 0; }
    ~GErrorPtr() { if (error_) g_error_free(error_); }

private:
    GError* error_ = nullptr;
};

}  // namespace cvn::backend::linux
