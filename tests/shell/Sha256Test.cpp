// The digest the archive list keeps is SHA-256 as published: the standard's
// own examples, and a one-bit change that must change it.
#include <gtest/gtest.h>

#include "platform/shell/Sha256.h"

namespace taxloom::shell {

TEST(Sha256, GivesThePublishedDigests) {
    struct Case {
        std::string input;
        const char* digest;
    };
    for (const Case& c : {
             Case{"", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
             Case{"abc", "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
             Case{"abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                  "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
             Case{std::string(1000000, 'a'), "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"},
         })
        EXPECT_EQ(Sha256Hex(c.input), c.digest) << c.input.substr(0, 20);
    EXPECT_NE(Sha256Hex("abd"), Sha256Hex("abc"));
}

}  // namespace taxloom::shell
