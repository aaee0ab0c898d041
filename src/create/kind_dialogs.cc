/*
 * Ties each kind's tag to its wording and its dialog function in one constant table, handed out as
 * a read-only span.
 */
#include "create/kind_dialogs.h"

#include "create/dialogs.h"
#include "model/acquarium.h"
#include "model/coop.h"
#include "model/kennel.h"
#include "model/stable.h"
#include "model/web.h"

namespace {

const KindDialog kDialogs[] = {
    {Kennel::kTag, "Create a Kennel", "kennels", createKennel},
    {Stable::kTag, "Create a Stable", "stables", createStable},
    {Acquarium::kTag, "Create an Acquarium", "acquariums", createAcquarium},
    {Coop::kTag, "Create a Coop", "coops", createCoop},
    {Web::kTag, "Create a Web", "webs", createWeb},
};

}  // namespace

// The span points into the static table, so nothing is copied.
std::span<const KindDialog> kindDialogs() { return kDialogs; }
