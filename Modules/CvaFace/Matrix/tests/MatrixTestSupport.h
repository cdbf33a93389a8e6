// Checks of the library's exceptions and small matrix builders for the tests.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "Matrix/Matrix"
#include "core/Exception.h"

namespace wtmtx::testing {

// The text the call throws: its message up to "\nin ", and the function and
// source of the exception; "no exception" when it throws none.
struct Thrown {
  std::string message;
  std::string function;
  std::string source;
};

inline Thrown thrownBy(const std::function<void()>& callA) {
  try {
    callA();
  } catch (const kqxcp::Exception& e) {
    std::string text = e.getMessage() != nullptr ? e.getMessage() : "";
    Thrown t;
    const std::size_t in = text.rfind("\nin ");
    t.message = text.substr(0, in);
    if (in != std::string::npos) {
      const std::size_t bracket = text.find('[', in);
      const std::size_t at = text.find("] @ ", in);
      const std::size_t paren = text.rfind('(');
      t.function = text.substr(in + 4, bracket - in - 4);
      if (at != std::string::npos) t.source = text.substr(at + 4, paren - at - 4);
    }
    EXPECT_EQ(e.errorCode(), 0xFFFFFFFFu);
    return t;
  }
  return {"no exception", "", ""};
}

// Rows of values into a matrix of as many columns as the first row.
inline Matrix matrixOf(const std::vector<std::vector<float>>& rowsA) {
  Matrix m(rowsA.empty() ? 0 : unsigned(rowsA[0].size()), unsigned(rowsA.size()));
  for (unsigned y = 0; y < rowsA.size(); ++y)
    for (unsigned x = 0; x < rowsA[y].size(); ++x) m.setValue(x, y, rowsA[y][x]);
  return m;
}

// All elements of the whole matrix, row by row.
inline std::vector<float> elements(const Matrix& mA) {
  return std::vector<float>(mA.dataPtr(), mA.dataPtr() + mA.numberOfElements());
}

// Every element within tolA of the expected row-major values.
inline void expectNear(const Matrix& aA, const std::vector<float>& expectedA, float tolA) {
  const std::vector<float> got = elements(aA);
  ASSERT_EQ(got.size(), expectedA.size());
  for (std::size_t i = 0; i < got.size(); ++i) EXPECT_NEAR(got[i], expectedA[i], tolA) << "element " << i;
}

}  // namespace wtmtx::testing
