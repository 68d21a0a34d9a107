// Readable names for parameterised test cases.
#pragma once

#include <gtest/gtest.h>

#include <cctype>
#include <string>

namespace d88test {

// Names a case after its `what` text, so that test listings say what each case is.
template <typename Case>
std::string CaseName(const testing::TestParamInfo<Case>& info) {
    std::string name = info.param.what;
    for (char& ch : name) {
        if (!std::isalnum(static_cast<unsigned char>(ch))) {
            ch = '_';
        }
    }
    return name;
}

}  // namespace d88test
