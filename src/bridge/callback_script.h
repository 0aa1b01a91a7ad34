#pragma once
// The scripts through which the postMessage transport answers: a call of the page's
// `runCallback` with the value written as JavaScript.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "bridge/invoke_request.h"

namespace cvn::bridge {

// JSON objects and arrays longer than this are passed through JSON.parse, which the engine reads
// much faster than an object literal of the same size.
inline constexpr std::size_t kJsonParseThreshold = 10240;

// JSON text made safe to embed in a script: U+2028 and U+2029 become escapes (older engines end
// a string literal at them). JSON only has them inside strings, so the value is unchanged.
std::string script_safe_json(std::string_view json);

// `text` as a single-quoted JavaScript string literal, quotes included.
std::string single_quoted_literal(std::string_view text);

// Raw bytes as a JSON array of numbers, "[0,255]", onto the end of `out`.
void append_byte_array(std::string& out, const Bytes& bytes);

// The JavaScript expression for a value: JSON, `JSON.parse('...')` for large objects and arrays,
// or an ArrayBuffer for raw bytes.
std::string value_expression(const InvokeBody& value);
// The same for a JSON value whose text the caller has already written (`text` is `to_json(value)`).
std::string json_expression(const base::JsonValue& value, std::string_view text);

// "window.__CVN_BRIDGE__.runCallback(<id>, <value>)"
std::string run_callback_script(std::uint32_t id, const InvokeBody& value);

}  // namespace cvn::bridge
