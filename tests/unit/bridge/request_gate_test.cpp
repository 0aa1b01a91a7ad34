/*
 * Runs page URLs, window and web view labels and command names through the origin classification,
 * the request gate and the access policy. A page URL first becomes a RequestOrigin; a gate built
 * from capability tables and the plugin directory then turns it, together with the command and the
 * labels, into a GateDecision. outcome() flattens that decision to one string, so that a table of
 * cases can state refusals and dispatches alike. The access policy is also asked directly, with
 * small tables made by hand, to show which entries it returns.
 */
#include "bridge/request_gate.h"

#include <gtest/gtest.h>

#include "bridge/plugin.h"
#include "config/capability.h"

namespace cvn::bridge {
namespace {

// A string_view, hence the std::string(kHost) wherever a URL is joined with +.
constexpr std::string_view kHost = "mail.corvinelle.example";
const std::vector<std::string> kSchemes = {"cvn", "ipc"};

// Fixes the custom_scheme form, where a local page has one of kSchemes as its URL scheme and
// localhost as its host. Tests of the other form call classify_origin themselves.
RequestOrigin origin(std::string_view url) { return classify_origin(url, kSchemes, SchemeUrlForm::custom_scheme); }

// Plugins that serve a few commands each; the gate only reads their tables.
const PluginDirectory& registry() {
    // The second member of each Command stays empty, since the tests look only at which command
    // was chosen and run none. The names come from string literals, so views of them stay valid
    // for the whole program.
    static const auto table = [](std::string_view name, std::initializer_list<std::string_view> commands) {
        std::vector<Command> served;
        for (std::string_view command : commands) served.push_back({command, {}});
        return Plugin(name, std::move(served));
    };
    // What is left out matters as much as what is listed: notification has no "show" although the
    // shipped capability grants it, and there is no "ghost" or "nosuch". The cases that expect
    // "not found" or a refusal for these names rely on that, so adding them here would change the
    // results.
    static const Plugin plugins[] = {
        table("notification", {"notify", "is_permission_granted"}),
        table("opener", {"open_url", "open_path", "reveal_item_in_dir"}),
        table("window", {"show"}),
        table("event", {"listen"}),
        table("__channel__", {"fetch"}),
        table("webview", {}),
        table("menu", {}),
        table("tray", {}),
        table("path", {}),
        table("app", {}),
        table("image", {}),
        table("resources", {}),
    };
    // Filled after the array above, because local statics are initialised in the order control
    // reaches them, once, on the first call.
    static const PluginDirectory directory = [] {
        PluginDirectory d;
        for (const Plugin& plugin : plugins) d.add(plugin);
        return d;
    }();
    return directory;
}

// Gives a refusal's own text, "dispatch plugin|command" for a plugin, or "application command" for
// anything else. The last std::get throws if the decision holds yet another alternative, so a new
// kind of decision would fail loudly instead of being taken for an application command.
std::string outcome(const GateDecision& d) {
    if (const auto* r = std::get_if<Refusal>(&d)) return r->text;
    if (const auto* s = std::get_if<PluginDispatch>(&d)) {
        return "dispatch " + std::string(s->plugin->name()) + "|" + std::string(s->command->name);
    }
    return "application " + std::get<ApplicationDispatch>(d).command;
}

TEST(Origin, LocalMeansOneOfTheWebViewsCustomSchemes) {
    EXPECT_TRUE(origin("cvn://localhost/").local);
    EXPECT_TRUE(origin("ipc://localhost/x").local);
    // The scheme alone is not enough: the host must be localhost too.
    EXPECT_FALSE(origin("cvn://elsewhere/").local);
    EXPECT_FALSE(origin("https://localhost/").local);
    // An ordinary web address in this form; the same host counts as local once the
    // localhost_subdomain form is chosen below.
    EXPECT_FALSE(origin("http://cvn.localhost/").local);
    EXPECT_FALSE(origin("not a url").local);
    // Here the custom scheme moves into the first label of the host, and the URL scheme is http or
    // https. The two forms exclude each other: the plain cvn URL, local above, is not local in
    // this form. A label outside kSchemes, such as evil, or another URL scheme, such as ftp, does
    // not count either.
    const auto form = SchemeUrlForm::localhost_subdomain;
    EXPECT_TRUE(classify_origin("http://cvn.localhost/index.html", kSchemes, form).local);
    EXPECT_TRUE(classify_origin("https://ipc.localhost/", kSchemes, form).local);
    EXPECT_FALSE(classify_origin("http://evil.localhost/", kSchemes, form).local);
    EXPECT_FALSE(classify_origin("ftp://cvn.localhost/", kSchemes, form).local);
    EXPECT_FALSE(classify_origin("cvn://localhost/", kSchemes, form).local);
}

// The classifier keeps its last answer; a page of another kind in between must not inherit it.
TEST(Origin, TheClassifierAnswersLikeClassifyOriginInAnyOrder) {
    OriginClassifier classifier(kSchemes, SchemeUrlForm::custom_scheme);
    // The order is the point: the same URL twice in a row, then local and foreign pages in turn,
    // then a text that is no URL, followed by a local page again. An answer left over from the
    // step before would show in one of these changes.
    for (const char* url : {"cvn://localhost/", "cvn://localhost/", "https://localhost/", "cvn://localhost/a",
                            "https://localhost/", "not a url", "ipc://localhost/x"}) {
        // Read before classify is called again, as the reference may point at the one answer the
        // classifier keeps.
        const RequestOrigin& got = classifier.classify(url);
        EXPECT_EQ(got.local, origin(url).local) << url;
        EXPECT_EQ(got.url, url);
    }
}

struct Case {
    // Owns its text because many pages are joined from the host at run time; the command can be a
    // view, as the cases fill it with literals.
    std::string page;
    std::string_view command;
    std::string expected;
};

TEST(RequestGate, ShippedCapability) {
    const auto tables = config::shipped_capability(kHost);
    const RequestGate gate(tables, registry());
    const std::string service = "https://" + std::string(kHost);
    // The first rows keep one granted command and vary the page. Path, query and fragment do not
    // matter, but scheme, port and the whole host do: http, port 444 and a longer host that merely
    // begins with the service's name are refused. The later rows vary the command. A missing grant
    // is reported with the full name, as in "plugin:window|show", while a granted command the
    // plugin lacks is reported as "Command show not found". Application commands pass from a local
    // page but not from the service.
    const std::vector<Case> cases = {
        {service + "/mail", "plugin:notification|notify", "dispatch notification|notify"},
        {service + "/mail?x=1#y", "plugin:notification|notify", "dispatch notification|notify"},
        {"cvn://localhost/", "plugin:notification|notify", "dispatch notification|notify"},
        {"https://elsewhere.example/", "plugin:notification|notify",
         "Command plugin:notification|notify not allowed by ACL"},
        {"http://" + std::string(kHost) + "/mail", "plugin:notification|notify",
         "Command plugin:notification|notify not allowed by ACL"},
        {"https://" + std::string(kHost) + ":444/", "plugin:notification|notify",
         "Command plugin:notification|notify not allowed by ACL"},
        {"https://" + std::string(kHost) + ".evil.example/", "plugin:notification|notify",
         "Command plugin:notification|notify not allowed by ACL"},
        {service + "/mail", "plugin:window|show", "Command plugin:window|show not allowed by ACL"},
        {"cvn://localhost/", "plugin:event|listen", "Command plugin:event|listen not allowed by ACL"},
        {service + "/mail", "plugin:opener|open_path", "Command plugin:opener|open_path not allowed by ACL"},
        {service + "/mail", "plugin:opener|open_url", "dispatch opener|open_url"},
        {service + "/mail", "plugin:notification|show", "Command show not found"},
        {service + "/mail", "do_something", "Command do_something not allowed by ACL"},
        {"cvn://localhost/", "do_something", "application do_something"},
        {"https://elsewhere.example/", "plugin:__channel__|fetch", "dispatch __channel__|fetch"},
        {"cvn://localhost/", "plugin:__channel__|fetch", "dispatch __channel__|fetch"},
        // The grant is checked before the service or the command is looked for.
        {service + "/mail", "plugin:nosuch|x", "Command plugin:nosuch|x not allowed by ACL"},
        {service + "/mail", "plugin:opener|nope", "Command plugin:opener|nope not allowed by ACL"},
        {"cvn://localhost/", "plugin:nosuch|x", "Command plugin:nosuch|x not allowed by ACL"},
        // Only the channel fetch is exempt, not its whole service.
        {"https://elsewhere.example/", "plugin:__channel__|other",
         "Command plugin:__channel__|other not allowed by ACL"},
        {service + "/mail", "plugin:__channel__", "Command plugin:__channel__ not allowed by ACL"},
        // An opaque origin (a sandboxed document) matches nothing.
        {"null", "plugin:notification|notify", "Command plugin:notification|notify not allowed by ACL"},
    };
    for (const auto& c : cases) {
        const auto o = origin(c.page);
        // The window and the web view are both labelled "main" here, so only the page and the
        // command decide.
        EXPECT_EQ(outcome(gate.decide({c.command, "main", "main", o})), c.expected) << c.page << " " << c.command;
    }
    // Another window label is refused even on the service host.
    const auto o = origin(service + "/mail");
    EXPECT_EQ(outcome(gate.decide({"plugin:notification|notify", "other", "other", o})),
              "Command plugin:notification|notify not allowed by ACL");
}

// In test builds the test commands reach the service's /__test/ pages of the window "main" and
// nothing else: the service's own pages keep the product's refusal.
TEST(RequestGate, TestGrantsReachOnlyTheTestPages) {
    // The second argument switches the test grants on; the other calls leave it out and get the
    // product's tables.
    const auto tables = config::shipped_capability(kHost, true);
    const RequestGate gate(tables, registry());
    const std::string service = "https://" + std::string(kHost);
    const std::string refused = "Command plugin:event|listen not allowed by ACL";
    // The granted path must begin with /__test/ including the last slash. So /__test falls short,
    // /__testx/ is another directory, and /x/__test/ has it in the wrong place. The scheme and the
    // host count as well, and a local page gains nothing from the test grants.
    const std::vector<Case> cases = {
        {service + "/__test/x", "plugin:event|listen", "dispatch event|listen"},
        {service + "/__test/a/b?c#d", "plugin:event|listen", "dispatch event|listen"},
        {service + "/mail", "plugin:event|listen", refused},
        {service + "/__test", "plugin:event|listen", refused},
        {service + "/__testx/", "plugin:event|listen", refused},
        {service + "/x/__test/", "plugin:event|listen", refused},
        {"http://" + std::string(kHost) + "/__test/x", "plugin:event|listen", refused},
        {"https://elsewhere.example/__test/x", "plugin:event|listen", refused},
        {"cvn://localhost/__test/x", "plugin:event|listen", refused},
        {"null", "plugin:event|listen", refused},
        // The product's grants are unchanged on the test pages.
        {service + "/__test/x", "plugin:notification|notify", "dispatch notification|notify"},
        {service + "/__test/x", "plugin:window|show", "Command plugin:window|show not allowed by ACL"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(outcome(gate.decide({c.command, "main", "main", origin(c.page)})), c.expected) << c.page;
    }
    // The page is one that passes above; only the labels differ, so the refusal comes from them.
    EXPECT_EQ(outcome(gate.decide({"plugin:event|listen", "other", "other", origin(service + "/__test/x")})), refused);
    // Without the switch the test pages are the service's pages like any other.
    const auto product = config::shipped_capability(kHost);
    const RequestGate product_gate(product, registry());
    EXPECT_EQ(outcome(product_gate.decide({"plugin:event|listen", "main", "main", origin(service + "/__test/x")})),
              refused);
}

TEST(RequestGate, ExactlyTheGrantedCommandsPassTheCheck) {
    const auto tables = config::shipped_capability(kHost);
    const RequestGate gate(tables, registry());
    // Written out, not read from the tables the gate reads: a grant dropped there must show here.
    const std::vector<std::string> granted = {"plugin:notification|batch",
                                              "plugin:notification|cancel",
                                              "plugin:notification|check_permissions",
                                              "plugin:notification|create_channel",
                                              "plugin:notification|delete_channel",
                                              "plugin:notification|get_active",
                                              "plugin:notification|get_pending",
                                              "plugin:notification|is_permission_granted",
                                              "plugin:notification|list_channels",
                                              "plugin:notification|notify",
                                              "plugin:notification|permission_state",
                                              "plugin:notification|register_action_types",
                                              "plugin:notification|register_listener",
                                              "plugin:notification|remove_active",
                                              "plugin:notification|remove_listener",
                                              "plugin:notification|request_permission",
                                              "plugin:notification|show",
                                              "plugin:opener|open_url",
                                              "plugin:opener|reveal_item_in_dir"};
    std::vector<std::string> in_table;
    for (const auto& [command, entries] : tables.allowed) in_table.push_back(command);
    // Compares the order too, and a command listed twice would also fail. Keep the list above in
    // the order of the tables, which is alphabetical.
    EXPECT_EQ(in_table, granted);
    for (const std::string& page : {"https://" + std::string(kHost) + "/mail", std::string("cvn://localhost/")}) {
        const auto o = origin(page);
        for (const auto& command : granted) {
            const std::string result = outcome(gate.decide({command, "main", "main", o}));
            // Only a refusal for lack of a grant is ruled out. The plugins of registry() serve
            // just a few of these commands, so a granted one such as batch may still end in "not
            // found", which means it got past the check.
            EXPECT_EQ(result.find("not allowed"), std::string::npos) << page << " " << command;
        }
    }
}

TEST(RequestGate, ApplicationCommandsOfLocalPagesNeedAGrantWhenTheApplicationHasPermissions) {
    config::CapabilityTables tables = config::shipped_capability(kHost);
    // The flag alone makes the difference: with the shipped value the same command from the same
    // page is answered with "application do_something" in ShippedCapability.
    tables.has_app_command_permissions = true;
    const RequestGate gate(tables, registry());
    EXPECT_EQ(outcome(gate.decide({"do_something", "main", "main", origin("cvn://localhost/")})),
              "Command do_something not allowed by ACL");
}

TEST(RequestGate, GrantedCommandOfAMissingServiceAndUnknownPlugin) {
    config::CapabilityTables tables = config::shipped_capability(kHost);
    // Borrows the entries of the first granted command, so the new grant holds for the local page
    // used below. The command thus passes the grant check and fails only at the search for the
    // plugin, unlike plugin:nosuch|x above, which has no grant and is refused earlier.
    tables.allowed.emplace_back("plugin:ghost|run", tables.allowed.front().second);
    const RequestGate gate(tables, registry());
    const auto o = origin("cvn://localhost/");
    EXPECT_EQ(outcome(gate.decide({"plugin:ghost|run", "main", "main", o})), "plugin ghost not found");
}

TEST(AccessPolicy, DenialsComeFirstAndWebViewPatternsCount) {
    using Kind = config::ExecutionContext::Kind;
    config::CapabilityTables tables;
    // An entry holds the execution context, the window patterns, the web view patterns and a
    // fourth member left empty throughout this test. This one is matched through the window label,
    // the next through the web view label, and the third is for local pages.
    const config::AllowedCommandEntry remote{{Kind::remote, "https://a.example/*"}, {"win-*"}, {}, {}};
    const config::AllowedCommandEntry by_webview{{Kind::remote, "https://a.example/*"}, {}, {"view-?"}, {}};
    const config::AllowedCommandEntry local{{Kind::local, {}}, {"main"}, {}, {}};
    tables.allowed = {{"plugin:x|y", {remote, by_webview, local}}};
    // The denied pages also fit the wider pattern of the two remote entries, so only the
    // precedence of the denial can refuse them.
    tables.denied = {{"plugin:x|y", {{{Kind::remote, "https://a.example/private/*"}, {}, {}, {}}}}};
    const AccessPolicy policy(tables);

    const auto ok = origin("https://a.example/inbox");
    auto entries = policy.resolve({"plugin:x|y", "win-1", "view-1", ok});
    ASSERT_TRUE(entries);
    // Window win-1 fits win-* and web view view-1 fits view-?, so both remote entries are
    // returned, in table order; the local one is left out.
    ASSERT_EQ(entries->size(), 2U);
    // The results point into the tables given to the policy. Those must therefore outlive the
    // results, and their lists of allowed entries must not change while the pointers are in use.
    EXPECT_EQ((*entries)[0], &tables.allowed[0].second[0]);
    EXPECT_EQ((*entries)[1], &tables.allowed[0].second[1]);

    // The ? stands for exactly one character, so view-22 does not fit view-?, and "other" does not
    // fit win-*. With no entry left the answer is nullopt, not an empty list.
    EXPECT_EQ(policy.resolve({"plugin:x|y", "other", "view-22", ok}), std::nullopt);
    // Denied whatever the labels.
    const auto denied = origin("https://a.example/private/1");
    EXPECT_EQ(policy.resolve({"plugin:x|y", "win-1", "view-1", denied}), std::nullopt);
    // A local page never matches a remote entry.
    const auto local_page = origin("cvn://localhost/");
    entries = policy.resolve({"plugin:x|y", "main", "main", local_page});
    ASSERT_TRUE(entries);
    EXPECT_EQ(entries->size(), 1U);
    // A command without any entry also gives nullopt, although the page and the labels fit the
    // local entry of its neighbour x|y.
    EXPECT_EQ(policy.resolve({"plugin:x|z", "main", "main", local_page}), std::nullopt);

    // A denial of local pages holds for them too.
    tables.denied[0].second.push_back({{Kind::local, {}}, {}, {}, {}});
    // A new policy is built once the denial is added; the earlier one is not asked again after the
    // tables have changed.
    const AccessPolicy denying(tables);
    EXPECT_EQ(denying.resolve({"plugin:x|y", "main", "main", local_page}), std::nullopt);
    // The added denial is for local pages only, so the remote page still gets its entries.
    EXPECT_TRUE(denying.resolve({"plugin:x|y", "win-1", "view-1", ok}));
}

}  // namespace
}  // namespace cvn::bridge
