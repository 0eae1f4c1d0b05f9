#include "support/machine_fixture.h"

namespace testing_support {

std::vector<pc::Access> accessesOf(const pc::Trace& t, pc::Access::Kind kind) {
    std::vector<pc::Access> out;
    for (const auto& a : t.log)
        if (a.kind == kind) out.push_back(a);
    return out;
}

std::vector<pc::Record> busOperations(const std::vector<pc::Record>& log) {
    std::vector<pc::Record> out;
    for (const auto& r : log)
        if (r.busOperation()) out.push_back(r);
    return out;
}

} // namespace testing_support
