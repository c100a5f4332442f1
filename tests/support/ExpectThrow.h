#pragma once

#include <exception>
#include <string>
#include <string_view>

#include <gtest/gtest.h>

namespace quorvel::testing {

// Passes when the call throws exactly the error type E (or a subclass) with the text.
template <typename E, typename F>
::testing::AssertionResult ThrowsWithText(F&& call, std::string_view text) {
    try {
        call();
    } catch (const E& error) {
        if (error.what() == text)
            return ::testing::AssertionSuccess();
        return ::testing::AssertionFailure() << "threw \"" << error.what() << "\", expected \"" << text << "\"";
    } catch (const std::exception& error) {
        return ::testing::AssertionFailure() << "threw another type with \"" << error.what() << "\"";
    }
    return ::testing::AssertionFailure() << "threw nothing, expected \"" << text << "\"";
}

}  // namespace quorvel::testing

// Checks that the statement raises the error type with exactly the text.
#define EXPECT_THROW_MSG(statement, ErrorType, text) \
    EXPECT_TRUE(::quorvel::testing::ThrowsWithText<ErrorType>([&] { statement; }, text))
