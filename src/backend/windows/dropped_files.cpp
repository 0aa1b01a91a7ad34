#include "backend/windows/dropped_files.h"

#include <windows.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>

#include "backend/windows/wide_text.h"

namespace cvn::backend::windows {
namespace {

class Handle {
public:
    explicit Handle(HANDLE handle) : handle_(handle) {}
    ~Handle() {
        if (valid()) CloseHandle(handle_);
    }
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    bool valid() const { return handle_ != INVALID_HANDLE_VALUE; }
    HANDLE get() const { return handle_; }

private:
    HANDLE handle_;
};

// Opened without following a link, and shared in every way so that a program writing or moving
// the file is not held up by our read.
HANDLE open_file(const std::wstring& path, DWORD access, DWORD flags) {
    return CreateFileW(path.c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                       OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT | flags, nullptr);
}

std::string system_error(DWORD code) {
    wchar_t* text = nullptr;
    const DWORD length =
        FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
                       nullptr, code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    std::string message = length > 0 ? from_wide(std::wstring_view(text, length)) : "error " + std::to_string(code);
    LocalFree(text);
    while (!message.empty() && (message.back() == '\n' || message.back() == '\r' || message.back() == ' ')) {
        message.pop_back();
    }
    return message;
}

// A path to a file on a drive or a share; not one into the device namespace, where a name opens
// a device or a pipe (the full path of a reserved name such as NUL is there too), nor a share's
// pipes or mail slots.
bool names_a_disk_file(const std::wstring& path) {
    const DWORD needed = GetFullPathNameW(path.c_str(), 0, nullptr, nullptr);
    if (needed == 0) return false;
    std::wstring full(needed, L'\0');
    const DWORD length = GetFullPathNameW(path.c_str(), needed, full.data(), nullptr);
    if (length == 0 || length >= needed) return false;
    full.resize(length);
    const auto lower = [](std::wstring text) {
        std::transform(text.begin(), text.end(), text.begin(),
                       [](wchar_t c) { return c >= L'A' && c <= L'Z' ? static_cast<wchar_t>(c - L'A' + L'a') : c; });
        return text;
    };
    std::wstring rest;
    if (lower(full.substr(0, 8)) == L"\\\\?\\unc\\") {
        rest = full.substr(8);
    } else if (full.starts_with(L"\\\\?\\") || full.starts_with(L"\\\\.\\")) {
        rest = full.substr(4);
        return rest.size() >= 3 && rest[1] == L':' && rest[2] == L'\\';
    } else if (full.starts_with(L"\\\\")) {
        rest = full.substr(2);
    } else {
        return full.size() >= 3 && full[1] == L':' && full[2] == L'\\';
    }
    // \\server\share\...: the share may not be the server's pipes or mail slots.
    const std::size_t server_end = rest.find(L'\\');
    if (server_end == std::wstring::npos) return false;
    const std::wstring share = lower(rest.substr(server_end + 1, rest.find(L'\\', server_end + 1) - server_end - 1));
    return !share.empty() && share != L"pipe" && share != L"mailslot";
}

constexpr DWORD kNotPlain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT | FILE_ATTRIBUTE_DEVICE;

// The file at `path` when it is a plain file of at most `room` bytes that can be read; else
// nothing, and `why` says why.
std::optional<platform::DroppedFile> read_one(const std::string& path, std::size_t room, std::string& why) {
    const std::wstring wide = to_wide(path);
    if (!names_a_disk_file(wide)) {
        why = "not a file on a disk";
        return std::nullopt;
    }
    // Looked at first with no right to read, which acts on no file: a folder opens only this way.
    BY_HANDLE_FILE_INFORMATION seen{};
    {
        const Handle look(open_file(wide, FILE_READ_ATTRIBUTES, FILE_FLAG_BACKUP_SEMANTICS));
        if (!look.valid()) {
            why = system_error(GetLastError());
            return std::nullopt;
        }
        if (GetFileType(look.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(look.get(), &seen) ||
            (seen.dwFileAttributes & kNotPlain) != 0) {
            why = "not a regular file";
            return std::nullopt;
        }
    }
    const Handle file(open_file(wide, GENERIC_READ, FILE_FLAG_SEQUENTIAL_SCAN));
    if (!file.valid()) {
        why = system_error(GetLastError());
        return std::nullopt;
    }
    // Something else may have been put in its place since.
    BY_HANDLE_FILE_INFORMATION opened{};
    if (GetFileType(file.get()) != FILE_TYPE_DISK || !GetFileInformationByHandle(file.get(), &opened) ||
        (opened.dwFileAttributes & kNotPlain) != 0 || opened.dwVolumeSerialNumber != seen.dwVolumeSerialNumber ||
        opened.nFileIndexHigh != seen.nFileIndexHigh || opened.nFileIndexLow != seen.nFileIndexLow) {
        why = "not a regular file";
        return std::nullopt;
    }
    const std::uint64_t size = (std::uint64_t{opened.nFileSizeHigh} << 32) | opened.nFileSizeLow;
    if (size > room) {
        why = "past what one drop hands over";
        return std::nullopt;
    }
    platform::DroppedFile dropped;
    dropped.bytes.resize(static_cast<std::size_t>(size));
    std::size_t have = 0;
    // One byte more than it said it holds tells a file that grew.
    for (;;) {
        if (have == dropped.bytes.size()) dropped.bytes.resize(std::min(room + 1, have + 65536));
        const DWORD wanted = static_cast<DWORD>(std::min<std::size_t>(dropped.bytes.size() - have, 1U << 24));
        DWORD got = 0;
        if (!ReadFile(file.get(), dropped.bytes.data() + have, wanted, &got, nullptr)) {
            why = system_error(GetLastError());
            return std::nullopt;
        }
        if (got == 0) break;
        have += got;
        if (have > room) {
            why = "past what one drop hands over";
            return std::nullopt;
        }
    }
    dropped.bytes.resize(have);
    const std::size_t slash = path.find_last_of("\\/");
    dropped.name = slash == std::string::npos ? path : path.substr(slash + 1);
    dropped.type = registered_media_type(dropped.name);
    // A file time counts 100 ns steps from 1601.
    constexpr std::int64_t kUnixEpoch = 116444736000000000;
    const std::int64_t written = static_cast<std::int64_t>(
        (std::uint64_t{opened.ftLastWriteTime.dwHighDateTime} << 32) | opened.ftLastWriteTime.dwLowDateTime);
    dropped.last_modified = (written - kUnixEpoch) / 10000;
    return dropped;
}

}  // namespace

std::string registered_media_type(std::string_view name) {
    const std::size_t dot = name.rfind('.');
    if (dot == std::string_view::npos || dot + 1 == name.size()) return {};
    const std::wstring key = to_wide(name.substr(dot));
    // A media type is short; a longer value is no media type.
    wchar_t value[256];
    DWORD size = sizeof value;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), L"Content Type", RRF_RT_REG_SZ, nullptr, value, &size) !=
        ERROR_SUCCESS) {
        return {};
    }
    return from_wide(std::wstring_view(value));
}

std::vector<platform::DroppedFile> read_dropped_files(const std::vector<std::string>& paths, DropLimits limits) {
    return platform::read_dropped_files(paths, limits, read_one);
}

}  // namespace cvn::backend::windows
