#pragma once

// What an action meant to fail threw, for the test to check:
//
//   const auto error = ErrorOf<jet::Error>([&] { db->Execute(sql); });
//   ASSERT_TRUE(error) << "cleared";
//   EXPECT_EQ(error->code(), jet::Error::Code::kInUse) << error->what();
//
// An error of another type goes on up and fails the test as it would have.

#include <exception>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>

namespace tarvex::test {

// The error `action` threw, copied as E, or nothing when it went through.
// The copy keeps the message (and whatever else E holds, such as a code);
// std::exception itself holds no message, so MessageOf serves there.
template <typename E, typename Action>
std::optional<E> ErrorOf(Action&& action) {
  static_assert(!std::is_same_v<std::remove_cv_t<E>, std::exception>,
                "a copy of std::exception loses its message: use MessageOf");
  try {
    std::forward<Action>(action)();
  } catch (const E& error) {
    return error;
  }
  return std::nullopt;
}

// The message of the exception `action` threw, or nothing when it went through.
template <typename Action>
std::optional<std::string> MessageOf(Action&& action) {
  try {
    std::forward<Action>(action)();
  } catch (const std::exception& error) {
    return std::string(error.what());
  }
  return std::nullopt;
}

}  // namespace tarvex::test
