// Waits on the X server for the first frame that shows a page's content where a person sees it:
// the first drawing anywhere on the screen that holds at least MIN_PIXELS pixels of COLOUR (a colour
// only the page's content has, not the background a window shows before it). The same for every
// program, whatever draws it: the X server reports every change of the screen (the damage
// extension), and only the changed area is read back.
//
//   first_frame RRGGBB [MIN_PIXELS [TIMEOUT_SECONDS]]
//
// Prints "ready" once it watches, then "seen SECONDS" (the wall clock, since the epoch, when the
// server reported the drawing) and exits 0; exits 1 on timeout, 2 on bad use or no display.

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/Xdamage.h>
#include <poll.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

double wall_seconds() {
    return std::chrono::duration<double>(std::chrono::system_clock::now().time_since_epoch()).count();
}

struct Box {
    int left = 0, top = 0, right = 0, bottom = 0;  // right and bottom exclusive
    bool empty() const { return right <= left || bottom <= top; }
    void add(int x, int y, int width, int height) {
        if (empty()) {
            *this = {x, y, x + width, y + height};
        } else {
            left = std::min(left, x);
            top = std::min(top, y);
            right = std::max(right, x + width);
            bottom = std::max(bottom, y + height);
        }
    }
};

// Pixels of `colour` (0xRRGGBB) in `box` of the root window, counted up to `enough`.
int count_colour(Display* display, Window root, const Box& box, unsigned long colour, int enough) {
    XImage* image = XGetImage(display, root, box.left, box.top, static_cast<unsigned>(box.right - box.left),
                              static_cast<unsigned>(box.bottom - box.top), AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    int found = 0;
    for (int y = 0; y < image->height && found < enough; ++y) {
        for (int x = 0; x < image->width; ++x) {
            if ((XGetPixel(image, x, y) & 0xffffffUL) == colour && ++found >= enough) break;
        }
    }
    XDestroyImage(image);
    return found;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2 || argc > 4) {
        std::fprintf(stderr, "usage: %s RRGGBB [MIN_PIXELS [TIMEOUT_SECONDS]]\n", argv[0]);
        return 2;
    }
    const unsigned long colour = std::strtoul(argv[1], nullptr, 16);
    const int enough = argc > 2 ? std::atoi(argv[2]) : 200;
    const double timeout = argc > 3 ? std::atof(argv[3]) : 60.0;
    Display* display = XOpenDisplay(nullptr);
    int event_base = 0, error_base = 0;
    if (display == nullptr || !XDamageQueryExtension(display, &event_base, &error_base)) {
        std::fprintf(stderr, "first_frame: no display with the damage extension\n");
        return 2;
    }
    const Window root = DefaultRootWindow(display);
    const int screen_width = DisplayWidth(display, DefaultScreen(display));
    const int screen_height = DisplayHeight(display, DefaultScreen(display));
    // Every drawing on the screen, its windows' included, as rectangles of the root window.
    XDamageCreate(display, root, XDamageReportRawRectangles);
    XSync(display, False);
    std::printf("ready\n");
    std::fflush(stdout);

    const double deadline = wall_seconds() + timeout;
    while (wall_seconds() < deadline) {
        if (XPending(display) == 0) {
            pollfd fd{ConnectionNumber(display), POLLIN, 0};
            poll(&fd, 1, 100);
            continue;
        }
        // All the drawing reported so far, read back at once: the first of it is when it was seen.
        const double reported = wall_seconds();
        Box box;
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != event_base + XDamageNotify) continue;
            const auto& damage = reinterpret_cast<const XDamageNotifyEvent&>(event);
            box.add(damage.area.x, damage.area.y, damage.area.width, damage.area.height);
        }
        box = {std::max(box.left, 0), std::max(box.top, 0), std::min(box.right, screen_width),
               std::min(box.bottom, screen_height)};
        if (!box.empty() && count_colour(display, root, box, colour, enough) >= enough) {
            std::printf("seen %.6f\n", reported);
            return 0;
        }
    }
    std::fprintf(stderr, "first_frame: no drawing with %d pixels of %06lx in %.0f s\n", enough, colour, timeout);
    return 1;
}
