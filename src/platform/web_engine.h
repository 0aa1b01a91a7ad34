#pragma once
// What the core must know of the web engine a backend runs, because pages can see it.

namespace cvn::platform {

// How the engine lets pages reach a custom scheme: under its own name ("ipc://localhost/"), or,
// where it serves custom schemes only under a reserved host, as one ("http://ipc.localhost/").
enum class SchemeUrlForm { custom_scheme, localhost_subdomain };

struct WebEngineFacts {
    SchemeUrlForm scheme_urls = SchemeUrlForm::custom_scheme;
    // Whether the engine runs the bridge's keyed script in a script world of its own, whose
    // globals page code cannot reach. Without one, the keyed half shares the page's world and
    // keeps the invoke key in a closure, away from anything a page script can replace.
    bool bridge_world = true;
};

}  // namespace cvn::platform
