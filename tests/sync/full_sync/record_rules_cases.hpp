#pragma once
// The two checks of every row record of the bundle, written once and run
// over the records in four units of about ten records each
// (record_rules_test.cpp, record_rules_sales_test.cpp,
// record_rules_ledgers_test.cpp, record_rules_audits_test.cpp): the readers of
// forty records took one unit two minutes and 3 GB to compile, and twenty
// still over a minute. Each unit gives the one line that fixes a
// record's wire form (its keys in order, their kinds, which may be null and
// which default) as a specialization of Shapes::of; the reading rules of each
// are then derived from its declaration.

#include <gtest/gtest.h>

#include <string>

#include "sync/full_sync/bundle.hpp"
#include "sync/full_sync/record_rules.hpp"
#include "sync/full_sync/record_shape.hpp"

namespace tavolyn::sync::testing {
namespace {

template <class R>
class RowRecord : public ::testing::Test {};

struct Shapes {
  template <class R>
  static std::string of();
};

TYPED_TEST_SUITE_P(RowRecord);

TYPED_TEST_P(RowRecord, DeclarationHasItsWireShape) {
  EXPECT_EQ(record_shape<TypeParam>(), Shapes::of<TypeParam>());
}

TYPED_TEST_P(RowRecord, ReadingRulesFollowFromTheDeclaration) { expect_generated_rules<TypeParam>(); }

REGISTER_TYPED_TEST_SUITE_P(RowRecord, DeclarationHasItsWireShape, ReadingRulesFollowFromTheDeclaration);

}  // namespace
}  // namespace tavolyn::sync::testing
