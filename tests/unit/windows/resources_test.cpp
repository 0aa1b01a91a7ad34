// The executable's resources as the system reads them back from a program that links them (this
// test program does): the version block, the manifest and the icon group.

#include <windows.h>

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace cvn::backend::windows {
namespace {

// The path of the running test program, whose own resources these tests read.
std::wstring own_path() {
    std::wstring path(MAX_PATH, L'\0');
    // The call fills the buffer before the resize takes effect; its result is the length without
    // the NUL.
    path.resize(GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size())));
    return path;
}

// The version block of this program's file, as the version reader returns it.
std::vector<std::byte> version_block() {
    const std::wstring path = own_path();
    DWORD ignored = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &ignored);
    std::vector<std::byte> block(size);
    // A size of 0 means there is no version resource. A failed read is turned into an empty block
    // as well, so callers have one thing to check.
    if (size == 0 || !GetFileVersionInfoW(path.c_str(), 0, size, block.data())) block.clear();
    return block;
}

std::string version_string(std::vector<std::byte>& block, const std::wstring& name) {
    void* value = nullptr;
    UINT length = 0;
    // The eight digits are language 0000 followed by code page 04b0, the pair the translation
    // entry must name at the end of the version test. Strings filed under another pair come back
    // as "(missing)".
    const std::wstring query = L"\\StringFileInfo\\000004b0\\" + name;
    // The zero length is refused here because length - 1 below would wrap around to a huge count.
    if (!VerQueryValueW(block.data(), query.c_str(), &value, &length) || length == 0) return "(missing)";
    // The value points into the block, so the text is copied out.
    const std::wstring text(static_cast<const wchar_t*>(value), length - 1);  // without its NUL
    // Narrows character by character, which is enough for the ASCII texts expected here.
    return std::string(text.begin(), text.end());
}

TEST(Resources, VersionBlock) {
    std::vector<std::byte> block = version_block();
    ASSERT_FALSE(block.empty()) << "no version resource, error " << GetLastError();

    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\", &value, &length));
    // For the root block the length counts bytes, so this has to hold before the structure is
    // copied.
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    VS_FIXEDFILEINFO fixed;
    // Copied rather than cast, so nothing depends on how the value is aligned inside the block.
    std::memcpy(&fixed, value, sizeof fixed);
    EXPECT_EQ(fixed.dwSignature, 0xFEEF04BDu);
    EXPECT_EQ(fixed.dwFileVersionMS, 0x00010000u);  // 1.0
    EXPECT_EQ(fixed.dwFileVersionLS, 0x00000000u);  // .0.0
    EXPECT_EQ(fixed.dwProductVersionMS, 0x00010000u);
    EXPECT_EQ(fixed.dwProductVersionLS, 0x00000000u);
    EXPECT_EQ(fixed.dwFileFlagsMask, 0x3Fu);
    EXPECT_EQ(fixed.dwFileFlags, 0u);
    EXPECT_EQ(fixed.dwFileOS, 0x40004u);
    EXPECT_EQ(fixed.dwFileType, 1u);
    EXPECT_EQ(fixed.dwFileSubtype, 0u);

    const std::pair<std::wstring, std::string> strings[] = {
        {L"CompanyName", "corvinelle"}, {L"FileDescription", "corvinelle mail"},
        {L"FileVersion", "1.0.0"},      {L"ProductName", "corvinelle mail"},
        {L"ProductVersion", "1.0.0"},
    };
    for (const auto& [name, text] : strings) {
        EXPECT_EQ(version_string(block, name), text) << std::string(name.begin(), name.end());
    }

    ASSERT_TRUE(VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length));
    // Four bytes are one pair of 16-bit numbers, so exactly one language is declared.
    ASSERT_EQ(length, 4u);
    std::uint16_t translation[2];
    std::memcpy(translation, value, sizeof translation);
    EXPECT_EQ(translation[0], 0x0000);  // language neutral
    EXPECT_EQ(translation[1], 0x04b0);  // UTF-16
}

// A resource of this program, or an empty text. Types by number: 3 icon, 14 icon group, 24 manifest.
std::string resource(LPCWSTR type, LPCWSTR name, WORD language) {
    // A null module means the program of this process.
    HRSRC found = FindResourceExW(nullptr, type, name, language);
    if (found == nullptr) return {};
    HGLOBAL loaded = LoadResource(nullptr, found);
    const void* data = loaded == nullptr ? nullptr : LockResource(loaded);
    // The size is passed along because a resource is not NUL-terminated and image data contains
    // NULs. The copy belongs to the caller, and the resource memory needs no release.
    return data == nullptr ? std::string()
                           : std::string(static_cast<const char*>(data), SizeofResource(nullptr, found));
}

constexpr WORD kEnglishUs = MAKELANGID(LANG_ENGLISH, SUBLANG_ENGLISH_US);  // 1033

TEST(Resources, ManifestIsTheCommonControlsDependencyAlone) {
    const std::string manifest = resource(MAKEINTRESOURCEW(24), MAKEINTRESOURCEW(1), kEnglishUs);
    ASSERT_FALSE(manifest.empty()) << "no manifest of type 24, identifier 1";
    // Read from the source tree at run time, in binary mode, so that line endings count in the
    // comparison with the linked manifest.
    std::ifstream file(CVN_SOURCE_DIR "/resources/windows/corvinelle-mail.exe.manifest", std::ios::binary);
    std::stringstream source;
    source << file.rdbuf();
    EXPECT_EQ(manifest, source.str());
    EXPECT_NE(manifest.find(R"(<assemblyIdentity type="win32" name="Microsoft.Windows.Common-Controls" )"
                            R"(version="6.0.0.0")"),
              std::string::npos);
    EXPECT_NE(manifest.find(R"(processorArchitecture="*" publicKeyToken="6595b64144ccf1df" language="*"/>)"),
              std::string::npos);
    // Nothing but that one dependency.
    EXPECT_EQ(manifest.find("<dependency>"), manifest.rfind("<dependency>"));
    EXPECT_EQ(manifest.find("<trustInfo"), std::string::npos);
    EXPECT_EQ(manifest.find("<application"), std::string::npos);
}

TEST(Resources, IconGroupHoldsSixPngImagesOf32Bits) {
    const std::string group = resource(MAKEINTRESOURCEW(14), MAKEINTRESOURCEW(32512), kEnglishUs);
    ASSERT_GE(group.size(), 6u) << "no icon group 32512 in language 1033";
    // Reads two bytes, low byte first: 0x20 0x00 gives 32. The casts to unsigned char keep a byte
    // of 0x80 or more from turning negative and spoiling the upper bits.
    const auto u16 = [&](std::size_t at) {
        return static_cast<unsigned>(static_cast<unsigned char>(group[at]) |
                                     (static_cast<unsigned char>(group[at + 1]) << 8));
    };
    EXPECT_EQ(u16(2), 1u);  // icons
    ASSERT_EQ(u16(4), 6u);
    // 6 + 84 = 90 bytes. The assertion also keeps the reads in the loop inside the text.
    ASSERT_EQ(group.size(), 6u + 6 * 14);  // the header, then 14 bytes an image
    const unsigned sizes[] = {16, 24, 32, 48, 64, 256};
    for (std::size_t i = 0; i < 6; ++i) {
        // The third image, for example, has its entry at 6 + 2 * 14 = 34.
        const std::size_t entry = 6 + i * 14;
        const unsigned width = static_cast<unsigned char>(group[entry]);
        EXPECT_EQ(width == 0 ? 256u : width, sizes[i]);  // 0 stands for 256
        EXPECT_EQ(u16(entry + 6), 32u) << "bits per pixel of image " << i;
        // The last two bytes of an entry name the icon resource that holds the image, so each one
        // is fetched by the number in the group and not by a fixed one.
        const std::string image = resource(MAKEINTRESOURCEW(3), MAKEINTRESOURCEW(u16(entry + 12)), kEnglishUs);
        // A resource that was not found is an empty text, which fails this comparison without
        // reading past its end.
        EXPECT_EQ(image.substr(0, 8), "\x89PNG\r\n\x1a\n") << "image " << i << " is no PNG";
    }
}

}  // namespace
}  // namespace cvn::backend::windows
