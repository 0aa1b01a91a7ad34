#pragma once
// A bare JavaScript context of the engine's own, for tests of the scripts pages run: no document,
// no network, only what a test defines in it.

#include <jsc/jsc.h>

#include <string>

namespace cvn::testing {

class Engine {
public:
    Engine() : context_(jsc_context_new()) {}
    ~Engine() { g_object_unref(context_); }
    Engine(const Engine&) = delete;
    Engine& operator=(const Engine&) = delete;

    // Sets a global to a string made from UTF-8 bytes, which may hold NUL.
    void set(const char* name, const std::string& text) {
        GBytes* bytes = g_bytes_new(text.data(), text.size());
        JSCValue* value = jsc_value_new_string_from_bytes(context_, bytes);
        jsc_context_set_value(context_, name, value);
        g_object_unref(value);
        g_bytes_unref(bytes);
    }

    // The script's result as text, or the exception it threw.
    std::string evaluate(const std::string& script) {
        JSCValue* result = jsc_context_evaluate(context_, script.data(), static_cast<gssize>(script.size()));
        std::string text;
        if (JSCException* exception = jsc_context_get_exception(context_)) {
            text = std::string("threw ") + jsc_exception_get_message(exception);
            jsc_context_clear_exception(context_);
        } else {
            char* s = jsc_value_to_string(result);
            text = s;
            g_free(s);
        }
        g_object_unref(result);
        return text;
    }

private:
    JSCContext* context_;
};

}  // namespace cvn::testing
