// Process-level facilities on Linux: threads and icon decoding.

#include "backend/linux/system.h"

#include <gdk-pixbuf/gdk-pixbuf.h>
#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

#include "backend/linux/glib_ptr.h"

namespace cvn::backend::linux {

// Blocks until work has finished on the new thread. That is why job and work can be passed by
// pointer from this stack frame: neither goes away before the join.
Result<void> run_on_thread(std::string_view name, std::size_t stack_size, const std::function<void()>& work) {
    // pthread_setname_np refuses a longer name instead of cutting it, so it is cut here:
    // "background-loader" becomes "background-load".
    struct Job {
        std::string name;
        const std::function<void()>* work;
    } job{std::string(name.substr(0, 15)), &work};  // the kernel keeps 15 bytes of a thread's name

    pthread_attr_t attr;
    if (int rc = pthread_attr_init(&attr); rc != 0) return fail(std::strerror(rc), rc);
    // A size below the system's minimum fails here. The code is kept in rc rather than returned at
    // once, so that attr is destroyed on every path.
    int rc = pthread_attr_setstacksize(&attr, stack_size);
    pthread_t thread{};
    if (rc == 0) {
        rc = pthread_create(
            &thread, &attr,
            [](void* arg) -> void* {
                auto* j = static_cast<Job*>(arg);
                pthread_setname_np(pthread_self(), j->name.c_str());
                (*j->work)();
                return nullptr;
            },
            &job);
    }
    pthread_attr_destroy(&attr);
    if (rc != 0) return fail(std::strerror(rc), rc);
    pthread_join(thread, nullptr);
    return {};
}

std::string current_thread_name() {
    // Room for the 16 bytes, terminator included, that the call needs at least.
    char name[32] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0) return "<unnamed>";
    // The process's first thread carries the executable's name; call it what it is.
    return getpid() == gettid() ? "main" : name;
}

// Picks the smallest stored image that is at least size, or else the largest: from 16, 32 and 64,
// a size of 24 takes 32 and a size of 128 takes 64. The result is always size by size.
Result<platform::RgbaImage> decode_icon(std::span<const platform::IconImage> images, int size) {
    // Chosen by the stored sizes, so that only one image is decoded.
    const platform::IconImage* chosen = nullptr;
    for (const platform::IconImage& image : images) {
        if (chosen == nullptr) {
            chosen = &image;
            continue;
        }
        const bool fits = image.size >= size, chosen_fits = chosen->size >= size;
        if ((fits && (!chosen_fits || image.size < chosen->size)) ||
            (!fits && !chosen_fits && image.size > chosen->size)) {
            chosen = &image;
        }
    }
    if (chosen == nullptr) return fail("no icon images");
    GErrorPtr error;
    GObjectPtr<GdkPixbufLoader> loader =
        GObjectPtr<GdkPixbufLoader>::adopt(gdk_pixbuf_loader_new_with_type("png", error.out()));
    if (!loader) return fail(error.message(), error.code());
    // A failed write has already closed the loader, so close runs only after a good one. Closing
    // is what reports data that ended too early.
    if (!gdk_pixbuf_loader_write(loader.get(), reinterpret_cast<const guchar*>(chosen->png.data()), chosen->png.size(),
                                 error.out()) ||
        !gdk_pixbuf_loader_close(loader.get(), error.out())) {
        return fail(std::string("icon image: ") + error.message(), error.code());
    }
    // The loader owns the pixbuf, so a reference of our own is taken.
    auto best = GObjectPtr<GdkPixbuf>::retain(gdk_pixbuf_loader_get_pixbuf(loader.get()));
    if (!best) return fail("icon image: nothing decoded");
    // Goes by the decoded dimensions, not the stored size; an image that is not square is
    // stretched.
    if (gdk_pixbuf_get_width(best.get()) != size || gdk_pixbuf_get_height(best.get()) != size) {
        best = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_scale_simple(best.get(), size, size, GDK_INTERP_HYPER));
        if (!best) return fail("icon could not be scaled");
    }
    GObjectPtr<GdkPixbuf> rgba = best;
    if (!gdk_pixbuf_get_has_alpha(rgba.get())) {
        // Without alpha a pixel takes three bytes, but the copy below expects four. The added
        // alpha is opaque.
        rgba = GObjectPtr<GdkPixbuf>::adopt(gdk_pixbuf_add_alpha(best.get(), FALSE, 0, 0, 0));
    }
    platform::RgbaImage image{
        size, size, std::vector<std::uint8_t>(static_cast<std::size_t>(size) * static_cast<std::size_t>(size) * 4)};
    // Rows in a pixbuf may be padded and the last one may lack its padding, so they are copied one
    // by one into a packed image: 128 bytes per row at size 32.
    const int stride = gdk_pixbuf_get_rowstride(rgba.get());
    const guchar* src = gdk_pixbuf_read_pixels(rgba.get());
    const auto row_bytes = static_cast<std::size_t>(size) * 4;
    for (int y = 0; y < size; ++y) {
        std::memcpy(image.pixels.data() + static_cast<std::size_t>(y) * row_bytes,
                    src + static_cast<std::ptrdiff_t>(y) * stride, row_bytes);
    }
    return image;
}

}  // namespace cvn::backend::linux
