#include "support/machine_fixture.h"

namespace testing_support {

std::vector<pc::Access> accessesOf(const pc::Trace& t, pc::Access::Kind kind) {
    std::vector<pc::Access> out;
    for (const auto& a : t.log)
        if (a.kind == kind) out.push_back(a);
    return out;
}

} // namespace testing_support
