/*
 * Carries file names between the project's UTF-8 strings and the UTF-16 that Windows calls take,
 * and opens files by their absolute names. Opening goes through LongWindowsPath, which relies on
 * WindowsName, which relies on Convert. An empty string is the failure signal along that chain, so
 * each caller tests for it.
 */
#include "fileio/windows_path.h"

#ifdef _WIN32

#include "fileio/windows_api.h"

namespace {

// Converts in two calls: the first, without a buffer, only measures, and the second fills. An
// empty result means either empty text or a failed conversion.
std::wstring Convert(UINT codePage, DWORD flags, const std::string& text) {
    if (text.empty()) {
        return {};
    }
    const int length = ::MultiByteToWideChar(codePage, flags, text.data(),
                                             static_cast<int>(text.size()), nullptr, 0);
    if (length <= 0) {
        return {};
    }
    std::wstring wide(static_cast<size_t>(length), L'\0');
    ::MultiByteToWideChar(codePage, flags, text.data(), static_cast<int>(text.size()), wide.data(),
                          length);
    return wide;
}

} // namespace

std::wstring WindowsName(const std::string& name) {
    std::wstring wide = Convert(CP_UTF8, MB_ERR_INVALID_CHARS, name);
    // MB_ERR_INVALID_CHARS makes bad UTF-8 fail, so an empty result for a non-empty name selects
    // the ANSI code page.
    return wide.empty() && !name.empty() ? Convert(CP_ACP, 0, name) : wide;
}

std::string Utf8Name(const std::wstring& name) {
    if (name.empty()) {
        return {};
    }
    const int length = ::WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()),
                                             nullptr, 0, nullptr, nullptr);
    std::string text(static_cast<size_t>(length > 0 ? length : 0), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, name.data(), static_cast<int>(name.size()), text.data(),
                          length, nullptr, nullptr);
    return text;
}

std::wstring LongWindowsPath(const std::string& name) {
    const std::wstring wide = WindowsName(name);
    if (wide.rfind(L"\\\\?\\", 0) == 0) {
        return wide; // already in the long form, taken as it is
    }
    // The measuring call counts the final null, the filling call does not: for "C:\a" they give 5
    // and 4. A second size that is not smaller means the buffer no longer fits.
    DWORD size = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
    if (size == 0) {
        return {};
    }
    std::wstring full(size, L'\0');
    size = ::GetFullPathNameW(wide.c_str(), size, full.data(), nullptr);
    if (size == 0 || size >= full.size()) {
        return {};
    }
    full.resize(size);
    // Must come before the test for two backslashes, which a device name would also pass.
    if (full.rfind(L"\\\\.\\", 0) == 0) {
        return full; // a device
    }
    if (full.rfind(L"\\\\", 0) == 0) {
        // Drops the two leading backslashes: \\server\share becomes \\?\UNC\server\share.
        return L"\\\\?\\UNC\\" + full.substr(2);
    }
    return L"\\\\?\\" + full;
}

std::FILE* OpenForReadingOnWindows(const std::string& name) {
    const std::wstring path = LongWindowsPath(name);
    if (path.empty()) {
        // _wfopen has not run here, so errno is set by hand for callers that report it.
        errno = ENOENT;
        return nullptr;
    }
    return ::_wfopen(path.c_str(), L"rb");
}

#endif
