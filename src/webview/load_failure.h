#pragma once
// What the window shows when a page of the service cannot be loaded, and when it tries again by
// itself: soon at first, then less often, and never for a certificate it does not trust, which is
// no passing fault and must not turn into acceptance by repetition.

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

#include "webview/service_certificate.h"

namespace cvn::webview {

// `crashed`: the engine's process that showed the page ended, again and again.
enum class LoadFailure { cannot_connect, host_not_found, timed_out, certificate, crashed, other };

// After the engine's page process ended unexpectedly: how long to wait before the page is reloaded,
// given how many times it ended within `kCrashWindow` (1 for the first). At once, then after 2 s and
// 10 s; past that, nothing: the page stays down and says so, instead of a loop.
inline constexpr std::chrono::seconds kCrashWindow{60};
std::optional<std::chrono::seconds> crash_reload_delay(unsigned crashes);

inline constexpr std::string_view kNoRetryText = "It is not tried again by itself.";

// Whether `url` is a page of the service at `service_host` ("host" or "host:port", port 443 when
// not given): the pages whose failures this window answers with its own page.
bool is_service_page(std::string_view url, std::string_view service_host);

// The wait before the next attempt after `failures` failed attempts in a row (1 for the first):
// 2 s, doubling up to 30 s. None after a certificate failure.
std::optional<std::chrono::seconds> retry_delay(LoadFailure failure, unsigned failures);

// Why a certificate was refused, as the page names it; `not_trusted` when no plainer word fits.
enum class CertificateProblem { not_trusted, unknown_authority, other_host, expired, not_yet_valid };

// The problem to name for what verifying a certificate found. One that no trusted authority vouches
// for comes first: nothing else it claims (its host, its dates) can be believed then.
CertificateProblem certificate_problem(const CertificateFaults& faults);

// What the page says of the automatic attempt due after `wait`; the page counts it down itself.
std::string retry_text(std::chrono::seconds wait);

// The heading and the reason in plain words; `detail` is the engine's own message, used where no
// plainer word fits, and `problem` what is wrong with a refused certificate.
std::string load_failure_heading(std::string_view host);
std::string load_failure_reason(LoadFailure failure, std::string_view host, std::string_view detail,
                                CertificateProblem problem = CertificateProblem::not_trusted);

// The whole page, readable in light and dark themes, with a Try again button that reloads the
// failed address; `retry` is the wait before the automatic attempt, if one comes.
std::string load_failure_page(LoadFailure failure, std::string_view host, std::string_view detail,
                              std::optional<std::chrono::seconds> retry,
                              CertificateProblem problem = CertificateProblem::not_trusted);

}  // namespace cvn::webview
