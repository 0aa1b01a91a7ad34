/*
 * Checks the declared toast interfaces for two properties that a compiler accepts even when wrong:
 * their identifiers and the order of their methods. One test rebuilds each delegate's signature
 * text from the interface identifiers it refers to, hashes that text into a GUID and compares both
 * with the declared constants. The other reads table slots out of pointers to virtual members and
 * compares them with fixed numbers. Neither test creates or calls a COM object, so both work from
 * constants and types alone.
 */
#include "backend/windows/toast_interfaces.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>
#include <utility>

namespace cvn::backend::windows::toast_abi {
namespace {

// SHA-1 of `data`, enough for the name-based identifiers below.
std::array<std::uint8_t, 20> sha1(const std::string& data) {
    std::uint32_t h[5] = {0x67452301, 0xEFCDAB89, 0x98BADCFE, 0x10325476, 0xC3D2E1F0};
    std::string message = data;
    // The length is taken in bits before padding, because the padding must end with the size of
    // the original data: "abc" gives 24.
    const std::uint64_t bits = static_cast<std::uint64_t>(data.size()) * 8;
    // Padding is one 0x80 byte, then zeros until 8 bytes are left in the block for the length.
    // "abc" gets 52 zeros (3 + 1 + 52 = 56); a message of 56 to 63 bytes spills into a further
    // block.
    message += static_cast<char>(0x80);
    while (message.size() % 64 != 56) message += '\0';
    for (int i = 7; i >= 0; --i) message += static_cast<char>((bits >> (i * 8)) & 0xFF);
    const auto rotl = [](std::uint32_t x, int n) { return (x << n) | (x >> (32 - n)); };
    for (std::size_t block = 0; block < message.size(); block += 64) {
        std::uint32_t w[80];
        for (int i = 0; i < 16; ++i) {
            w[i] = 0;
            for (std::size_t j = 0; j < 4; ++j) {
                // The cast keeps a signed char from being sign-extended: 0x80 would otherwise
                // become 0xFFFFFF80 and overwrite the bytes already shifted in.
                w[i] = (w[i] << 8) | static_cast<std::uint8_t>(message[block + static_cast<std::size_t>(i) * 4 + j]);
            }
        }
        for (int i = 16; i < 80; ++i) w[i] = rotl(w[i - 3] ^ w[i - 8] ^ w[i - 14] ^ w[i - 16], 1);
        std::uint32_t a = h[0], b = h[1], c = h[2], d = h[3], e = h[4];
        for (int i = 0; i < 80; ++i) {
            std::uint32_t f = 0, k = 0;
            if (i < 20)
                f = (b & c) | (~b & d), k = 0x5A827999;
            else if (i < 40)
                f = b ^ c ^ d, k = 0x6ED9EBA1;
            else if (i < 60)
                f = (b & c) | (b & d) | (c & d), k = 0x8F1BBCDC;
            else
                f = b ^ c ^ d, k = 0xCA62C1D6;
            const std::uint32_t t = rotl(a, 5) + f + e + k + w[i];
            // Shifted from the oldest value down, so that each variable is read before it is
            // overwritten; `t` had to be computed first from the old five.
            e = d, d = c, c = rotl(b, 30), b = a, a = t;
        }
        h[0] += a, h[1] += b, h[2] += c, h[3] += d, h[4] += e;
    }
    std::array<std::uint8_t, 20> digest{};
    // Words are written out high byte first: byte 5 is h[1] >> 16.
    for (std::size_t i = 0; i < 20; ++i) digest[i] = static_cast<std::uint8_t>(h[i / 4] >> (24 - 8 * (i % 4)));
    return digest;
}

// The identifier of a parameterised interface: a version 5 name-based UUID over its signature.
GUID parameterised_iid(std::string_view signature) {
    const std::uint8_t space[16] = {0x11, 0xf4, 0x7a, 0xd5, 0x7b, 0x73, 0x42, 0xc0,
                                    0xab, 0xae, 0x87, 0x8b, 0x1e, 0x16, 0xad, 0xee};
    // The length is passed because the array has no terminating zero. The namespace bytes must
    // come before the signature in the hashed input.
    std::string input(reinterpret_cast<const char*>(space), sizeof(space));
    input += signature;
    auto b = sha1(input);
    // The top four bits become the version, 5, and the top two bits of byte 8 the variant: 0xAB
    // turns into 0x5B here, and 0xC3 into 0x83 below.
    b[6] = static_cast<std::uint8_t>((b[6] & 0x0F) | 0x50);
    b[8] = static_cast<std::uint8_t>((b[8] & 0x3F) | 0x80);
    GUID guid{};
    // The first three fields are assembled by shifts, since a plain copy on a little-endian
    // machine would reverse their bytes. The last 4 of the 20 digest bytes are dropped.
    guid.Data1 = (std::uint32_t{b[0]} << 24) | (std::uint32_t{b[1]} << 16) | (std::uint32_t{b[2]} << 8) | b[3];
    guid.Data2 = static_cast<std::uint16_t>((b[4] << 8) | b[5]);
    guid.Data3 = static_cast<std::uint16_t>((b[6] << 8) | b[7]);
    for (std::size_t i = 0; i < 8; ++i) guid.Data4[i] = b[8 + i];
    return guid;
}

// The text is 38 characters plus the terminator, so 40 is enough. It also goes into the hashed
// signatures, so the braces and lower-case digits matter: another spelling gives another
// identifier.
std::string text_of(const GUID& g) {
    char buffer[40];
    std::snprintf(buffer, sizeof(buffer), "{%08lx-%04x-%04x-%02x%02x-%02x%02x%02x%02x%02x%02x}",
                  static_cast<unsigned long>(g.Data1), g.Data2, g.Data3, g.Data4[0], g.Data4[1], g.Data4[2], g.Data4[3],
                  g.Data4[4], g.Data4[5], g.Data4[6], g.Data4[7]);
    return buffer;
}

TEST(ToastInterfaces, DelegateIdentifiersAreDerivedFromTheirSignatures) {
    // A known answer first, so that a broken hash cannot agree with itself.
    EXPECT_EQ(sha1("abc")[0], 0xA9);
    EXPECT_EQ(sha1("abc")[19], 0x9D);
    const std::string toast = "rc(Windows.UI.Notifications.ToastNotification;" + text_of(kIidToastNotification) + ")";
    const std::string typed = "pinterface({9de1c534-6ae1-11e0-84e1-18a905bcc53f};";
    const struct {
        const char* signature;
        std::string rebuilt;  // from the interface identifiers this header declares
        GUID declared;
    } cases[] = {
        {kActivatedHandlerSignature, typed + toast + ";cinterface(IInspectable))", kIidActivatedHandler},
        {kDismissedHandlerSignature,
         typed + toast + ";rc(Windows.UI.Notifications.ToastDismissedEventArgs;" +
             text_of(kIidToastDismissedEventArgs) + "))",
         kIidDismissedHandler},
        {kFailedHandlerSignature,
         typed + toast + ";rc(Windows.UI.Notifications.ToastFailedEventArgs;" + text_of(kIidToastFailedEventArgs) +
             "))",
         kIidFailedHandler},
    };
    for (const auto& c : cases) {
        // Ties the signature to the declared interface identifiers; the next check then ties the
        // delegate's identifier to the signature. Comparing as text makes a failure print readable
        // GUIDs.
        EXPECT_EQ(c.rebuilt, c.signature);
        EXPECT_EQ(text_of(parameterised_iid(c.signature)), text_of(c.declared)) << c.signature;
    }
}

// The slot a virtual method takes in its table. GCC writes a pointer to a virtual member as one
// plus the slot's byte offset.
template <class M>
std::size_t slot_of(M method) {
    // The member pointer must be two words, the function part and the adjustment of `this`; a
    // compiler with another layout stops here instead of yielding wrong slots.
    static_assert(sizeof(M) == 2 * sizeof(void*));
    std::uintptr_t words[2];
    std::memcpy(words, &method, sizeof(words));
    // With 8-byte pointers, slot 6 is stored as 49, and (49 - 1) / 8 gives 6 back.
    return (words[0] - 1) / sizeof(void*);
}

TEST(ToastInterfaces, CalledMethodsSitInTheirSlots) {
    // IUnknown fills slots 0 to 2 and IInspectable 3 to 5, so a runtime interface's own methods
    // start at 6, while a delegate, built on IUnknown alone, has Invoke at 3. A method left out or
    // moved in a declaration shifts those after it.
    const std::pair<std::size_t, std::size_t> cases[] = {
        {slot_of(&IToastNotificationManagerStatics::CreateToastNotifierWithId), 7},
        {slot_of(&IToastNotifier::Show), 6},
        {slot_of(&IToastNotificationFactory::CreateToastNotification), 6},
        {slot_of(&IToastNotification::get_Content), 6},
        {slot_of(&IToastNotification::add_Dismissed), 9},
        {slot_of(&IToastNotification::remove_Dismissed), 10},
        {slot_of(&IToastNotification::add_Activated), 11},
        {slot_of(&IToastNotification::remove_Activated), 12},
        {slot_of(&IToastNotification::add_Failed), 13},
        {slot_of(&IToastNotification::remove_Failed), 14},
        {slot_of(&IToastActivatedEventArgs::get_Arguments), 6},
        {slot_of(&IToastDismissedEventArgs::get_Reason), 6},
        {slot_of(&IToastFailedEventArgs::get_ErrorCode), 6},
        {slot_of(&IXmlDocument::get_DocumentElement), 8},
        {slot_of(&IXmlDocument::CreateElement), 9},
        {slot_of(&IXmlDocument::CreateTextNode), 11},
        {slot_of(&IXmlDocument::ImportNode), 22},
        {slot_of(&IXmlElement::SetAttribute), 8},
        {slot_of(&IXmlElement::GetAttributeNodeNS), 18},
        {slot_of(&IXmlNode::AppendChild), 22},
        {slot_of(&IXmlNode::put_Prefix), 28},
        {slot_of(&IXmlNodeSerializer::GetXml), 6},
        {slot_of(&IActivatedHandler::Invoke), 3},
        {slot_of(&IDismissedHandler::Invoke), 3},
        {slot_of(&IFailedHandler::Invoke), 3},
    };
    for (std::size_t i = 0; i < std::size(cases); ++i) EXPECT_EQ(cases[i].first, cases[i].second) << "case " << i;
}

}  // namespace
}  // namespace cvn::backend::windows::toast_abi
