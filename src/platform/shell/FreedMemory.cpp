#include "platform/shell/FreedMemory.h"

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace taxloom::shell {

void returnFreedMemory() {
#if defined(__GLIBC__)
    ::malloc_trim(0);
#endif
}

}  // namespace taxloom::shell
