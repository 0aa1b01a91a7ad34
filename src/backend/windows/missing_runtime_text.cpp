#include "backend/windows/missing_runtime_text.h"

namespace cvn::backend::windows {
namespace {

std::string content(std::string_view link) {
    return std::string(kMissingRuntimeLine) + "\n\n" + std::string(kMissingRuntimeDownload) + " " + std::string(link) +
           "\n\n" + std::string(kMissingRuntimeOtherAccount);
}

}  // namespace

std::string missing_runtime_content() {
    const std::string link(kMissingRuntimeLink);
    return content("<A HREF=\"" + link + "\">" + link + "</A>");
}

std::string missing_runtime_plain_text() { return content(kMissingRuntimeLink); }

}  // namespace cvn::backend::windows
