#pragma once
// Small helpers shared by the stand-in's tests.
#include <gtest/gtest.h>
#include <unicode/ucnv.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "platform/qbfc/CompanyFile.h"

namespace qbfctest {

// The host record of the fixtures: QuickBooks 2021 listing `supported`.
inline taxloom::qbfc::IHostRet hostListing(std::vector<std::string> supported) {
    taxloom::qbfc::IHostRet host;
    host.ProductName = "QuickBooks Desktop Pro 2021";
    host.MajorVersion = "31";
    host.MinorVersion = "0";
    host.SupportedQBXMLVersion = std::move(supported);
    return host;
}

// A folder of its own under the temporary folder, removed afterwards.
class TempDir {
public:
    TempDir() {
        std::random_device rd;
        path_ =
            std::filesystem::temp_directory_path() / ("taxloom-qbfc-" + std::to_string(rd()) + std::to_string(rd()));
        std::filesystem::create_directories(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

// Sets (or unsets) an environment variable for the lifetime of the object.
class EnvGuard {
public:
    EnvGuard(const char* name, const std::optional<std::string>& value) : name_(name) {
        if (const char* old = std::getenv(name)) old_ = old;
        if (value) setenv(name, value->c_str(), 1);
        else unsetenv(name);
    }
    ~EnvGuard() {
        if (old_) setenv(name_, old_->c_str(), 1);
        else unsetenv(name_);
    }

private:
    const char* name_;
    std::optional<std::string> old_;
};

inline void writeFile(const std::filesystem::path& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary);
    out << text;
}

inline std::string readFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The text converted to another encoding with ICU.
inline std::string encoded(const std::string& utf8, const char* encoding) {
    UErrorCode status = U_ZERO_ERROR;
    std::string out(utf8.size() * 4 + 16, '\0');
    int32_t n = ucnv_convert(encoding, "UTF-8", out.data(), static_cast<int32_t>(out.size()), utf8.data(),
                             static_cast<int32_t>(utf8.size()), &status);
    EXPECT_TRUE(U_SUCCESS(status)) << encoding;
    out.resize(static_cast<std::size_t>(n));
    return out;
}

// "byte N (line L)" of the first occurrence of `marker` in `text`, moved on
// by `shift` bytes: where a refusal names the damage.
inline std::string placeOf(const std::string& text, const std::string& marker, std::size_t shift = 0) {
    auto p = text.find(marker);
    EXPECT_NE(p, std::string::npos) << marker;
    p += shift;
    auto line = 1 + std::count(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(p), '\n');
    return "byte " + std::to_string(p) + " (line " + std::to_string(line) + ")";
}

}  // namespace qbfctest
