#pragma once
// SHA-256 digests of file contents, so that a file written earlier can be
// recognised as unchanged before it is read back.
#include <string>
#include <string_view>

namespace taxloom::shell {

// The digest of `bytes` as 64 lower-case hex digits.
std::string Sha256Hex(std::string_view bytes);

}  // namespace taxloom::shell
