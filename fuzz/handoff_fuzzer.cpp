// Decodes arbitrary bytes as a hand-off message from a later instance, which any local program of
// the same user can send. Besides the sanitizers it checks that a decoded message encodes and
// decodes to itself, so what the first instance acts on is what was sent.
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "shell/handoff_message.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return 0;
    // The first byte picks the kind: both known ones and an unknown one.
    const std::uint64_t kinds[] = {cvn::shell::kHandoffDataNulSeparated, cvn::shell::kHandoffDataBarSeparated, 0x42};
    const std::uint64_t kind = kinds[data[0] % 3];
    const auto* bytes = reinterpret_cast<const char*>(data + 1);
    const auto handoff = cvn::shell::decode_handoff_payload(kind, bytes, size - 1);
    if (kind == 0x42) {
        if (handoff) std::abort();
        return 0;
    }
    if (!handoff) std::abort();  // every payload of a known kind decodes
    const std::string payload = cvn::shell::encode_handoff_payload(handoff->cwd, handoff->args);
    const auto again =
        cvn::shell::decode_handoff_payload(cvn::shell::kHandoffDataNulSeparated, payload.data(), payload.size());
    if (!again || *again != *handoff) std::abort();
    return 0;
}
