#pragma once

#include <memory>

namespace quorvel::testing {

// What a suite keeps alive while its tests run: its application object and the like.
using TSuiteScope = std::shared_ptr<void>;

// Makes ready what the suite's tests need, once, after Google Test has taken its own arguments; each suite links
// one definition (the ready ones are in tests/support, a suite with needs of its own has its own).
TSuiteScope SetUpSuite(int& argc, char** argv);

}  // namespace quorvel::testing
