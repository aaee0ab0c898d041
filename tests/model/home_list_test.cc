#include "model/home_list.h"

#include <gtest/gtest.h>

#include "model/kennel.h"
#include "model/stable.h"
#include "model/web.h"

namespace {

// A kennel that counts its destructions, to see each home released once.
class CountedKennel : public Kennel {
 public:
  explicit CountedKennel(int& destroyed) : destroyed(destroyed) {}
  ~CountedKennel() override { ++destroyed; }

 private:
  int& destroyed;
};

TEST(ReleaseHomesTest, DeletesEveryHomeOnceAndKeepsTheElements) {
  int destroyed = 0;
  HomeList homes{new CountedKennel(destroyed), nullptr, new CountedKennel(destroyed), new Stable(),
                 new Web()};
  releaseHomes(homes);
  EXPECT_EQ(destroyed, 2);
  EXPECT_EQ(homes.size(), 5U);
}

}  // namespace
