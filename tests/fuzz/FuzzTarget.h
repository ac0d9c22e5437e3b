#pragma once
// What every fuzz target shares: the libFuzzer entry point, and the rule
// that a parser may refuse its input only with the errors its callers turn
// into a message. Any other exception is a finding and stops the run, as a
// crash would.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

namespace taxloom::fuzz {

inline std::string_view asText(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

[[noreturn]] inline void finding(const char* what) {
    std::fprintf(stderr, "fuzz finding: %s\n", what);
    std::abort();
}

// Runs `parse`; the exception types listed are the parser's refusals.
template <typename... Refusals, typename Parse>
void expectOnlyRefusals(Parse&& parse) {
    try {
        parse();
    } catch (const std::exception& e) {
        if ((... || (dynamic_cast<const Refusals*>(&e) != nullptr))) return;
        std::fprintf(stderr, "unexpected exception: %s\n", e.what());
        finding("an exception the caller does not expect");
    }
}

}  // namespace taxloom::fuzz
