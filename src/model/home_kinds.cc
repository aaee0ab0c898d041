/*
 * Maps each save-file tag to a factory, so that a load can find the kind by its tag and create the
 * home to fill.
 */
#include "model/home_kinds.h"

#include "model/acquarium.h"
#include "model/coop.h"
#include "model/kennel.h"
#include "model/stable.h"
#include "model/web.h"

namespace {

template <typename Kind>
Habitat* newEmpty() {
  return new Kind();
}

const HomeKind kKinds[] = {
    {Kennel::kTag, newEmpty<Kennel>},
    {Stable::kTag, newEmpty<Stable>},
    {Acquarium::kTag, newEmpty<Acquarium>},
    {Coop::kTag, newEmpty<Coop>},
    {Web::kTag, newEmpty<Web>},
};

}  // namespace

std::span<const HomeKind> homeKinds() { return kKinds; }

const HomeKind* kindTagged(std::string_view tag) {
  for (const HomeKind& kind : kKinds) {
    // The match is exact, case included: "coop" finds nothing.
    if (kind.tag == tag) {
      return &kind;
    }
  }
  return nullptr;
}
