#pragma once

#include <string_view>

#include "base/error.h"

namespace cvn::bridge {
class Plugin;
}

namespace cvn::app {

class Application;

// A named service registered with the builder. Services are initialised in registration order
// while the application is built, and released in the exit clean-up.
class Service {
public:
    virtual ~Service() = default;
    virtual std::string_view name() const = 0;
    virtual Result<void> initialise(Application& app) = 0;
    // Script the service injects into every document (after the core bridge scripts); empty for none.
    virtual std::string_view page_script() const { return {}; }
    // The bridge commands the service serves, as one table; null for none. Lives as long as the
    // service.
    virtual const bridge::Plugin* plugin() const { return nullptr; }
    // A navigation to something the web view cannot show itself, which the person started: true
    // when the service handed it to another program. Main thread.
    virtual bool open_outside(std::string_view /*url*/) { return false; }
    virtual void release() {}
};

}  // namespace cvn::app
