#include "backend/windows/command_line.h"

#include <cstddef>

namespace cvn::backend::windows {
namespace {

bool is_blank(wchar_t c) { return c == L' ' || c == L'\t'; }

}  // namespace

std::vector<std::wstring> split_command_line(std::wstring_view line) {
    std::vector<std::wstring> args;
    std::size_t i = 0;

    std::wstring program;
    if (i < line.size() && line[i] == L'"') {
        ++i;
        while (i < line.size() && line[i] != L'"') program += line[i++];
        if (i < line.size()) ++i;  // the closing quote
    } else {
        while (i < line.size() && !is_blank(line[i])) program += line[i++];
    }
    args.push_back(std::move(program));
    while (i < line.size() && is_blank(line[i])) ++i;
    if (i == line.size()) return args;

    std::wstring current;
    bool in_argument = true;  // one starts at every character that is no blank outside quotes
    // Quotes seen in the current run: odd while inside a quoted part. A third one in a row within
    // a quoted part is written as a literal quote and starts the count again.
    int quotes = 0;
    std::size_t backslashes = 0;
    while (i < line.size()) {
        const wchar_t c = line[i];
        if (is_blank(c) && quotes == 0) {
            args.push_back(std::move(current));
            current.clear();
            backslashes = 0;
            while (i < line.size() && is_blank(line[i])) ++i;
            in_argument = i < line.size();
            continue;
        }
        if (c == L'\\') {
            current += c;
            ++backslashes;
            ++i;
            continue;
        }
        if (c != L'"') {
            current += c;
            backslashes = 0;
            ++i;
            continue;
        }
        // A quote: half of the backslashes before it stay; an odd one left over escapes it.
        current.resize(current.size() - backslashes / 2);
        if (backslashes % 2 == 1) {
            current.back() = L'"';
        } else {
            ++quotes;
        }
        backslashes = 0;
        ++i;
        while (i < line.size() && line[i] == L'"') {
            if (++quotes == 3) {
                current += L'"';
                quotes = 0;
            }
            ++i;
        }
        if (quotes == 2) quotes = 0;
    }
    if (in_argument) args.push_back(std::move(current));
    return args;
}

}  // namespace cvn::backend::windows
