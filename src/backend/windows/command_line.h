#pragma once
// A process's command line split into its arguments by the rules the Windows shell's parser
// follows, the program path first. The program path ends at the next space or tab, or, when it
// starts with a quote, at the next quote; backslashes mean nothing in it. Every later argument
// ends at a space or tab outside quotes. There, 2n backslashes and a quote give n backslashes and
// open or close the quoted part, 2n+1 backslashes and a quote give n backslashes and a literal
// quote, and other backslashes stay as they are; inside a quoted part a third quote in a row is a
// literal one. A line that starts with a space or tab has an empty program path.

#include <string>
#include <string_view>
#include <vector>

namespace cvn::backend::windows {

std::vector<std::wstring> split_command_line(std::wstring_view line);

}  // namespace cvn::backend::windows
