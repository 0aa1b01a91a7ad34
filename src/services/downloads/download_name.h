#pragma once
// The name a download is saved under: the service's suggestion made safe to use as one file name in
// the download folder, numbered when that name is taken, and the hidden name it is written under
// until it is complete. Pure: the backend says which names are taken.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/download_handler.h"

namespace cvn::services {

// Within the usual 255-byte limit of a file name, with room left for a number and the temporary
// form (and the engine's own suffix on that while it writes).
inline constexpr std::size_t kMaxDownloadNameBytes = 200;
// An extension longer than this is cut with the rest of the name rather than kept whole.
inline constexpr std::size_t kMaxKeptExtensionBytes = 32;
// What a download is called when nothing usable is left of its suggested name.
inline constexpr std::string_view kFallbackDownloadName = "download";
// How far the numbering goes before a download gives up on its name.
inline constexpr unsigned kMaxDownloadNumber = 9999;
inline constexpr std::string_view kNoFreeNamePrefix = "no free file name for ";

// `suggested` as one plain file name: only what follows its last '/' or '\', ill-formed UTF-8
// repaired, control characters (C0, DEL, C1) removed, no leading dots or spaces (so never hidden,
// never "." or ".."), no trailing spaces, at most kMaxDownloadNameBytes bytes cut at a character
// boundary with a short extension kept, and kFallbackDownloadName when nothing is left.
std::string safe_download_name(std::string_view suggested);

// `name` with " (n)" before its extension ("report (2).pdf"); n == 0 gives `name` itself. The
// extension is what follows the last dot that neither starts nor ends the name.
std::string numbered_download_name(std::string_view name, unsigned n);

// The hidden name a download of `name` is written under while it runs, unique by `token`.
std::string temporary_download_name(std::string_view name, std::uint64_t token);

// Gives the file the first of `name`, `name (1)`, `name (2)` … that `claim` can claim, and returns it.
// Fails with `claim`'s error, or with kNoFreeNamePrefix and the name after kMaxDownloadNumber.
Result<std::string> claim_download_name(std::string_view name, const platform::ClaimName& claim);

}  // namespace cvn::services
