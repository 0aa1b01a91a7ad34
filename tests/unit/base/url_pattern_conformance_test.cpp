// URL Pattern against urlpatterntestdata.json of the web platform tests, checked the way the
// web platform tests' harness checks it (including its defaults for absent expectations).

#include <gtest/gtest.h>

#include <iostream>
#include <map>
#include <string>

#include "base/url.h"
#include "base/url_pattern.h"
#include "conformance_data.h"

namespace cvn::base {
namespace {

using testing::string_member;

// The index into this array is the common key of the helpers below: to_init, pattern_component,
// result_component and url_component follow the same order. A reordering here must be repeated in
// all four, or values would be compared under the wrong name.
constexpr const char* kComponents[] = {"protocol", "username", "password", "hostname",
                                       "port",     "pathname", "search",   "hash"};

// Cases that cannot pass, keyed by the JSON text of the case's pattern and inputs.
const std::map<std::string, std::string, std::less<>> kSkips = {
    {"[\"http://\U0001F6B2.com/\"] [\"http://\U0001F6B2.com/\"]",
     "U+1F6B2 is valid in UTS #46 but disallowed by IDNA2008 (libidn2)"},
    {R"x([{"pathname":"*{}**?"}] [{"pathname":"foobar"}])x",
     "ECMAScript leaves an optional group undefined when its one iteration would match empty; PCRE2 "
     "captures the empty string"},
    {R"x([{"pathname":"/([[a-z]--a])"}] [{"pathname":"/z"}])x",
     "class set subtraction of the ECMAScript v flag is not in PCRE2 10.42"},
    {R"x([{"pathname":"/([\\d&&[0-1]])"}] [{"pathname":"/0"}])x",
     "class set intersection of the ECMAScript v flag is not in PCRE2 10.42"},
};

// Turns a dictionary of the test data into input for the constructor or for exec. A member that is
// absent leaves its field unset, which differs from one present as an empty string.
UrlPatternInit to_init(const JsonValue& object) {
    UrlPatternInit init;
    std::optional<std::string>* fields[] = {&init.protocol, &init.username, &init.password, &init.hostname,
                                            &init.port,     &init.pathname, &init.search,   &init.hash};
    for (std::size_t i = 0; i < 8; ++i) {
        if (const JsonValue* v = object.find(kComponents[i])) *fields[i] = v->as_string();
    }
    if (const JsonValue* v = object.find("baseURL")) init.base_url = v->as_string();
    return init;
}

const std::string& pattern_component(const UrlPattern& p, std::size_t i) {
    switch (i) {
        case 0:
            return p.protocol();
        case 1:
            return p.username();
        case 2:
            return p.password();
        case 3:
            return p.hostname();
        case 4:
            return p.port();
        case 5:
            return p.pathname();
        case 6:
            return p.search();
        default:
            return p.hash();
    }
}

// The local array holds only pointers, so the returned reference points into r and is valid as
// long as r is.
const UrlPatternComponentResult& result_component(const UrlPatternResult& r, std::size_t i) {
    const UrlPatternComponentResult* all[] = {&r.protocol, &r.username, &r.password, &r.hostname,
                                              &r.port,     &r.pathname, &r.search,   &r.hash};
    return *all[i];
}

std::string url_component(const Url& url, std::size_t i) {
    switch (i) {
        case 0:
            return url.scheme();
        case 3:
            return url.hostname();
        case 4:
            return url.port();
        case 5:
            return url.pathname();
        case 6:
            return url.query().value_or("");
        case 7:
            return url.fragment().value_or("");
        default:
            return "";
    }
}

bool contains(const JsonValue* list, std::string_view name) {
    if (!list) return false;
    for (const JsonValue& v : list->as_array()) {
        if (v.as_string() == name) return true;
    }
    return false;
}

// Runs one case; returns true when every check held.
bool run_case(const JsonValue& entry) {
    const JsonArray& args = entry.find("pattern")->as_array();
    const JsonValue* expected_obj = entry.find("expected_obj");
    const bool expect_error = expected_obj && expected_obj->is_string() && expected_obj->as_string() == "error";
    const JsonValue* empty_components = entry.find("exactly_empty_components");

    UrlPatternOptions options;
    std::optional<std::string> base_arg;
    bool bad_arguments = false;
    for (std::size_t i = 1; i < args.size(); ++i) {
        if (i == 2 && args[1].is_object()) {
            bad_arguments = true;  // options come last: (input, baseURL, options)
        } else if (args[i].is_string()) {
            base_arg = args[i].as_string();
        } else if (args[i].is_object() && args[i].find("ignoreCase")) {
            options.ignore_case = args[i].find("ignoreCase")->as_bool();
        }
    }
    // Starts as a failure, since the branch for a dictionary with a base URL constructs nothing
    // and leaves it so.
    Result<UrlPattern> pattern = fail("no pattern");
    if (args.empty()) {
        pattern = UrlPattern::create(UrlPatternInit{}, options);
    } else if (args[0].is_string()) {
        pattern = UrlPattern::create(args[0].as_string(), base_arg, options);
    } else if (base_arg) {
        bad_arguments = true;  // a dictionary and a base URL together are a TypeError
    } else {
        pattern = UrlPattern::create(to_init(args[0]), options);
    }
    if (expect_error) {
        // Options in the wrong place are only noted in bad_arguments, and the pattern may have
        // been built all the same, so either sign of an error is enough.
        EXPECT_TRUE(bad_arguments || !pattern) << "constructed, expected an error";
        return bad_arguments || !pattern;
    }
    if (!pattern) {
        ADD_FAILURE() << "constructor failed: " << pattern.error().message;
        return false;
    }
    bool ok = true;

    // Expected pattern strings, defaulted as the harness does.
    std::optional<Url> base_url;
    // The dictionary's own baseURL or the separate argument supplies the inherited parts below.
    // The text must parse, as the result is dereferenced at once.
    if (!args.empty() && args[0].is_object() && args[0].find("baseURL")) {
        base_url = *Url::parse(args[0].find("baseURL")->as_string());
    } else if (base_arg) {
        base_url = *Url::parse(*base_arg);
    }
    static const std::map<std::string, std::vector<std::string>> kEarlier = {
        {"protocol", {}},
        {"hostname", {"protocol"}},
        {"port", {"protocol", "hostname"}},
        {"username", {}},
        {"password", {}},
        {"pathname", {"protocol", "hostname", "port"}},
        {"search", {"protocol", "hostname", "port", "pathname"}},
        {"hash", {"protocol", "hostname", "port", "pathname", "search"}},
    };
    for (std::size_t i = 0; i < 8; ++i) {
        const std::string name = kComponents[i];
        std::string expected;
        // The first source that applies wins: the stated value, the list of empty components, the
        // dictionary's own text, then the defaults. An empty string in the dictionary does not
        // count as text and falls through.
        const JsonValue* explicit_value = expected_obj ? expected_obj->find(name) : nullptr;
        if (explicit_value) {
            expected = explicit_value->as_string();
        } else if (contains(empty_components, name)) {
            expected = "";
        } else if (!args.empty() && args[0].is_object() && args[0].find(name) &&
                   !args[0].find(name)->as_string().empty()) {
            expected = args[0].find(name)->as_string();
        } else if (!args.empty() && args[0].is_object() &&
                   std::any_of(kEarlier.at(name).begin(), kEarlier.at(name).end(),
                               [&](const std::string& c) { return args[0].find(c) != nullptr; })) {
            expected = "*";
        } else if (base_url && name != "username" && name != "password") {
            expected = url_component(*base_url, i);
        } else {
            expected = "*";
        }
        EXPECT_EQ(pattern_component(*pattern, i), expected) << "pattern property " << name;
        // The EXPECT macros record a failure and carry on, so ok keeps the outcome for the return
        // value.
        ok = ok && pattern_component(*pattern, i) == expected;
    }

    static const JsonArray kNoInputs;
    const JsonArray& inputs = entry.find("inputs") ? entry.find("inputs")->as_array() : kNoInputs;
    const JsonValue* expected_match = entry.find("expected_match");
    std::optional<UrlPatternResult> result;
    bool error = false;
    // An absent list is treated like an empty one: exec is called with an empty dictionary.
    if (inputs.empty()) {
        result = pattern->exec(UrlPatternInit{});
    } else if (inputs[0].is_string()) {
        std::optional<std::string> base;
        if (inputs.size() > 1) base = inputs[1].as_string();
        result = pattern->exec(inputs[0].as_string(), base);
        EXPECT_EQ(pattern->test(inputs[0].as_string(), base), result.has_value());
    } else if (inputs.size() > 1) {
        error = true;  // a dictionary with a base URL is a TypeError
    } else {
        result = pattern->exec(to_init(inputs[0]));
        EXPECT_EQ(pattern->test(to_init(inputs[0])), result.has_value());
    }
    // A string stands for an expected exception. It is handled before the match itself, since
    // result is empty in that case too and would pass for an ordinary failure to match.
    if (expected_match && expected_match->is_string()) {
        EXPECT_TRUE(error) << "expected a TypeError from exec";
        return ok && error;
    }
    EXPECT_FALSE(error);
    // Absent and null both mean that the input must not match.
    if (!expected_match || expected_match->is_null()) {
        EXPECT_FALSE(result) << "matched, expected no match";
        return ok && !result;
    }
    if (!result) {
        ADD_FAILURE() << "no match, expected a match";
        return false;
    }
    for (std::size_t i = 0; i < 8; ++i) {
        const std::string name = kComponents[i];
        const UrlPatternComponentResult& actual = result_component(*result, i);
        std::string expected_input;
        std::vector<std::pair<std::string, std::optional<std::string>>> expected_groups;
        if (const JsonValue* c = expected_match->find(name)) {
            expected_input = string_member(*c, "input");
            for (const auto& [key, value] : c->find("groups")->as_object()) {
                // A null group took no part in the match and becomes nullopt, which the map
                // comparison keeps apart from an empty string.
                expected_groups.emplace_back(key, value.is_null() ? std::nullopt : std::optional(value.as_string()));
            }
        } else if (!contains(empty_components, name)) {
            // A component that the data does not mention is taken to be a "*" that matched empty
            // input, which gives group "0" with the value "". One listed as exactly empty has no
            // wildcard and so no groups.
            expected_groups.emplace_back("0", "");
        }
        // Group order of a JavaScript object puts integer-like keys first; compare as maps.
        const std::map<std::string, std::optional<std::string>> want(expected_groups.begin(), expected_groups.end());
        const std::map<std::string, std::optional<std::string>> got(actual.groups.begin(), actual.groups.end());
        EXPECT_EQ(actual.input, expected_input) << "exec input of " << name;
        EXPECT_TRUE(want == got) << "exec groups of " << name;
        ok = ok && actual.input == expected_input && want == got;
    }
    if (const JsonValue* expected_inputs = expected_match->find("inputs")) {
        // Only the number of inputs is compared, not their contents.
        EXPECT_EQ(expected_inputs->as_array().size(), result->inputs.size());
        ok = ok && expected_inputs->as_array().size() == result->inputs.size();
    }
    return ok;
}

TEST(UrlPatternConformance, UrlPatternTestData) {
    CVN_LOAD_CONFORMANCE(data, "urlpatterntestdata.json");
    int passed = 0;
    int skipped = 0;
    for (const JsonValue& entry : data.as_array()) {
        const JsonValue* inputs = entry.find("inputs");
        // The key is made by to_json, so the entries of kSkips must spell a case just as to_json
        // writes it, including JSON escapes such as the doubled backslash in "[\\d&&[0-1]]". A
        // case without inputs gets "-" in their place.
        const std::string key = to_json(*entry.find("pattern")) + " " + (inputs ? to_json(*inputs) : "-");
        if (kSkips.contains(key)) {
            ++skipped;
            continue;
        }
        // Attaches the case to the failures reported inside run_case, whose own messages do not
        // name it.
        SCOPED_TRACE(key);
        if (run_case(entry)) ++passed;
    }
    std::cout << "urlpatterntestdata.json: " << passed << " passed, " << skipped << " skipped\n";
}

}  // namespace
}  // namespace cvn::base
