#pragma once
// One owned reference on a COM object: released when the holder goes, never shared by copying.

#include <unknwn.h>

#include <utility>

namespace cvn::backend::windows {

template <class T>
class ComRef {
public:
    ComRef() = default;
    ~ComRef() { reset(); }
    ComRef(ComRef&& other) noexcept : p_(std::exchange(other.p_, nullptr)) {}
    ComRef& operator=(ComRef&& other) noexcept {
        if (this != &other) {
            reset();
            p_ = std::exchange(other.p_, nullptr);
        }
        return *this;
    }
    ComRef(const ComRef&) = delete;
    ComRef& operator=(const ComRef&) = delete;

    // Adds a reference of its own.
    static ComRef retain(T* p) {
        ComRef ref;
        ref.p_ = p;
        if (p != nullptr) p->AddRef();
        return ref;
    }
    // Takes over the reference the caller held.
    static ComRef adopt(T* p) {
        ComRef ref;
        ref.p_ = p;
        return ref;
    }

    T* get() const { return p_; }
    T* operator->() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }
    // For an out parameter: drops what it held first.
    T** out() {
        reset();
        return &p_;
    }
    void reset() {
        if (p_ != nullptr) std::exchange(p_, nullptr)->Release();
    }
    // Another interface of the same object, or empty.
    template <class U>
    ComRef<U> query(const IID& iid) const {
        ComRef<U> other;
        if (p_ != nullptr) p_->QueryInterface(iid, reinterpret_cast<void**>(other.out()));
        return other;
    }

private:
    T* p_ = nullptr;
};

}  // namespace cvn::backend::windows
