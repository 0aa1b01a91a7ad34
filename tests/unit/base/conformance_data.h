#pragma once
// Loads a conformance file of the web platform tests, or reports why it cannot.

#include <gtest/gtest.h>

#include <fstream>
#include <optional>
#include <sstream>
#include <string>

#include "base/json.h"

namespace cvn::base::testing {

inline std::optional<JsonValue> load_conformance_file(const std::string& name) {
    std::ifstream in(std::string(CVN_WPT_DIR) + "/" + name, std::ios::binary);
    if (!in) return std::nullopt;
    std::stringstream text;
    text << in.rdbuf();
    auto value = parse_json(text.str());
    if (!value) {
        ADD_FAILURE() << name << ": " << value.error().message;
        return std::nullopt;
    }
    return std::move(*value);
}

inline std::string string_member(const JsonValue& object, std::string_view name) {
    const JsonValue* member = object.find(name);
    return member && member->is_string() ? member->as_string() : std::string();
}

}  // namespace cvn::base::testing

// Fails the current test when the conformance data is absent: the tree carries it.
#define CVN_LOAD_CONFORMANCE(var, name)                                                               \
    auto var##_loaded = ::cvn::base::testing::load_conformance_file(name);                            \
    if (!var##_loaded) GTEST_FAIL() << "conformance data " << (name) << " not found in " CVN_WPT_DIR; \
    const ::cvn::base::JsonValue& var = *var##_loaded
