// Splitting a command line as the Windows shell does: a table of the rules' cases, then the
// system's own parser (CommandLineToArgvW) as the reference for many generated lines.

#include "backend/windows/command_line.h"

#include <windows.h>

#include <gtest/gtest.h>
// After windows.h, which it needs.
#include <shellapi.h>

#include <random>
#include <string>
#include <vector>

namespace cvn::backend::windows {
namespace {

using Args = std::vector<std::wstring>;

Args system_split(const std::wstring& line) {
    int count = 0;
    LPWSTR* argv = CommandLineToArgvW(line.c_str(), &count);
    Args args;
    if (argv == nullptr) return args;
    for (int i = 0; i < count; ++i) args.emplace_back(argv[i]);
    LocalFree(argv);
    return args;
}

TEST(CommandLine, TheRulesCases) {
    const std::pair<std::wstring, Args> cases[] = {
        {L"prog", {L"prog"}},
        {L"prog a  b\tc  ", {L"prog", L"a", L"b", L"c"}},
        {LR"("C:\Program Files\corvinelle mail\corvinelle-mail.exe" x)",
         {LR"(C:\Program Files\corvinelle mail\corvinelle-mail.exe)", L"x"}},
        {LR"(C:\dir\prog.exe x)", {LR"(C:\dir\prog.exe)", L"x"}},
        {LR"("C:\dir\"prog x)", {LR"(C:\dir\)", L"prog", L"x"}},  // no escapes in the program path
        {L" x", {L"", L"x"}},                                     // a leading blank: empty program path
        {LR"(p "abc" d e)", {L"p", L"abc", L"d", L"e"}},
        {LR"(p a\\b d"e f"g h)", {L"p", LR"(a\\b)", L"de fg", L"h"}},
        {LR"(p a\\\"b c d)", {L"p", LR"(a\"b)", L"c", L"d"}},
        {LR"(p a\\\\"b c" d e)", {L"p", LR"(a\\b c)", L"d", L"e"}},
        {LR"(p "C:\temp\\" x)", {L"p", LR"(C:\temp\)", L"x"}},
        {LR"(p "C:\temp\" x)", {L"p", LR"(C:\temp" x)"}},  // the escaped quote leaves it open
        {LR"(p "" x)", {L"p", L"", L"x"}},
        {LR"(p "a""b")", {L"p", LR"(a"b)"}},
        {LR"(p """a b""")", {L"p", LR"("a)", LR"(b")"}},
        {LR"(p "unclosed arg)", {L"p", L"unclosed arg"}},
        {L"p \"", {L"p", L""}},
        {L"p \u00e9\U0001F4E7", {L"p", L"\u00e9\U0001F4E7"}},
    };
    for (const auto& [line, args] : cases) {
        EXPECT_EQ(split_command_line(line), args) << std::string(line.begin(), line.end());
        EXPECT_EQ(system_split(line), args) << "the system disagrees: " << std::string(line.begin(), line.end());
    }
    EXPECT_EQ(split_command_line(L""), Args{L""});
}

// Lines over a small alphabet in which quotes, backslashes and blanks meet often.
TEST(CommandLine, AgreesWithTheSystemsParser) {
    std::mt19937 random(20250104);
    const std::wstring alphabet = L"ab \t\"\\";
    int disagreements = 0;
    for (int i = 0; i < 20000 && disagreements < 10; ++i) {
        std::wstring line = L"p";  // the system gives its own path for an empty line
        const std::size_t length = random() % 12;
        for (std::size_t k = 0; k < length; ++k) line += alphabet[random() % alphabet.size()];
        if (split_command_line(line) != system_split(line)) {
            ++disagreements;
            ADD_FAILURE() << "line <" << std::string(line.begin(), line.end()) << ">";
        }
    }
}

}  // namespace
}  // namespace cvn::backend::windows
