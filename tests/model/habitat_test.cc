/*
 * Checks what the kinds of home have in common through their base class: it is abstract, cannot be
 * copied and has a virtual destructor, and its listing lines keep a fixed form.
 */
#include "model/habitat.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <type_traits>

#include "model/coop.h"
#include "model/home_kinds.h"
#include "model/stable.h"

namespace {

static_assert(std::is_abstract_v<Habitat>);
static_assert(!std::is_copy_constructible_v<Habitat> && !std::is_copy_assignable_v<Habitat>);
// Homes are deleted through Habitat pointers, as by the unique_ptr below, which is undefined
// behaviour without a virtual destructor.
static_assert(std::has_virtual_destructor_v<Habitat>);

TEST(HabitatTest, CommonLinesShowTheTextVerbatimAndTheCapacityInDecimal) {
  Coop coop("  Hen house ", "", -3, 1, 1);
  // The qualified call bypasses the override in Coop, so the type line and the coop's own lines
  // are absent.
  EXPECT_EQ(coop.Habitat::toString(), "Name:   Hen house \nDescription: \nCapacity: -3");
}

TEST(HabitatTest, NoDescriptionEndsWithALineFeed) {
  for (const HomeKind& kind : homeKinds()) {
    std::unique_ptr<Habitat> home(kind.newEmptyHome());
    std::string text = home->toString();
    EXPECT_NE(text.back(), '\n') << text;
    // Six lines have five line feeds between them.
    EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 5) << text;
  }
}

TEST(HabitatTest, DefaultHomeHasEmptyTextAndZeroCapacity) {
  Stable stable;
  EXPECT_EQ(stable.Habitat::toString(), "Name: \nDescription: \nCapacity: 0");
}

}  // namespace
