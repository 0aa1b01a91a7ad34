#pragma once
// Bridge plugins: each a named table of the commands it serves, declared once. The gate and the
// dispatcher both read the table through one directory, so a request finds its command once.

#include <functional>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "bridge/invocation.h"
#include "bridge/resolver.h"
#include "config/capability.h"

namespace cvn::bridge {

// Main thread. The command answers through the resolver exactly once, now or later from any
// thread; later messages to the calling document go through `invocation.page`.
using CommandHandler = std::function<void(Invocation invocation, Resolver resolver)>;

struct Command {
    std::string_view name;  // without the plugin part
    CommandHandler run;
};

// The commands that the page calls as "plugin:<name>|<command>".
class Plugin {
public:
    // `unserved`: commands a capability may grant that this plugin knowingly does not serve; they
    // fail as not found, like any other unknown command.
    Plugin(std::string_view name, std::vector<Command> commands, std::vector<std::string_view> unserved = {})
        : name_(name), commands_(std::move(commands)), unserved_(std::move(unserved)) {}

    std::string_view name() const { return name_; }
    const Command* find(std::string_view command) const;
    bool lists_unserved(std::string_view command) const;
    std::span<const Command> commands() const { return commands_; }

private:
    std::string_view name_;
    std::vector<Command> commands_;
    std::vector<std::string_view> unserved_;
};

// Every plugin the bridge knows, by name. Not owning; filled before the first request and read
// only on the main thread after.
class PluginDirectory {
public:
    PluginDirectory() = default;
    PluginDirectory(std::initializer_list<const Plugin*> plugins) : plugins_(plugins) {}
    void add(const Plugin& plugin) { plugins_.push_back(&plugin); }
    const Plugin* find(std::string_view name) const;

private:
    std::vector<const Plugin*> plugins_;
};

// The granted "plugin:<name>|<command>" identifiers that no plugin of `plugins` serves or lists as
// unserved, in table order; empty when every grant is accounted for.
std::vector<std::string> unaccounted_grants(const config::CapabilityTables& tables, const PluginDirectory& plugins);

}  // namespace cvn::bridge
