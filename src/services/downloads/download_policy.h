#pragma once
// Which downloads are saved. The service's own documents (its top document and frames of its
// origin) download as they like, by script too, since its mail pages start attachment downloads
// that way. A document of any other origin may start one only through a person's click or key
// press in it; and only so many run at once, whoever starts them. Pure.

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/download_handler.h"

namespace cvn::services {

inline constexpr std::size_t kMostDownloadsRunning = 16;

inline constexpr std::string_view kNotStartedByPersonText =
    "started by a page of another origin than the service without a click or key press in it";
inline constexpr std::string_view kTooManyRunningText = "16 downloads are running already";

enum class DownloadVerdict { allowed, not_started_by_person, too_many_running };

// The origin of the document that started `request`, as far as the engine's own facts tell: its
// referrer's origin; else, for a blob: URL, the origin that made it; else, when the fetch was
// same-origin, the URL's. Empty when none tells, or when the fetch site says the starter was not
// of the origin these point to.
std::string download_starter(const platform::DownloadRequest& request);

// `running` downloads are being written.
DownloadVerdict decide_download(const platform::DownloadRequest& request, std::string_view service_origin,
                                std::size_t running);

// The text a refusal is logged with; empty for `allowed`.
std::string_view download_refusal_text(DownloadVerdict verdict);

}  // namespace cvn::services
