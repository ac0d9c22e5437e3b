// The 1099 Summary.
#include "FuzzTarget.h"
#include "import/ExportedLists.h"
#include "platform/db/Database.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace taxloom;
    fuzz::expectOnlyRefusals<import::ListRefusal, import::ListFileError, db::DatabaseError>(
        [&] { (void)import::Read1099Summary(fuzz::asText(data, size)); });
    return 0;
}
